"""Pieces shared by the local studios (the demo, the end-to-end tests and the benchmarks): an HTTP server on
the loopback addresses only, with or without TLS, a request handler that answers quietly, and a virtual display.

Import it after putting this folder on sys.path.
"""

import errno
import http.server
import ipaddress
import os
import socket
import ssl
import subprocess
import threading


class QuietHandler(http.server.BaseHTTPRequestHandler):
    """A request handler that logs nothing and answers with one call."""

    def log_message(self, *args):
        pass

    def answer(self, status, content_type, body, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)


def tls_context(certificate, key):
    """A server-side TLS context for the certificate and its key."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    return context


def is_loopback(address):
    """Whether the peer address `address` (an IPv4 or IPv6 text, an IPv4-mapped one too) is a loopback one."""
    try:
        parsed = ipaddress.ip_address(address.split("%", 1)[0])
    except ValueError:
        return False
    if isinstance(parsed, ipaddress.IPv6Address) and parsed.ipv4_mapped is not None:
        parsed = parsed.ipv4_mapped
    return parsed.is_loopback


class _Ipv6Loopback(http.server.ThreadingHTTPServer):
    """The IPv6 half of a LoopbackServer: ::1 alone, never the IPv4 addresses."""

    address_family = socket.AF_INET6
    daemon_threads = True

    def server_bind(self):
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        super().server_bind()


class LoopbackServer(http.server.ThreadingHTTPServer):
    """Serves `handler` on one port of the loopback addresses only, 127.0.0.1 and, where the machine has IPv6, ::1
    ("localhost" may resolve to either); no other interface of the machine reaches it, and a request from any
    other peer is refused unanswered.

    With a TLS context every connection is wrapped when it is accepted, so a client that never finishes its
    handshake holds up only its own thread. Aborted connections of a stopped web engine are not reported.
    """

    address_family = socket.AF_INET
    daemon_threads = True
    # A free port for 127.0.0.1 may be taken on ::1: so many fresh tries.
    PORT_ATTEMPTS = 20

    def __init__(self, port, handler, context=None):
        self.context = context
        self.ipv6 = None
        self.ipv6_serving = False
        for attempt in range(self.PORT_ATTEMPTS):
            super().__init__(("127.0.0.1", port), handler)
            try:
                self.ipv6 = self._ipv6_half(self.server_address[1], handler)
                return
            except OSError as error:
                if error.errno in (errno.EADDRNOTAVAIL, errno.EAFNOSUPPORT):
                    return  # no IPv6 loopback here: 127.0.0.1 alone
                self.server_close()
                if port != 0 or error.errno != errno.EADDRINUSE or attempt + 1 == self.PORT_ATTEMPTS:
                    raise

    def _ipv6_half(self, port, handler):
        half = _Ipv6Loopback(("::1", port), handler)
        # The two halves are one server: the same checks, the same TLS.
        half.verify_request = self.verify_request
        half.get_request = lambda: self._wrap(*http.server.ThreadingHTTPServer.get_request(half))
        half.handle_error = self.handle_error
        return half

    def serve_forever(self, poll_interval=0.5):
        if self.ipv6 is not None and not self.ipv6_serving:
            self.ipv6_serving = True
            threading.Thread(target=self.ipv6.serve_forever, args=(poll_interval,), daemon=True).start()
        super().serve_forever(poll_interval)

    def shutdown(self):
        if self.ipv6_serving:  # shutdown() waits for a serve_forever() that has begun, or will
            self.ipv6.shutdown()
            self.ipv6_serving = False
        super().shutdown()

    def server_close(self):
        if self.ipv6 is not None:
            self.ipv6.server_close()
        super().server_close()

    def verify_request(self, request, client_address):
        return is_loopback(client_address[0])

    def get_request(self):
        return self._wrap(*super().get_request())

    def _wrap(self, connection, address):
        if self.context is None:
            return connection, address
        return self.context.wrap_socket(connection, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        pass

    @property
    def port(self):
        return self.server_address[1]

    @property
    def sockets(self):
        """The listening sockets, one per loopback address."""
        return [self.socket] + ([self.ipv6.socket] if self.ipv6 is not None else [])


def start_virtual_display(size="1920x1080"):
    """Starts Xvfb on a free display number; returns (process, display name such as ":3")."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{size}x24", "-nolisten", "tcp"],
                            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb did not start")
    return xvfb, f":{number}"
