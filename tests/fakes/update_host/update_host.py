#!/usr/bin/python3
"""A stand-in update host on 127.0.0.1 over HTTPS, for the utility manifest.

It makes a test CA and a server certificate (127.0.0.1) at start, writes the
CA to a file and prints one JSON line to stdout: {"port": P, "ca_file": "..."}.
It exits when stdin closes.

  GET  /utility/update_utility.json  the reply of the current mode:
        "manifest"   200, {"url": ..., "version": "1.4.2"} as application/json
        "json404"    404 with a JSON body {"error": "not found"}
        "html"       200 with an HTML page
        "trailing"   200 with a JSON object followed by more text
        "hang"       never answers (until the server stops)
  POST /mode/<name>                  sets the mode (answers 204)
  GET  /requests                     JSON list of the earlier manifest requests
                                     ({"path", "headers"})
"""

import json
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "https_server"))
from https_server import QuietHandler, serve  # noqa: E402  (the shared HTTPS set-up)

STOP = threading.Event()
STATE = {"mode": "manifest", "requests": []}
LOCK = threading.Lock()

MANIFEST = {"version": "1.4.2", "url": "https://127.0.0.1/utility/VormilexUtility-1.4.2.zip"}


class Handler(QuietHandler):

    def do_GET(self):
        if self.path == "/requests":
            with LOCK:
                body = json.dumps(STATE["requests"]).encode()
            return self.reply(200, body, "application/json")
        if self.path != "/utility/update_utility.json":
            return self.reply(404, b"<html>not here</html>", "text/html")
        with LOCK:
            STATE["requests"].append({"path": self.path,
                                      "headers": {k.lower(): v for k, v in self.headers.items()}})
            mode = STATE["mode"]
        if mode == "manifest":
            return self.reply(200, json.dumps(MANIFEST).encode(), "application/json")
        if mode == "json404":
            return self.reply(404, b'{"error": "not found"}', "application/json")
        if mode == "html":
            return self.reply(200, b"<!doctype html><html><body>maintenance</body></html>",
                              "text/html")
        if mode == "trailing":
            return self.reply(200, b'{"version": "1.0"} and more', "application/json")
        if mode == "hang":
            STOP.wait(120)
            self.close_connection = True
            return None
        return self.reply(500, b"unknown mode", "text/plain")

    def do_POST(self):
        if self.path.startswith("/mode/"):
            with LOCK:
                STATE["mode"] = self.path[len("/mode/"):]
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        return self.reply(404, b"", "text/plain")


def main():
    serve(Handler, "update_host_", STOP)


if __name__ == "__main__":
    main()
