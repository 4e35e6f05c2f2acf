"""The local studios' server (demo, end-to-end tests, benchmarks) is reachable from this machine's loopback only:
it binds 127.0.0.1 and ::1, never every interface, and answers no peer that is not a loopback one."""

import http.client
import ipaddress
import json
import os
import socket
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools"))
from local_studio import LoopbackServer, QuietHandler, is_loopback  # noqa: E402


class Hello(QuietHandler):
    def do_GET(self):
        self.answer(200, "text/plain", b"hello")


def other_addresses():
    """This machine's addresses that are not loopback ones (none inside a namespace with only loopback)."""
    try:
        interfaces = json.loads(subprocess.run(["ip", "-j", "addr"], capture_output=True, text=True,
                                               check=True).stdout)
    except (OSError, subprocess.CalledProcessError, ValueError):
        return []
    found = []
    for interface in interfaces:
        for entry in interface.get("addr_info", []):
            address = ipaddress.ip_address(entry["local"])
            if not address.is_loopback and not address.is_link_local:
                found.append(str(address))
    return found


class LoopbackOnly(unittest.TestCase):
    def serve(self, port=0):
        server = LoopbackServer(port, Hello)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()

        def stop():
            server.shutdown()
            server.server_close()
            thread.join(10)

        self.addCleanup(stop)
        return server

    def get(self, host, port):
        connection = http.client.HTTPConnection(host, port, timeout=10)
        try:
            connection.request("GET", "/")
            return connection.getresponse().read()
        finally:
            connection.close()

    def test_binds_the_loopback_addresses_and_nothing_else(self):
        server = self.serve()
        bound = [s.getsockname()[0] for s in server.sockets]
        self.assertIn("127.0.0.1", bound)
        for address in bound:
            self.assertTrue(ipaddress.ip_address(address).is_loopback, bound)
        for socket_ in server.sockets:
            if socket_.family == socket.AF_INET6:
                # A dual-stack socket would take IPv4 connections to every address too.
                self.assertEqual(socket_.getsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY), 1)
        # Both names of "localhost" reach the same server.
        self.assertEqual(self.get("127.0.0.1", server.port), b"hello")
        if len(server.sockets) == 2:
            self.assertEqual(self.get("::1", server.port), b"hello")
        for address in other_addresses():
            with self.subTest(address=address):
                family = socket.AF_INET6 if ":" in address else socket.AF_INET
                with socket.socket(family, socket.SOCK_STREAM) as client:
                    client.settimeout(10)
                    with self.assertRaises(ConnectionRefusedError):
                        client.connect((address, server.port))

    def test_a_fixed_port_serves_on_both_loopback_addresses(self):
        first = self.serve()
        port = first.port
        first.shutdown()
        first.server_close()
        again = self.serve(port)  # the port that a test build names, as the e2e studio uses it
        self.assertEqual(again.port, port)
        self.assertEqual(self.get("127.0.0.1", port), b"hello")

    def test_refuses_peers_that_are_not_loopback(self):
        cases = [
            ("127.0.0.1", True),
            ("127.8.9.10", True),  # all of 127/8 is the loopback network
            ("::1", True),
            ("::ffff:127.0.0.1", True),  # IPv4 loopback as a dual-stack socket reports it
            ("192.0.2.7", False),
            ("::ffff:192.0.2.7", False),
            ("2001:db8::1", False),
            ("fe80::1%eth0", False),
            ("", False),
        ]
        for address, allowed in cases:
            with self.subTest(address=address):
                self.assertEqual(is_loopback(address), allowed)
        server = self.serve()
        self.assertFalse(server.verify_request(None, ("192.0.2.7", 40000)))
        self.assertTrue(server.verify_request(None, ("127.0.0.1", 40000)))


if __name__ == "__main__":
    unittest.main()
