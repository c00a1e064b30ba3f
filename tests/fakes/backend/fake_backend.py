#!/usr/bin/python3
"""A stand-in for the Vormilex back end, for tests only.

Serves HTTPS on 127.0.0.1 with a certificate of a test CA made at start, and a
plain-HTTP control port (also 127.0.0.1 only) through which a test scripts
replies and reads what was sent. It seals and opens payloads with its own code
(python3-cryptography), so it shares nothing with the program it tests.

On start it prints one JSON line to stdout:
  {"port": P, "control_port": C, "ca_file": "...", "other_ca_file": "..."}
See README.md in this folder for the control API.
"""

import argparse
import base64
import binascii
import hashlib
import collections
import json
import os
import re
import secrets
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import zlib
import datetime
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.x509.oid import NameOID, ExtendedKeyUsageOID
import ipaddress

HOST = "127.0.0.1"
PLATFORM_TYPE = "rustdesktop"

SEALED_ENDPOINTS = [
    "usercheck", "verifyotp", "resendotp", "userauth", "getbledevice", "regbledevice",
    "addfingerprint", "getfingerprint", "delfingerprint", "getcredentials", "editcredentials",
    "addcredentials", "deletecredentials", "shareforuser", "sharesavecredtemp",
    "sharesavecreduser", "sharegetcreduser", "sharegetdetailsforcred", "sharedeletecred",
    "getuserdirectory", "saveuserdirectory", "athtnipoheun", "tchehaucoknep",
]
# Endpoints that need the login token in Authorization.
GUARDED = {
    "getbledevice", "regbledevice", "addfingerprint", "getfingerprint", "delfingerprint",
    "getcredentials", "editcredentials", "addcredentials", "deletecredentials", "shareforuser",
    "sharesavecredtemp", "sharesavecreduser", "sharegetcreduser", "sharegetdetailsforcred",
    "sharedeletecred", "getuserdirectory", "saveuserdirectory",
}


# ---------------------------------------------------------------- encodings

def b64url(data: bytes) -> str:
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def b64url_decode(text: str) -> bytes:
    if not re.fullmatch(r"[A-Za-z0-9_-]*", text) or len(text) % 4 == 1:
        raise ValueError("not unpadded url-safe base64")
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def b64std(data: bytes) -> str:
    return base64.b64encode(data).decode()


def compact(value) -> str:
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def seal(key: bytes, plaintext: str) -> str:
    nonce = os.urandom(12)
    sealed = ChaCha20Poly1305(key).encrypt(nonce, plaintext.encode(), None)
    form = {"ciphertext": b64url(sealed[:-16]), "nonce": b64url(nonce), "tag": b64url(sealed[-16:])}
    return b64url(compact(form).encode())


def open_sealed(key: bytes, payload: str) -> str:
    form = json.loads(b64url_decode(payload).decode())
    if isinstance(form, list):
        form = {"nonce": form[0], "ciphertext": form[1], "tag": form[2]}
    nonce = b64url_decode(form["nonce"])
    buf = b64url_decode(form["ciphertext"]) + b64url_decode(form["tag"])
    return ChaCha20Poly1305(key).decrypt(nonce, buf, None).decode()


# ---------------------------------------------------------------- certificates

def _name(cn):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])


def _make_ca(cn):
    key = ec.generate_private_key(ec.SECP256R1())
    now = datetime.datetime.now(datetime.timezone.utc)
    cert = (x509.CertificateBuilder().subject_name(_name(cn)).issuer_name(_name(cn))
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30))
            .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
            .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False, False),
                           critical=True)
            .sign(key, hashes.SHA256()))
    return key, cert


def make_certificates(folder):
    """Test CA, server certificate for 127.0.0.1/localhost, and an unrelated CA.
    Kept in the folder so that a restart on the same folder keeps the trust."""
    paths = {n: os.path.join(folder, n) for n in
             ("ca.pem", "server.pem", "server.key", "other_ca.pem")}
    if all(os.path.exists(p) for p in paths.values()):
        return paths
    ca_key, ca_cert = _make_ca("Vormilex Test CA")
    _, other_cert = _make_ca("Unrelated Test CA")
    key = ec.generate_private_key(ec.SECP256R1())
    now = datetime.datetime.now(datetime.timezone.utc)
    cert = (x509.CertificateBuilder().subject_name(_name("127.0.0.1")).issuer_name(ca_cert.subject)
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30))
            .add_extension(x509.SubjectAlternativeName([
                x509.IPAddress(ipaddress.ip_address(HOST)), x509.DNSName("localhost")]),
                critical=False)
            .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .sign(ca_key, hashes.SHA256()))
    pem = serialization.Encoding.PEM
    with open(paths["ca.pem"], "wb") as f:
        f.write(ca_cert.public_bytes(pem))
    with open(paths["other_ca.pem"], "wb") as f:
        f.write(other_cert.public_bytes(pem))
    with open(paths["server.pem"], "wb") as f:
        f.write(cert.public_bytes(pem))
    fd = os.open(paths["server.key"], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(key.private_bytes(pem, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    return paths


# ---------------------------------------------------------------- state

class Fail(Exception):
    """The back end's own refusal: status "error" with this message."""


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset_all()

    def reset_all(self):
        self.sessions = {}     # platformid -> channel key bytes
        self.accounts = {}     # mobileno -> account dict
        self.tokens = {}       # token -> mobileno
        self.shares = []       # share records
        self.directory = ""    # the one directory text
        self.otp = "123456"
        self.approve_after = 0  # checks answered "no result yet" before approval
        self.ip_address = "203.0.113.7"
        self.reset()

    def reset(self):
        self.records = []
        self.scripts = collections.defaultdict(collections.deque)

    def next_script(self, endpoint):
        for name in (endpoint, "*"):
            queue = self.scripts.get(name)
            if queue:
                return queue.popleft()
        return None

    def account(self, mobileno, create=False):
        acc = self.accounts.get(mobileno)
        if acc is None and create:
            acc = {"mobileno": mobileno, "salt": secrets.token_hex(8), "pass": None,
                   "token": None, "credentials": [], "ble": None, "fingerprints": [],
                   "requests": {}}
            self.accounts[mobileno] = acc
        return acc

    def issue_token(self, acc):
        if not acc["token"]:
            acc["token"] = "tok-" + secrets.token_hex(12)
        self.tokens[acc["token"]] = acc["mobileno"]
        return acc["token"]


STATE = State()


def need(req, *keys):
    if not isinstance(req, dict):
        raise Fail("request is not an object")
    for k in keys:
        if k not in req:
            raise Fail("missing field " + k)
    return [req[k] for k in keys]


def today():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S")


# ---------------------------------------------------------------- endpoints
# Each takes (request object, mobileno of the token or None) and returns
# (reply record, message). Called with STATE.lock held.

def ep_usercheck(req, _):
    (mobileno,) = need(req, "mobileno")
    acc = STATE.account(mobileno, create=True)
    return {"newuser": acc["pass"] is None, "salt": acc["salt"], "message": "user checked"}, "ok"


def ep_verifyotp(req, _):
    mobileno, otp = need(req, "mobileno", "otp")
    acc = STATE.account(mobileno, create=True)
    if otp != STATE.otp:
        raise Fail("invalid otp")
    return {"newuser": acc["pass"] is None, "message": "otp verified"}, "ok"


def ep_resendotp(req, _):
    return {"message": "otp sent"}, "ok"


def ep_userauth(req, _):
    mobileno, pw = need(req, "mobileno", "pass")
    acc = STATE.account(mobileno, create=True)
    if acc["pass"] is None:
        acc["pass"] = pw
    if acc["pass"] != pw:
        raise Fail("invalid pass")
    return {"token": STATE.issue_token(acc), "message": "login ok"}, "ok"


def ep_athtnipoheun(req, _):
    ip, mobileno, os_name = need(req, "ip", "mobileno", "os")
    acc = STATE.account(mobileno, create=True)
    rid = "req-" + secrets.token_hex(6)
    acc["requests"][rid] = STATE.approve_after
    return {"request": True, "requestid": rid, "salt": acc["salt"],
            "newuser": acc["pass"] is None, "message": "request sent"}, "ok"


def ep_tchehaucoknep(req, _):
    mobileno, rid = need(req, "mobileno", "requestid")
    acc = STATE.account(mobileno)
    if acc is None or rid not in acc["requests"]:
        raise Fail("unknown request")
    if acc["requests"][rid] > 0:
        acc["requests"][rid] -= 1
        return {"resultreceived": False, "success": False, "token": None, "pass": None,
                "message": "waiting"}, "ok"
    return {"resultreceived": True, "success": True, "token": STATE.issue_token(acc),
            "pass": acc["pass"], "message": "approved"}, "ok"


def _cred_list(acc):
    return [{"uid": c["uid"], "credentials": c["credentials"],
             "credentialsharedcount": sum(1 for s in STATE.shares
                                          if s["credentialuid"] == c["uid"])}
            for c in acc["credentials"]]


def ep_getcredentials(req, user):
    need(req, "mobileno")
    creds = _cred_list(STATE.accounts[user])
    return {"hascredentials": bool(creds), "message": "credentials", "credentials": creds}, "ok"


def ep_addcredentials(req, user):
    (text,) = need(req, "credentials")
    uid = "cred-" + secrets.token_hex(6)
    STATE.accounts[user]["credentials"].append({"uid": uid, "credentials": text})
    return {"uid": uid, "message": "credential added"}, "ok"


def _find_cred(user, uid):
    for c in STATE.accounts[user]["credentials"]:
        if c["uid"] == uid:
            return c
    raise Fail("credential not found")


def ep_editcredentials(req, user):
    text, uid = need(req, "credentials", "uid")
    _find_cred(user, uid)["credentials"] = text
    return {"status": "success", "message": "credential edited"}, "ok"


def ep_deletecredentials(req, user):
    (uid,) = need(req, "uid")
    acc = STATE.accounts[user]
    _find_cred(user, uid)
    acc["credentials"] = [c for c in acc["credentials"] if c["uid"] != uid]
    STATE.shares = [s for s in STATE.shares if s["credentialuid"] != uid]
    return {"status": "success", "message": "credential deleted"}, "ok"


def ep_shareforuser(req, user):
    return {"message": "ok"}, "ok"


def ep_sharesavecredtemp(req, user):
    text, cuid, expire, shared, mobiles, stype = need(
        req, "credentials", "credentialuid", "expiredate", "shareddate", "sharedusermobile",
        "sharetype")
    if not isinstance(mobiles, list):
        raise Fail("sharedusermobile is not a list")
    unregistered, details = [], []
    for m in mobiles:
        if m not in STATE.accounts:
            unregistered.append(m)
            continue
        STATE.shares.append({"uid": "share-" + secrets.token_hex(6), "credentialuid": cuid,
                             "sharedtype": stype, "shareddate": shared, "expiredate": expire,
                             "temp": True, "owner": user, "sharedusermobileno": m,
                             "credentials": text})
        details.append({"credentialuid": cuid, "sharedtype": stype, "shareddate": shared,
                        "sharedusermobileno": m})
    return {"share": bool(details), "message": "shared", "unregistereduser": unregistered,
            "sharedetails": details}, "ok"


def _user_record(s):
    return {"uid": s["uid"], "credentialuid": s["credentialuid"], "sharedtype": s["sharedtype"],
            "shareddate": s["shareddate"], "ownermobileno": s["owner"],
            "expiredate": s["expiredate"], "credentials": s["credentials"]}


def ep_sharesavecreduser(req, user):
    text, tuid = need(req, "credentials", "credtempuid")
    for s in STATE.shares:
        if s["uid"] == tuid and s["sharedusermobileno"] == user:
            s["temp"] = False
            s["credentials"] = text
            return {"share": True, "message": "share saved", "records": _user_record(s)}, "ok"
    raise Fail("share not found")


def ep_sharegetcreduser(req, user):
    need(req, "mobileno")
    mine = [s for s in STATE.shares if s["sharedusermobileno"] == user]
    return {"share": bool(mine), "message": "shares",
            "temprecords": [_user_record(s) for s in mine if s["temp"]],
            "saverecords": [_user_record(s) for s in mine if not s["temp"]]}, "ok"


def ep_sharegetdetailsforcred(req, user):
    (cuid,) = need(req, "credentialuid")
    found = [s for s in STATE.shares if s["credentialuid"] == cuid and s["owner"] == user]
    return {"share": bool(found), "message": "share details",
            "sharedetails": [{"uid": s["uid"], "credentialuid": s["credentialuid"],
                              "sharedtype": s["sharedtype"], "shareddate": s["shareddate"],
                              "expiredate": s["expiredate"], "temp": s["temp"],
                              "sharedusermobileno": s["sharedusermobileno"]} for s in found]}, "ok"


def ep_sharedeletecred(req, user):
    (cuid,) = need(req, "credentialuid")
    before = len(STATE.shares)
    STATE.shares = [s for s in STATE.shares
                    if not (s["credentialuid"] == cuid and s["owner"] == user)
                    and not (s["uid"] == cuid and user in (s["owner"], s["sharedusermobileno"]))]
    if len(STATE.shares) == before:
        raise Fail("share not found")
    return {"status": "success", "message": "share deleted"}, "ok"


def ep_getuserdirectory(req, user):
    need(req, "nothing")
    return {"message": "directory", "records": STATE.directory}, "ok"


def ep_saveuserdirectory(req, user):
    _, record = need(req, "mobileno", "record")
    STATE.directory = record
    return {"message": "directory saved", "share": True}, "ok"


def _ble_reply(acc, message):
    ble = acc["ble"]
    return {"device": ble is not None, "message": message,
            "bledeviceid": ble["id"] if ble else "", "bledevicename": ble["name"] if ble else ""}


def ep_getbledevice(req, user):
    need(req, "mobileno")
    return _ble_reply(STATE.accounts[user], "device"), "ok"


def ep_regbledevice(req, user):
    dev, name, _ = need(req, "deviceid", "devicename", "mobileno")
    acc = STATE.accounts[user]
    acc["ble"] = {"id": dev, "name": name}
    return _ble_reply(acc, "device registered"), "ok"


def _fp_reply(acc, message):
    fps = [f["slot"] for f in acc["fingerprints"]]
    return {"fingerprint": bool(fps), "message": message, "fingerprints": fps}


def ep_getfingerprint(req, user):
    need(req, "deviceid", "mobileno")
    return _fp_reply(STATE.accounts[user], "fingerprints"), "ok"


def ep_addfingerprint(req, user):
    fid, _, slot, _ = need(req, "deviceFingerprintId", "deviceid", "fingerprintSlot", "mobileno")
    STATE.accounts[user]["fingerprints"].append({"id": fid, "slot": slot})
    return _fp_reply(STATE.accounts[user], "fingerprint added"), "ok"


def ep_delfingerprint(req, user):
    _, slot, _ = need(req, "deviceid", "fingerprintSlotId", "mobileno")
    acc = STATE.accounts[user]
    acc["fingerprints"] = [f for f in acc["fingerprints"] if f["slot"] != slot and f["id"] != slot]
    return _fp_reply(acc, "fingerprint deleted"), "ok"


HANDLERS = {name: globals()["ep_" + name] for name in SEALED_ENDPOINTS}

# Finger records as the key link reads them: each entry of "fingerprints" is
# the JSON text of one record {"id", "deviceFingerprintId", "fingerprintSlot"};
# "id" is the back end's own and is what a deletion names.
def _finger_records(acc):
    return acc.setdefault("finger_records", [])


def _finger_reply(acc, message):
    records = _finger_records(acc)
    return {"fingerprint": bool(records), "message": message,
            "fingerprints": [compact(r) for r in records]}


def ep_getfingerprint_records(req, user):
    need(req, "deviceid", "mobileno")
    return _finger_reply(STATE.accounts[user], "fingerprints"), "ok"


def ep_addfingerprint_records(req, user):
    fid, dev, slot, _ = need(req, "deviceFingerprintId", "deviceid", "fingerprintSlot", "mobileno")
    acc = STATE.accounts[user]
    acc["finger_seq"] = acc.get("finger_seq", 0) + 1
    _finger_records(acc).append({"deviceFingerprintId": fid, "fingerprintSlot": slot,
                                 "id": "fp-%d" % acc["finger_seq"], "deviceid": dev})
    return _finger_reply(acc, "fingerprint added"), "ok"


def ep_delfingerprint_records(req, user):
    _, record_id, _ = need(req, "deviceid", "fingerprintSlotId", "mobileno")
    acc = STATE.accounts[user]
    acc["finger_records"] = [r for r in _finger_records(acc) if r["id"] != record_id]
    return _finger_reply(acc, "fingerprint deleted"), "ok"


HANDLERS.update({"getfingerprint": ep_getfingerprint_records,
                 "addfingerprint": ep_addfingerprint_records,
                 "delfingerprint": ep_delfingerprint_records})


# ---------------------------------------------------------------- HTTPS side

class BackendHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeBackend/1"

    def log_message(self, fmt, *args):
        if VERBOSE:
            sys.stderr.write("fake_backend: " + (fmt % args) + "\n")

    def _reply(self, code, body, content_type="application/json", headers=None):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def _envelope(self, code, status, message, payload=None, with_payload=True):
        env = {"status": status, "message": message}
        if with_payload:
            env["payload"] = payload
            env["credentials"] = None
        self._reply(code, compact(env))

    def _reset_connection(self):
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()
        self.close_connection = True

    def do_GET(self):
        self.do_POST()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        endpoint = self.path.lstrip("/")
        record = {"method": self.command, "path": self.path, "endpoint": endpoint,
                  "headers": [[k, v] for k, v in self.headers.items()], "body": body,
                  "opened": None, "time": time.time()}
        with STATE.lock:
            STATE.records.append(record)
            script = STATE.next_script(endpoint)
        mode = (script or {}).get("mode")
        if mode == "reset":
            return self._reset_connection()
        if mode == "hang":
            time.sleep(float(script.get("seconds", 30)))
            return self._reset_connection()
        if mode == "http_status":
            return self._reply(int(script.get("status", 500)), script.get("body", ""),
                               script.get("content_type", "text/plain"), script.get("headers"))
        if mode == "truncated":
            # Promises more body than it sends, then resets the connection.
            data = script.get("body", '{"status":"ok"').encode()
            self.send_response(int(script.get("status", 200)))
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data) + 100))
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()
            # Let the client read what was sent: a reset discards unread data.
            time.sleep(0.3)
            return self._reset_connection()
        if mode == "raw_body":
            return self._reply(int(script.get("status", 200)), script.get("body", ""))
        if endpoint == "keyxchangedrust":
            return self._key_exchange(body, script)
        if urllib.parse.urlsplit(self.path).path == "/s2/favicons":
            # The favicon service: a 64-pixel PNG icon for the domain.
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            return self._reply(200, favicon_png(query.get("domain", [""])[0]), "image/png")
        if endpoint == "ipecho":
            # The public IP-echo service: the caller's address as plain text.
            with STATE.lock:
                address = STATE.ip_address
            return self._reply(200, address + "\n", "text/plain")
        if endpoint not in HANDLERS:
            return self._reply(404, "not found", "text/plain")
        self._sealed(endpoint, body, script, record)
        # When the answer was written out: measurements start from it.
        record["answered"] = time.time()

    def _check_headers(self):
        if self.headers.get("Content-Type") != "application/json":
            return "content type is not application/json"
        if not self.headers.get("platformid"):
            return "missing platformid header"
        if self.headers.get("platformtype") != PLATFORM_TYPE:
            return "wrong platformtype header"
        return None

    def _key_exchange(self, body, script):
        problem = self._check_headers()
        if problem:
            return self._envelope(400, "error", problem, with_payload=False)
        if self.headers.get("Authorization") is not None:
            return self._envelope(400, "error", "no token expected", with_payload=False)
        try:
            req = json.loads(body)
            jwk = req["clientpublickey"]
            if (jwk["kty"], jwk["crv"], jwk["y"], jwk["ext"]) != ("EC", "X25519", "", True):
                raise ValueError("bad key fields")
            if req["platformtype"] != PLATFORM_TYPE:
                raise ValueError("bad platformtype")
            if req["platformid"] != self.headers.get("platformid"):
                raise ValueError("platformid differs from header")
            peer = base64.b64decode(jwk["x"], validate=True)
            if len(jwk["x"]) != 44 or len(peer) != 32:
                raise ValueError("bad x")
        except (ValueError, KeyError, TypeError, binascii.Error) as e:
            return self._envelope(400, "error", "bad key exchange request: %s" % e, with_payload=False)
        server_key = X25519PrivateKey.generate()
        shared = server_key.exchange(X25519PublicKey.from_public_bytes(peer))
        pub = server_key.public_key().public_bytes(serialization.Encoding.Raw,
                                                   serialization.PublicFormat.Raw)
        x = b64std(pub)
        if script and script.get("mode") == "serverkey_x":
            x = script["x"]
        with STATE.lock:
            STATE.sessions[req["platformid"]] = shared
        reply = {"serverkey": {"kty": "EC", "crv": "X25519", "x": x, "y": "", "ext": True,
                               "key_ops": ["deriveKey"]},
                 "message": "key exchanged"}
        self._reply(200, compact(reply))

    def _sealed(self, endpoint, body, script, record):
        problem = self._check_headers()
        if problem:
            return self._envelope(400, "error", problem, with_payload=False)
        pid = self.headers.get("platformid")
        with STATE.lock:
            key = STATE.sessions.get(pid)
            user = None
            if endpoint in GUARDED:
                user = STATE.tokens.get(self.headers.get("Authorization") or "")
        if endpoint in GUARDED and user is None:
            return self._envelope(401, "error", "invalid token", with_payload=False)
        if key is None:
            return self._envelope(200, "error", "no channel key for this platform",
                                  with_payload=False)
        try:
            outer = json.loads(body)
            if not isinstance(outer, dict) or list(outer.keys()) != ["payload"]:
                raise ValueError("body is not {\"payload\": ...}")
            opened = open_sealed(key, outer["payload"])
            record["opened"] = opened
            req = json.loads(opened)
        except Exception as e:  # noqa: BLE001 - any failure is the client's fault here
            return self._envelope(200, "error", "payload could not be opened: %s" % e,
                                  with_payload=False)
        try:
            with STATE.lock:
                reply, message = HANDLERS[endpoint](req, user)
        except Fail as f:
            return self._envelope(200, "error", str(f), with_payload=False)
        reply_text = compact(reply)
        mode = (script or {}).get("mode")
        status = "success"
        if mode == "status_error":
            status = script.get("status", "error")
            if "message" in script:
                message = script["message"]
            else:
                return self._reply(200, compact({"status": status, "payload": seal(key, reply_text)}))
        elif mode == "no_payload":
            env = {"status": script.get("status", "success")}
            if script.get("message") is not None:
                env["message"] = script["message"]
            return self._reply(200, compact(env))
        elif mode == "wrong_key":
            return self._envelope(200, status, message, seal(os.urandom(32), reply_text))
        elif mode == "bad_base64":
            return self._envelope(200, status, message, script.get("payload", "!!not base64!!"))
        elif mode == "payload_text":
            reply_text = script["text"]
        elif mode == "delay":
            time.sleep(float(script.get("seconds", 1)))
        self._envelope(200, status, message, seal(key, reply_text))


# ---------------------------------------------------------------- control side

class ControlHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        if VERBOSE:
            sys.stderr.write("fake_backend control: " + (fmt % args) + "\n")

    def _send(self, value, code=200):
        data = compact(value).encode()
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        with STATE.lock:
            if self.path == "/requests":
                return self._send(STATE.records)
            if self.path == "/sessions":
                return self._send({k: b64url(v) for k, v in STATE.sessions.items()})
            if self.path == "/accounts":
                return self._send({"accounts": STATE.accounts, "shares": STATE.shares,
                                   "directory": STATE.directory})
            if self.path == "/health":
                return self._send({"ok": True})
        self._send({"error": "unknown control path"}, 404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        try:
            arg = json.loads(self.rfile.read(length) or b"{}")
        except ValueError:
            return self._send({"error": "control body is not JSON"}, 400)
        with STATE.lock:
            if self.path == "/reset":
                STATE.reset()
            elif self.path == "/reset_all":
                STATE.reset_all()
            elif self.path == "/script":
                STATE.scripts[arg["endpoint"]].extend(arg["replies"])
            elif self.path == "/session":
                STATE.sessions[arg["platformid"]] = b64url_decode(arg["key"])
            elif self.path == "/account":
                acc = STATE.account(arg["mobileno"], create=True)
                for k in ("pass", "salt"):
                    if k in arg:
                        acc[k] = arg[k]
                if arg.get("token"):
                    acc["token"] = arg["token"]
                    STATE.tokens[arg["token"]] = acc["mobileno"]
                return self._send(acc)
            elif self.path == "/credential":
                acc = STATE.account(arg["mobileno"], create=True)
                uid = "cred-" + secrets.token_hex(6)
                acc["credentials"].append({"uid": uid, "credentials": arg["credentials"]})
                return self._send({"uid": uid})
            elif self.path == "/credentials":
                # Many sealed records at once, for large vaults.
                acc = STATE.account(arg["mobileno"], create=True)
                uids = ["cred-" + secrets.token_hex(6) for _ in arg["credentials"]]
                acc["credentials"].extend({"uid": u, "credentials": c}
                                          for u, c in zip(uids, arg["credentials"]))
                return self._send({"uids": uids})
            elif self.path == "/config":
                if "otp" in arg:
                    STATE.otp = arg["otp"]
                if "approve_after" in arg:
                    STATE.approve_after = int(arg["approve_after"])
                if "ip" in arg:
                    STATE.ip_address = arg["ip"]
            else:
                return self._send({"error": "unknown control path"}, 404)
        self._send({"ok": True})


def favicon_png(domain, size=64):
    """A square icon in a colour of the domain's own, with a light centre."""
    digest = hashlib.sha256(domain.encode()).digest()
    colour, light = bytes(digest[:3]), bytes(min(255, c + 140) for c in digest[:3])
    rows = []
    for y in range(size):
        inner = size // 4 <= y < size - size // 4
        row = b"".join(light if inner and size // 4 <= x < size - size // 4 else colour
                       for x in range(size))
        rows.append(b"\x00" + row)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        if VERBOSE:
            super().handle_error(request, client_address)


VERBOSE = False


def main():
    global VERBOSE
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True, help="folder for the test CA and certificates")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--control-port", type=int, default=0)
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    VERBOSE = args.verbose

    paths = make_certificates(args.dir)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(paths["server.pem"], paths["server.key"])
    context.set_alpn_protocols(["http/1.1"])

    https = QuietServer((HOST, args.port), BackendHandler)
    https.socket = context.wrap_socket(https.socket, server_side=True,
                                       do_handshake_on_connect=False)
    control = QuietServer((HOST, args.control_port), ControlHandler)
    for server in (https, control):
        threading.Thread(target=server.serve_forever, daemon=True).start()

    print(compact({"port": https.server_address[1], "control_port": control.server_address[1],
                   "ca_file": paths["ca.pem"], "other_ca_file": paths["other_ca.pem"]}),
          flush=True)
    # Runs until the test kills it or closes our stdin.
    try:
        while sys.stdin.read(1):
            pass
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
