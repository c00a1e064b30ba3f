#!/usr/bin/python3
"""A stand-in chat-completions endpoint on 127.0.0.1 over HTTPS that echoes
what it received, for tests of the native relay of the credential view.

It makes a test CA and a server certificate at start, prints one JSON line
{"port": P, "ca_file": "..."} and exits when stdin closes.

  POST /v1/chat/completions        200, {"authorization": <header>, "body": <JSON body>}
  POST /hang/v1/chat/completions   never answers (until the server stops)
  POST /status500/v1/chat/completions  500 with an HTML page
"""

import json
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "https_server"))
from https_server import QuietHandler, serve  # noqa: E402  (the shared HTTPS set-up)

STOP = threading.Event()


class Handler(QuietHandler):

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        if self.path == "/hang/v1/chat/completions":
            STOP.wait(120)
            self.close_connection = True
            return None
        if self.path == "/status500/v1/chat/completions":
            return self.reply(500, b"<html>server error</html>", "text/html")
        if self.path != "/v1/chat/completions":
            return self.reply(404, b"<html>not here</html>", "text/html")
        try:
            body = json.loads(raw.decode("utf-8"))
        except ValueError:
            body = None
        out = {"authorization": self.headers.get("Authorization"),
               "content_type": self.headers.get("Content-Type"), "body": body}
        return self.reply(200, json.dumps(out).encode(), "application/json")


def main():
    serve(Handler, "chat_echo_", STOP)


if __name__ == "__main__":
    main()
