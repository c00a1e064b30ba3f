#!/usr/bin/python3
"""A stand-in for the update host: HTTPS on 127.0.0.1 with a certificate from
a test CA made at start.

Usage: update_server.py SITE_FOLDER
Prints one JSON line {"port": P, "ca_file": "..."} and serves until stdin
closes.

GET /<path> answers the file SITE_FOLDER/<path> (200), or 404 when there is
none. A leading path part chooses a failure instead, for any path after it:
  /redirect/<path>   302 to https://localhost:<port>/<path> (another host name)
  /status/<n>/<path> status n with a short text body
  /oversize/<path>   200 with an endless body (no length), until the client
                     hangs up
  /hang/<path>       reads the request and never answers
  /stall/<path>      sends the headers and half of the file, then nothing
  /huge/<path>       200 announcing a Content-Length of a terabyte, then
                     nothing
GET /_requests       JSON list of every request path seen before.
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
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

ADDRESS = "127.0.0.1"
stopping = threading.Event()
seen = []
seen_lock = threading.Lock()


def issue_certificates(folder):
    """A CA valid for a day and a server certificate for 127.0.0.1/localhost."""
    start = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(minutes=1)
    end = start + datetime.timedelta(days=1)
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "update host test CA")])
    ca_cert = (
        x509.CertificateBuilder()
        .subject_name(ca_subject)
        .issuer_name(ca_subject)
        .public_key(ca_key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(start)
        .not_valid_after(end)
        .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
        .add_extension(
            x509.KeyUsage(digital_signature=False, content_commitment=False,
                          key_encipherment=False, data_encipherment=False,
                          key_agreement=False, key_cert_sign=True, crl_sign=True,
                          encipher_only=False, decipher_only=False),
            critical=True)
        .sign(ca_key, hashes.SHA256())
    )
    server_key = ec.generate_private_key(ec.SECP256R1())
    server_cert = (
        x509.CertificateBuilder()
        .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "update host")]))
        .issuer_name(ca_subject)
        .public_key(server_key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(start)
        .not_valid_after(end)
        .add_extension(
            x509.SubjectAlternativeName(
                [x509.IPAddress(ipaddress.ip_address(ADDRESS)), x509.DNSName("localhost")]),
            critical=False)
        .sign(ca_key, hashes.SHA256())
    )
    paths = {name: os.path.join(folder, name) for name in ("ca.pem", "cert.pem", "key.pem")}
    with open(paths["ca.pem"], "wb") as f:
        f.write(ca_cert.public_bytes(serialization.Encoding.PEM))
    with open(paths["cert.pem"], "wb") as f:
        f.write(server_cert.public_bytes(serialization.Encoding.PEM))
    with open(paths["key.pem"], "wb") as f:
        f.write(server_key.private_bytes(serialization.Encoding.PEM,
                                         serialization.PrivateFormat.PKCS8,
                                         serialization.NoEncryption()))
    return paths


class UpdateHost(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    site = "."

    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="text/plain", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def site_file(self, path):
        full = os.path.realpath(os.path.join(self.site, path.lstrip("/")))
        root = os.path.realpath(self.site)
        if not full.startswith(root + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/_requests":
            with seen_lock:
                body = json.dumps(seen).encode()
            self.reply(200, body, "application/json")
            return
        with seen_lock:
            seen.append(path)
        parts = path.split("/")
        mode = parts[1] if len(parts) > 2 else ""
        if mode == "redirect":
            target = "https://localhost:%d/%s" % (self.server.server_port, "/".join(parts[2:]))
            self.reply(302, b"moved", extra=[("Location", target)])
        elif mode == "status" and len(parts) > 3 and parts[2].isdigit():
            self.reply(int(parts[2]), b"status page")
        elif mode == "oversize":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            chunk = b"\x7fELF" + b"\0" * 65532
            try:
                while not stopping.is_set():
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                pass
            self.close_connection = True
        elif mode == "hang":
            stopping.wait()
            self.close_connection = True
        elif mode == "huge":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(1 << 40))
            self.end_headers()
            self.wfile.flush()
            stopping.wait()
            self.close_connection = True
        elif mode == "stall":
            body = self.site_file("/".join(parts[2:])) or b"x" * 1000
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            stopping.wait()
            self.close_connection = True
        else:
            body = self.site_file(path)
            if body is None:
                self.reply(404, b"not found")
            else:
                ctype = "application/json" if path.endswith(".json") else "application/octet-stream"
                self.reply(200, body, ctype)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: update_server.py SITE_FOLDER\n")
        sys.exit(2)
    UpdateHost.site = sys.argv[1]
    work = tempfile.mkdtemp(prefix="vx-update-host-")
    try:
        files = issue_certificates(work)
        server = ThreadingHTTPServer((ADDRESS, 0), UpdateHost)
        server.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(files["cert.pem"], files["key.pem"])
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        print(json.dumps({"port": server.server_port, "ca_file": files["ca.pem"]}), flush=True)
        sys.stdin.read()
        stopping.set()
        server.shutdown()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
