#!/usr/bin/python3
"""A small HTTPS server on 127.0.0.1 for tests of the page commands that make
their own HTTP calls (favicon, network operation).

It makes a test CA and a server certificate (127.0.0.1 and localhost) at start,
writes the CA to a file, and prints one JSON line to stdout:
  {"port": P, "ca_file": "..."}
It exits when stdin closes.

Replies, chosen by the request:
  GET  /s2/favicons?...&domain=D   D decides: "hang..." never answers,
                                   "broken..." breaks the body off,
                                   "status404..." / "status500..." answers
                                   that status with a small HTML page,
                                   anything else 200 with the raw request
                                   target as the body.
  POST /echo                       200, JSON {"headers": {...}, "body": "..."}
  POST /status/<code>              that status with an HTML body
  POST /json/<name>                200 with a fixed JSON body: array, string
  POST /empty                      200 with an empty body
  POST /hang                       never answers
  POST /broken                     breaks the body off
  GET  /requests                   JSON list of every earlier request target
"""

import datetime
import ipaddress
import json
import os
import shutil
import ssl
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

HOST = "127.0.0.1"
STOP = threading.Event()
SEEN = []
SEEN_LOCK = threading.Lock()


def make_certificates(folder):
    now = datetime.datetime.now(datetime.timezone.utc)
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "test https server CA")])
    ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name)
          .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(now - datetime.timedelta(minutes=5))
          .not_valid_after(now + datetime.timedelta(days=1))
          .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
          .add_extension(x509.KeyUsage(digital_signature=True, key_cert_sign=True, crl_sign=True,
                                       content_commitment=False, key_encipherment=False,
                                       data_encipherment=False, key_agreement=False,
                                       encipher_only=False, decipher_only=False), critical=True)
          .sign(ca_key, hashes.SHA256()))
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")]))
            .issuer_name(ca_name).public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(minutes=5))
            .not_valid_after(now + datetime.timedelta(days=1))
            .add_extension(x509.SubjectAlternativeName([
                x509.IPAddress(ipaddress.ip_address(HOST)), x509.DNSName("localhost")]),
                critical=False)
            .sign(ca_key, hashes.SHA256()))
    ca_file = os.path.join(folder, "ca.pem")
    cert_file = os.path.join(folder, "server.pem")
    key_file = os.path.join(folder, "server.key")
    with open(ca_file, "wb") as f:
        f.write(ca.public_bytes(serialization.Encoding.PEM))
    with open(cert_file, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(key_file, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM,
                                  serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    return ca_file, cert_file, key_file


class QuietHandler(BaseHTTPRequestHandler):
    """HTTP/1.1 without access logs, and one way to send a whole reply."""
    protocol_version = "HTTP/1.1"
    extra_headers = ()

    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="text/html"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in self.extra_headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)


def serve(handler, prefix, stop=None, tls=True, on_certificates=None):
    """Serves on 127.0.0.1 (over TLS with a test CA made now, unless tls is
    false), prints {"port": P[, "ca_file": F]} and runs until stdin closes;
    then sets `stop`, so that hanging replies end, and cleans up.
    `on_certificates(ca_file)` runs before the server starts."""
    folder = tempfile.mkdtemp(prefix=prefix)
    server = ThreadingHTTPServer((HOST, 0), handler)
    server.daemon_threads = True
    line = {}
    if tls:
        ca_file, cert_file, key_file = make_certificates(folder)
        if on_certificates:
            on_certificates(ca_file)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert_file, key_file)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        line["ca_file"] = ca_file
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1], **line}), flush=True)
    sys.stdin.read()
    if stop:
        stop.set()
    # The folder goes first: a client stuck in its TLS handshake holds the
    # accepting thread, so the shutdown may never end before the test gives
    # up and kills this process.
    shutil.rmtree(folder, ignore_errors=True)
    closing = threading.Thread(target=server.shutdown, daemon=True)
    closing.start()
    closing.join(2)


class Handler(QuietHandler):

    def hang(self):
        STOP.wait(60)
        self.close_connection = True

    def broken(self):
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", "1000")
        self.end_headers()
        self.wfile.write(b"only a few bytes")
        self.wfile.flush()
        self.close_connection = True

    def record(self):
        with SEEN_LOCK:
            SEEN.append(self.command + " " + self.path)

    def do_GET(self):
        parts = urlsplit(self.path)
        if parts.path == "/requests":
            with SEEN_LOCK:
                body = json.dumps(SEEN).encode()
            return self.reply(200, body, "application/json")
        self.record()
        if parts.path != "/s2/favicons":
            return self.reply(404, b"<html>not here</html>")
        domain = parse_qs(parts.query).get("domain", [""])[0]
        if domain.startswith("hang"):
            return self.hang()
        if domain.startswith("broken"):
            return self.broken()
        if domain.startswith("status"):
            return self.reply(int(domain[6:9]), b"<html>error page</html>")
        return self.reply(200, self.path.encode(), "image/png")

    def do_POST(self):
        self.record()
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = urlsplit(self.path).path
        if path == "/echo":
            headers = {}
            for name, value in self.headers.items():
                headers.setdefault(name.lower(), []).append(value)
            out = json.dumps({"headers": headers, "body": body.decode("utf-8", "replace")})
            return self.reply(200, out.encode(), "application/json")
        if path.startswith("/status/"):
            return self.reply(int(path[8:]), b"<html><body>server error</body></html>")
        if path == "/json/array":
            return self.reply(200, b"[1,2]", "application/json")
        if path == "/json/string":
            return self.reply(200, b"\"abc\"", "application/json")
        if path == "/empty":
            return self.reply(200, b"", "application/json")
        if path == "/hang":
            return self.hang()
        if path == "/broken":
            return self.broken()
        return self.reply(404, b"<html>not here</html>")


def main():
    serve(Handler, "https_server_", STOP)


def main():
    serve(Handler, "https_server_", STOP)


if __name__ == "__main__":
    main()
