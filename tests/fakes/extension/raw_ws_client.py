#!/usr/bin/python3
"""A raw-socket WebSocket client that writes hand-made bytes.

Written from RFC 6455, for what a well-behaved client never sends. Each run
prints one JSON object on standard output.

  raw_ws_client.py handshake --port P [--origin O | --no-origin]
      {"status": 101 | 403 | ..., "first_frame": text | null}
  raw_ws_client.py partial --port P --wait S
      sends half a handshake and waits: {"closed_after": seconds | null}
  raw_ws_client.py case --port P --case NAME
      handshake, first frame, then the case's bytes:
      {"status", "first_frame", "close_code": n | null, "eof": bool}
  raw_ws_client.py load --port P --clients 50 --rounds 1000
      each client connects `rounds` times, turn by turn a clean close, a
      reset and an abandoned handshake:
      {"connections", "seconds", "per_second", "failures"}
"""
import argparse
import base64
import json
import os
import socket
import struct
import sys
import threading
import time

ORIGIN = "chrome-extension://rawclientid"
CASES = [
    "unmasked", "reserved_bits", "unknown_opcode", "fragmented_control",
    "oversized_control", "continuation_start", "invalid_utf8", "oversized_message",
    "length_beyond", "truncated",
]


def request(port, origin):
    key = base64.b64encode(os.urandom(16)).decode()
    lines = ["GET /any/path?q=1 HTTP/1.1", "Host: 127.0.0.1:%d" % port, "Upgrade: websocket",
             "Connection: Upgrade", "Sec-WebSocket-Key: " + key, "Sec-WebSocket-Version: 13"]
    if origin is not None:
        lines.append("Origin: " + origin)
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def frame(opcode, payload, fin=True, mask=True, rsv=0, length=None):
    first = (0x80 if fin else 0) | (rsv << 4) | opcode
    n = len(payload) if length is None else length
    out = bytearray([first])
    bit = 0x80 if mask else 0
    if n < 126:
        out.append(bit | n)
    elif n < 65536:
        out.append(bit | 126)
        out += struct.pack("!H", n)
    else:
        out.append(bit | 127)
        out += struct.pack("!Q", n)
    if mask:
        key = os.urandom(4)
        out += key
        out += bytes(b ^ key[i % 4] for i, b in enumerate(payload))
    else:
        out += payload
    return bytes(out)


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_http_head(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            break
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    status = None
    if head.startswith(b"HTTP/1.1 "):
        try:
            status = int(head.split(b" ")[1])
        except ValueError:
            status = None
    return status, rest


class Buffered:
    def __init__(self, sock, rest):
        self.sock = sock
        self.rest = rest

    def read(self, n):
        while len(self.rest) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.rest += chunk
        out, self.rest = self.rest[:n], self.rest[n:]
        return out


def read_frame(buf):
    head = buf.read(2)
    if head is None:
        return None
    opcode = head[0] & 0x0F
    n = head[1] & 0x7F
    if n == 126:
        n = struct.unpack("!H", buf.read(2))[0]
    elif n == 127:
        n = struct.unpack("!Q", buf.read(8))[0]
    payload = buf.read(n) if n else b""
    return opcode, payload


def open_link(port, origin=ORIGIN, timeout=10):
    sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    sock.sendall(request(port, origin))
    status, rest = read_http_head(sock)
    buf = Buffered(sock, rest)
    first = None
    if status == 101:
        f = read_frame(buf)
        if f and f[0] == 1:
            first = f[1].decode("utf-8", "replace")
    return sock, buf, status, first


def case_bytes(name):
    if name == "unmasked":
        return frame(1, b'{"type":"x"}', mask=False)
    if name == "reserved_bits":
        return frame(1, b"{}", rsv=4)
    if name == "unknown_opcode":
        return frame(3, b"{}")
    if name == "fragmented_control":
        return frame(9, b"ping", fin=False)
    if name == "oversized_control":
        return frame(9, b"p" * 126)
    if name == "continuation_start":
        return frame(0, b"{}")
    if name == "invalid_utf8":
        return frame(1, b'{"a":"\xff\xfe"}')
    if name == "oversized_message":
        return frame(1, b" " * (1024 * 1024 + 1))
    if name == "length_beyond":
        return frame(1, b"{}", length=1 << 40)[:-2] + b"{}"
    if name == "truncated":
        return frame(1, b"x" * 100)[:20]
    raise SystemExit("unknown case " + name)


def run_case(port, name):
    sock, buf, status, first = open_link(port)
    result = {"status": status, "first_frame": first, "close_code": None, "eof": False}
    if status != 101:
        print(json.dumps(result))
        return
    try:
        sock.sendall(case_bytes(name))
        if name == "truncated":
            sock.shutdown(socket.SHUT_WR)
    except OSError:
        pass
    sock.settimeout(10)
    try:
        while True:
            f = read_frame(buf)
            if f is None:
                result["eof"] = True
                break
            if f[0] == 8:
                result["close_code"] = struct.unpack("!H", f[1][:2])[0] if len(f[1]) >= 2 else None
    except (OSError, struct.error):
        result["eof"] = True
    sock.close()
    print(json.dumps(result))


def run_handshake(port, origin):
    sock, _, status, first = open_link(port, origin)
    sock.close()
    print(json.dumps({"status": status, "first_frame": first}))


def run_partial(port, wait):
    sock = socket.create_connection(("127.0.0.1", port), timeout=wait)
    sock.sendall(request(port, ORIGIN)[:30])
    start = time.monotonic()
    closed_after = None
    try:
        if sock.recv(1) == b"":
            closed_after = time.monotonic() - start
    except socket.timeout:
        pass
    except OSError:
        closed_after = time.monotonic() - start
    sock.close()
    print(json.dumps({"closed_after": closed_after}))


def one_connection(port, kind):
    if kind == 2:
        sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        sock.sendall(request(port, ORIGIN)[:40])
        sock.close()
        return True
    sock, buf, status, first = open_link(port)
    ok = status == 101 and first is not None and '"client_id"' in first
    if kind == 0:
        sock.sendall(frame(8, b""))
        try:
            while True:
                f = read_frame(buf)
                if f is None or f[0] == 8:
                    break
        except OSError:
            pass
        sock.close()
    else:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
    return ok


def run_load(port, clients, rounds):
    failures = [0]
    lock = threading.Lock()

    def worker(index):
        for r in range(rounds):
            try:
                ok = one_connection(port, (index + r) % 3)
            except OSError:
                ok = False
            if not ok:
                with lock:
                    failures[0] += 1

    start = time.monotonic()
    threads = [threading.Thread(target=worker, args=(i,)) for i in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    seconds = time.monotonic() - start
    total = clients * rounds
    print(json.dumps({"connections": total, "seconds": seconds,
                      "per_second": total / seconds if seconds else None,
                      "failures": failures[0]}))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=["handshake", "partial", "case", "load"])
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--origin", default=ORIGIN)
    p.add_argument("--no-origin", action="store_true")
    p.add_argument("--case", choices=CASES)
    p.add_argument("--wait", type=float, default=5)
    p.add_argument("--clients", type=int, default=50)
    p.add_argument("--rounds", type=int, default=1000)
    a = p.parse_args()
    if a.mode == "handshake":
        run_handshake(a.port, None if a.no_origin else a.origin)
    elif a.mode == "partial":
        run_partial(a.port, a.wait)
    elif a.mode == "case":
        run_case(a.port, a.case)
    else:
        run_load(a.port, a.clients, a.rounds)


if __name__ == "__main__":
    main()
