#!/usr/bin/env python3
"""The local demo studio: an HTTPS page on localhost that shows what the shell gave it.

Usage: studio.py PORT CERT KEY [READY_FILE] [--autosave]
Serves demo/index.html at /my-studio/. When the page has loaded in the shell it posts to /loaded, and the
server then writes READY_FILE (if given), so that a script can wait for the page. With --autosave the page
saves its report by itself first, for runs without a display.
"""

import http.server
import os
import socket
import ssl
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    autosave = "--autosave" in sys.argv
    arguments = [argument for argument in sys.argv[1:] if argument != "--autosave"]
    port, cert, key = int(arguments[0]), arguments[1], arguments[2]
    ready_file = arguments[3] if len(arguments) > 3 else None

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path in ("/my-studio/", "/my-studio/index.html"):
                with open(os.path.join(HERE, "index.html"), "rb") as page:
                    body = page.read()
                if autosave:
                    body = body.replace(b"<body>", b"<body data-autosave>", 1)
                self.answer(200, "text/html; charset=utf-8", body)
            elif path == "/":
                self.send_response(302)
                self.send_header("Location", "/my-studio/")
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self.answer(404, "text/plain; charset=utf-8", b"not found")

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length).decode("utf-8", "replace")
            if self.path == "/loaded" and ready_file:
                with open(ready_file, "w", encoding="utf-8") as ready:
                    ready.write(body)
            print(f"studio: {self.path} {body}", flush=True)
            self.answer(204, "text/plain", b"")

        def answer(self, status, content_type, body):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

    class Server(http.server.ThreadingHTTPServer):
        address_family = socket.AF_INET6
        daemon_threads = True

        def server_bind(self):
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
            super().server_bind()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = Server(("::", port), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(f"studio: https://localhost:{port}/my-studio/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
