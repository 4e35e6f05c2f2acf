#!/usr/bin/env python3
"""The local demo studio: an HTTPS page on localhost that shows what the shell gave it.

Usage: studio.py PORT CERT KEY [READY_FILE] [--autosave]
Serves demo/index.html at /my-studio/, with the live 3D office that it draws behind its panel (office-scene.js).
When the page has loaded in the shell it posts to /loaded, and the server then writes READY_FILE (if given), so
that a script can wait for the page. With --autosave the page saves its report by itself first, for runs without
a display.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
from local_studio import LoopbackServer, QuietHandler, tls_context  # noqa: E402


def main():
    autosave = "--autosave" in sys.argv
    arguments = [argument for argument in sys.argv[1:] if argument != "--autosave"]
    port, cert, key = int(arguments[0]), arguments[1], arguments[2]
    ready_file = arguments[3] if len(arguments) > 3 else None

    class Handler(QuietHandler):
        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path in ("/my-studio/", "/my-studio/index.html"):
                with open(os.path.join(HERE, "index.html"), "rb") as page:
                    body = page.read()
                if autosave:
                    body = body.replace(b"<body>", b"<body data-autosave>", 1)
                self.answer(200, "text/html; charset=utf-8", body)
            elif path == "/my-studio/office-scene.js":
                with open(os.path.join(HERE, "office-scene.js"), "rb") as scene:
                    self.answer(200, "text/javascript; charset=utf-8", scene.read())
            elif path == "/":
                self.answer(302, "text/plain", b"", headers=[("Location", "/my-studio/")])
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

    server = LoopbackServer(port, Handler, tls_context(cert, key))
    print(f"studio: https://localhost:{port}/my-studio/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
