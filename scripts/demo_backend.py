#!/usr/bin/python3
"""Starts the test back end of tests/fakes/backend on 127.0.0.1 with a demo
account, for trying the program with `scripts/dev run`.

Prints one line `VORMILEX_BACKEND_URL=... VORMILEX_CA_BUNDLE=... VORMILEX_IP_ECHO_URL=...
VORMILEX_FAVICON_URL=... VX_DEMO_CONTROL_PORT=...` (the test double's control
port, for tests) on stdout, then the demo instructions on stderr; runs until
stdin closes or a signal ends it. Every address is on 127.0.0.1: the favicons
come from the test double too. Its folder (the test CA and its private key)
is removed when it ends, however it ends.
The demo records are sealed the way the pages seal them (OpenSSL salted
format, AES-256-CBC, key and IV from MD5), under the pass of the demo PIN.
"""

import base64
import datetime
import hashlib
import json
import os
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.request
import uuid

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE = os.path.join(HERE, "..", "tests", "fakes", "backend", "fake_backend.py")

PHONE = "919999999999"
PIN = "1234"
SALT = "vormilexdemo"
OTP = "123456"


def derive_pass(pin, salt):
    return hashlib.pbkdf2_hmac("sha1", (pin + pin).encode(), salt.encode(), 100, 16).hex()


def seal(text, passphrase):
    salt = secrets.token_bytes(8)
    material, block = b"", b""
    while len(material) < 48:
        block = hashlib.md5(block + passphrase.encode() + salt).digest()
        material += block
    padder = padding.PKCS7(128).padder()
    body = padder.update(text.encode()) + padder.finalize()
    enc = Cipher(algorithms.AES(material[:32]), modes.CBC(material[32:48])).encryptor()
    return base64.b64encode(b"Salted__" + salt + enc.update(body) + enc.finalize()).decode()


def record(kind, name, fields, onlyble=False):
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.000Z")
    return {"version": 1, "uid": str(uuid.uuid4()), "name": name, "typeofmaindata": kind,
            "fields": fields, "onlyble": onlyble, "createdate": now, "updatedate": now}


def credential(name, website, username, password):
    return record("credentials", name, {
        "website": website, "servicename": name, "onlyble": False,
        "additionalFields": {"username": username, "password": password}, "additionalUrls": []})


SAMPLES = [
    credential("Example Mail", "https://mail.example.com", "demo@example.com", "Demo-Mail-2026!"),
    credential("Code Host", "https://code.example.org", "demo-dev", "c0de#Host*Pass"),
    credential("Bank (demo)", "https://bank.example.net", "demo", "N0t-A-Real-Bank"),
    record("address", "Home", {"name": "Home", "line1": "1 Demo Street", "line2": "", "line3": "",
                               "city": "Pune", "state": "MH", "zipcode": "411001", "country": "India"}),
    record("credit_cards", "Demo Holder", {"cardholdername": "Demo Holder",
                                           "cardnumber": "4111 1111 1111 1111", "expirydate": "12/30",
                                           "cvv": "123", "cardtype": "Credit"}),
]


def post(port, path, body):
    req = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=json.dumps(body).encode(),
                                 headers={"Content-Type": "application/json"}, method="POST")
    with urllib.request.urlopen(req, timeout=10) as r:
        return json.loads(r.read())


def end_on_signal(signum, _frame):
    # Unwinds through main's clean-up, as the end of stdin does.
    raise SystemExit(128 + signum)


def main():
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, end_on_signal)
    folder = tempfile.mkdtemp(prefix="vormilex-demo-backend-")
    fake = None
    try:
        fake = subprocess.Popen([sys.executable, FAKE, "--dir", folder], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True,
                                # Ctrl+C reaches the test double through us alone.
                                start_new_session=True)
        serve(fake)
    finally:
        if fake is not None:
            fake.stdin.close()
            fake.terminate()
            try:
                fake.wait(timeout=5)
            except subprocess.TimeoutExpired:
                fake.kill()
                fake.wait()
        shutil.rmtree(folder, ignore_errors=True)


def serve(fake):
    info = json.loads(fake.stdout.readline())
    control = info["control_port"]
    pass_ = derive_pass(PIN, SALT)
    post(control, "/account", {"mobileno": PHONE, "salt": SALT, "pass": pass_})
    # Two "waiting" answers at the pages' 2 s polling: approved after ~4 s.
    post(control, "/config", {"approve_after": 2, "otp": OTP})
    for r in SAMPLES:
        post(control, "/credential", {"mobileno": PHONE, "credentials": seal(json.dumps(r), pass_)})
    base = f"https://127.0.0.1:{info['port']}/"
    print(f"VORMILEX_BACKEND_URL={base} VORMILEX_CA_BUNDLE={info['ca_file']} "
          f"VORMILEX_IP_ECHO_URL={base}ipecho VORMILEX_FAVICON_URL={base.rstrip('/')} "
          f"VX_DEMO_CONTROL_PORT={control}", flush=True)
    print(f"Demo back end on {base} (test double, loopback only).\n"
          f"  Log in with the phone number {PHONE[2:]}: the approval comes by itself after a few seconds.\n"
          f"  Master PIN of the demo account: {PIN}.  OTP, where asked: {OTP}.", file=sys.stderr, flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
