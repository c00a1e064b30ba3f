#!/usr/bin/python3
"""A chat-completions service on 127.0.0.1 over HTTPS with scripted replies,
for the assisted pass of the autofill engine.

It makes a test CA and a server certificate at start, prints one JSON line
{"port": P, "ca_file": "..."} and exits when stdin closes.

POST /v1/chat/completions echoes what it got: 200, {"authorization",
"content_type", "body"}.
POST /<mode>/v1/chat/completions answers by <mode>:
  fenced     200, the mapping as message content inside a ```json fence
  plain      200, the mapping as bare JSON content
  nosuccess  200, the mapping with "success": false
  status500  500 with an HTML page
  notjson    200, message content that is not JSON
  hang       no answer until the server stops
The mapping gives each user info key of the prompt the index of the
discovered field whose outerHTMLInput carries data-ai="<key>".

Every request so far is in recorded.json beside the CA file (rewritten at
each request, and also given by GET /recorded): [{"path", "authorization",
"content_type", "body"}].
"""

import json
import os
import re
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "https_server"))
from https_server import QuietHandler, serve  # noqa: E402  (the shared HTTPS set-up)

STOP = threading.Event()
RECORDED = []
LOCK = threading.Lock()
RECORDED_FILE = None
MODES = ("fenced", "plain", "nosuccess", "status500", "notjson", "hang")


def mapping_for(body):
    """{key: index} from the prompt's discovered fields and user info keys."""
    try:
        prompt = body["messages"][1]["content"]
        fields_text = prompt.split("Discovered fields:\n", 1)[1].split("\n\nUser info keys:\n", 1)
        fields = json.loads(fields_text[0])
        keys = json.loads(fields_text[1].split("\n\nExpected output format:", 1)[0])
    except (KeyError, IndexError, TypeError, ValueError):
        return {}
    out = {}
    for key in keys:
        for i, field in enumerate(fields):
            html = field.get("outerHTMLInput") or ""
            if re.search(r'data-ai="%s"' % re.escape(key), html):
                out[key] = i
                break
    return out


def completion(content):
    return json.dumps({"id": "chatcmpl-test", "object": "chat.completion",
                       "choices": [{"index": 0, "message": {"role": "assistant",
                                                            "content": content}}]}).encode()


class Handler(QuietHandler):

    def do_GET(self):
        if self.path == "/recorded":
            with LOCK:
                return self.reply(200, json.dumps(RECORDED).encode(), "application/json")
        return self.reply(404, b"<html>not here</html>", "text/html")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        try:
            body = json.loads(raw.decode("utf-8"))
        except ValueError:
            body = None
        with LOCK:
            RECORDED.append({"path": self.path, "authorization": self.headers.get("Authorization"),
                             "content_type": self.headers.get("Content-Type"), "body": body})
            with open(RECORDED_FILE + ".tmp", "w") as f:
                json.dump(RECORDED, f)
            os.replace(RECORDED_FILE + ".tmp", RECORDED_FILE)
        if self.path == "/v1/chat/completions":
            out = {"authorization": self.headers.get("Authorization"),
                   "content_type": self.headers.get("Content-Type"), "body": body}
            return self.reply(200, json.dumps(out).encode(), "application/json")
        parts = self.path.split("/")
        if len(parts) != 5 or parts[1] not in MODES or "/".join(parts[2:]) != "v1/chat/completions":
            return self.reply(404, b"<html>not here</html>", "text/html")
        mode = parts[1]
        if mode == "hang":
            STOP.wait(120)
            self.close_connection = True
            return None
        if mode == "status500":
            return self.reply(500, b"<html>server error</html>", "text/html")
        if mode == "notjson":
            return self.reply(200, completion("I could not find any fields, sorry."), "application/json")
        answer = json.dumps({"success": mode != "nosuccess", "data": mapping_for(body), "error": {}})
        if mode == "fenced":
            answer = "```json\n" + answer + "\n```"
        return self.reply(200, completion(answer), "application/json")


def keep_recorded_beside(ca_file):
    global RECORDED_FILE
    RECORDED_FILE = os.path.join(os.path.dirname(ca_file), "recorded.json")


def main():
    serve(Handler, "chat_service_", STOP, on_certificates=keep_recorded_beside)


if __name__ == "__main__":
    main()
