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
import shutil
import ssl
import sys
import tempfile
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "https_server"))
from https_server import make_certificates  # noqa: E402  (the shared test CA maker)

HOST = "127.0.0.1"
STOP = threading.Event()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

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
    folder = tempfile.mkdtemp(prefix="chat_echo_")
    ca_file, cert_file, key_file = make_certificates(folder)
    server = ThreadingHTTPServer((HOST, 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert_file, key_file)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1], "ca_file": ca_file}), flush=True)
    sys.stdin.read()
    STOP.set()
    server.shutdown()
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
