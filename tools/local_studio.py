"""Pieces shared by the local studios (the demo, the end-to-end tests and the benchmarks): an HTTP server on
every loopback address, with or without TLS, a request handler that answers quietly, and a virtual display.

Import it after putting this folder on sys.path.
"""

import http.server
import os
import socket
import ssl
import subprocess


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


class LoopbackServer(http.server.ThreadingHTTPServer):
    """Serves `handler` on one port of both loopback families ("localhost" may resolve to either).

    With a TLS context every connection is wrapped when it is accepted, so a client that never finishes its
    handshake holds up only its own thread. Aborted connections of a stopped web engine are not reported.
    """

    address_family = socket.AF_INET6
    daemon_threads = True

    def __init__(self, port, handler, context=None):
        self.context = context
        super().__init__(("::", port), handler)

    def server_bind(self):
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        super().server_bind()

    def get_request(self):
        connection, address = super().get_request()
        if self.context is None:
            return connection, address
        return self.context.wrap_socket(connection, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        pass

    @property
    def port(self):
        return self.server_address[1]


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
