#!/usr/bin/python3
"""A stand-in for the public IP-echo service, for tests only.

Answers every GET on 127.0.0.1 with a plain-text body (by default the
caller's address and a line break), over HTTPS with a certificate given on the
command line (the back-end fake's test-CA certificate for 127.0.0.1 serves).
A plain-HTTP control port, also on 127.0.0.1, sets the reply and reads what
was asked:
  POST /reply     {"status": 503, "body": "text"}   (both optional)
  GET  /requests  [{"method": ..., "path": ..., "headers": [[k, v], ...]}, ...]
  POST /reset     back to the default reply, requests forgotten

On start it prints one JSON line to stdout: {"port": P, "control_port": C}.
It runs until its stdin is closed or it is killed.
"""

import argparse
import json
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HOST = "127.0.0.1"


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        self.status = 200
        self.body = None  # None: the caller's address and a line break
        self.requests = []


STATE = State()


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


class EchoHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeIpEcho/1"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        with STATE.lock:
            STATE.requests.append({"method": self.command, "path": self.path,
                                   "headers": [[k, v] for k, v in self.headers.items()]})
            status, body = STATE.status, STATE.body
        if body is None:
            body = self.client_address[0] + "\n"
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True


class ControlHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def _send(self, value, code=200):
        data = json.dumps(value).encode()
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/requests":
            with STATE.lock:
                return self._send(STATE.requests)
        self._send({"error": "unknown control path"}, 404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        try:
            arg = json.loads(self.rfile.read(length) or b"{}")
        except ValueError:
            return self._send({"error": "control body is not JSON"}, 400)
        with STATE.lock:
            if self.path == "/reply":
                STATE.status = int(arg.get("status", 200))
                STATE.body = arg.get("body")
            elif self.path == "/reset":
                STATE.reset()
            else:
                return self._send({"error": "unknown control path"}, 404)
        self._send({"ok": True})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True, help="server certificate (PEM) for 127.0.0.1")
    parser.add_argument("--key", required=True, help="its private key (PEM)")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    echo = QuietServer((HOST, args.port), EchoHandler)
    echo.socket = context.wrap_socket(echo.socket, server_side=True,
                                      do_handshake_on_connect=False)
    control = QuietServer((HOST, 0), ControlHandler)
    for server in (echo, control):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": echo.server_address[1], "control_port": control.server_address[1]}),
          flush=True)
    try:
        while sys.stdin.read(1):
            pass
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
