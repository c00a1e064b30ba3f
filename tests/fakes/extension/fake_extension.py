#!/usr/bin/python3
"""A stand-in for the companion browser extension, on python3-websockets.

It finds the program's local WebSocket server the way the extension does: it
tries 127.0.0.1 ports from the first one upward and takes the first server
whose first frame has the type "client_id". It then registers, sends what it
is told and reports every frame and close it sees.

Driven through standard input, one JSON object per line; it answers on
standard output, one JSON object per line:

  {"op": "connect", "name": N, "first": 9001, "last": 9999,
   "origin": "chrome-extension://abc" | null, "register": true, "open_timeout": 5}
      -> {"event": "connected", "name", "port", "client_id", "status": 101}
      -> {"event": "refused", "name", "port", "status"}       (HTTP refusal)
      -> {"event": "not_found", "name"}                        (no server)
  {"op": "send", "name", "text"}        text frame, as given
  {"op": "binary", "name", "hex"}       binary frame
  {"op": "ping", "name"}                -> {"event": "pong", "name"}
  {"op": "pong", "name"}                an unasked pong
  {"op": "close", "name"}               closing handshake
  {"op": "reset", "name"}               TCP reset without closing handshake
  {"op": "pause", "name"}               stops reading the socket
  {"op": "quit"}
  every frame:  {"event": "frame", "name", "text"}
  the end:      {"event": "closed", "name", "code", "reason"}
  each op:      {"event": "done", "op", "name"} once it has been carried out
"""
import asyncio
import json
import socket
import struct
import sys

import websockets
import websockets.client
import websockets.exceptions


def emit(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


class Client:
    def __init__(self, name):
        self.name = name
        self.ws = None
        self.reader = None


clients = {}


async def try_port(port, origin, open_timeout):
    kwargs = dict(open_timeout=open_timeout, close_timeout=2, compression=None, max_size=None,
                  ping_interval=None)
    if origin is not None:
        kwargs["origin"] = origin
    ws = await websockets.client.connect("ws://127.0.0.1:%d/" % port, **kwargs)
    try:
        first = await asyncio.wait_for(ws.recv(), 5)
    except Exception:
        await ws.close()
        return None, None
    try:
        frame = json.loads(first)
    except (TypeError, ValueError):
        frame = None
    if not isinstance(frame, dict) or frame.get("type") != "client_id":
        await ws.close()
        return None, None
    return ws, frame


async def read_frames(client):
    ws = client.ws
    try:
        async for message in ws:
            if isinstance(message, bytes):
                emit({"event": "binary", "name": client.name, "hex": message.hex()})
            else:
                emit({"event": "frame", "name": client.name, "text": message})
    except websockets.exceptions.ConnectionClosed:
        pass
    except Exception as exc:  # a transport that was reset under us
        emit({"event": "error", "name": client.name, "error": str(exc)})
    code = ws.close_code
    emit({"event": "closed", "name": client.name, "code": code,
          "reason": ws.close_reason or ""})


async def connect(cmd):
    name = cmd["name"]
    origin = cmd.get("origin", "chrome-extension://fakeextensionid")
    for port in range(cmd.get("first", 9001), cmd.get("last", 9999) + 1):
        try:
            ws, frame = await try_port(port, origin, cmd.get("open_timeout", 5))
        except websockets.exceptions.InvalidStatusCode as exc:
            emit({"event": "refused", "name": name, "port": port,
                  "status": exc.status_code})
            return
        except (OSError, asyncio.TimeoutError, websockets.exceptions.InvalidHandshake,
                websockets.exceptions.InvalidMessage):
            continue
        if ws is None:
            continue
        client = Client(name)
        client.ws = ws
        clients[name] = client
        emit({"event": "connected", "name": name, "port": port,
              "client_id": frame["data"]["id"] if isinstance(frame.get("data"), dict) else None,
              "first_frame": json.dumps(frame, separators=(",", ":"), sort_keys=True),
              "status": 101})
        client.reader = asyncio.ensure_future(read_frames(client))
        if cmd.get("register", True):
            await ws.send(json.dumps({"type": "extensionregister",
                                      "data": {"role": "extension"}}))
        return
    emit({"event": "not_found", "name": name})


def raw_socket(ws):
    return ws.transport.get_extra_info("socket")


async def handle(cmd):
    op = cmd.get("op")
    name = cmd.get("name")
    client = clients.get(name)
    if op == "connect":
        await connect(cmd)
    elif op == "send" and client:
        await client.ws.send(cmd["text"])
    elif op == "binary" and client:
        await client.ws.send(bytes.fromhex(cmd.get("hex", "00ff")))
    elif op == "ping" and client:
        waiter = await client.ws.ping()
        await asyncio.wait_for(waiter, 5)
        emit({"event": "pong", "name": name})
    elif op == "pong" and client:
        await client.ws.pong(b"unasked")
    elif op == "close" and client:
        await client.ws.close()
    elif op == "reset" and client:
        sock = raw_socket(client.ws)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        client.ws.transport.abort()
    elif op == "pause" and client:
        client.ws.transport.pause_reading()
        sock = raw_socket(client.ws)
        # A small receive window makes the server's writes back up soon.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    elif op == "quit":
        emit({"event": "done", "op": op, "name": name})
        raise SystemExit(0)
    emit({"event": "done", "op": op, "name": name})


async def main():
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    emit({"event": "ready"})
    while True:
        line = await reader.readline()
        if not line:
            break
        try:
            cmd = json.loads(line)
        except ValueError:
            continue
        try:
            await handle(cmd)
        except SystemExit:
            break
        except Exception as exc:
            emit({"event": "failed", "op": cmd.get("op"), "name": cmd.get("name"),
                  "error": repr(exc)})


if __name__ == "__main__":
    asyncio.run(main())
