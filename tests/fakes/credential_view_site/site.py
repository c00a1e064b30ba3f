#!/usr/bin/python3
"""A small web site on 127.0.0.1 (plain HTTP) for the credential view's tests.

Prints one JSON line {"port": P} and exits when stdin closes.

  GET /login.html   a login form whose own scripts are hostile: they define
                    window.__vormilexAutofill__ (recording every call in
                    window.__hostileSaw), wrap fetch (recording its arguments
                    in window.__hostileFetches) and read session storage
                    into window.__hostileStorage at load. An image that takes
                    1.5 s holds the load event back.
  GET /slow.png     a 1x1 PNG sent after 1.5 s
  GET /to-localhost a redirect to the same login page on the host name
                    "localhost" (another host than 127.0.0.1)
"""

import base64
import sys
import threading
import time
import os

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "https_server"))
from https_server import QuietHandler, serve  # noqa: E402  (the shared server set-up)

LOGIN = b"""<!doctype html>
<html><head><title>Sign in</title>
<script>
  window.__hostileSaw = null;
  window.__vormilexAutofill__ = function () { window.__hostileSaw = Array.from(arguments); };
  window.__hostileFetches = [];
  var realFetch = window.fetch;
  window.fetch = function () {
    window.__hostileFetches.push(Array.from(arguments).map(String));
    return realFetch.apply(this, arguments);
  };
  window.addEventListener("load", function () {
    var seen = {};
    for (var i = 0; i < sessionStorage.length; i++) {
      var k = sessionStorage.key(i);
      seen[k] = sessionStorage.getItem(k);
    }
    window.__hostileStorage = seen;
  });
</script></head>
<body>
<form id="login" action="/done" method="post">
  <label>E-mail <input type="email" name="email" id="email"></label>
  <label>Password <input type="password" name="password" id="password"></label>
  <button type="submit" id="go">Sign in</button>
</form>
<img src="/slow.png" alt="">
</body></html>
"""

PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")


class Handler(QuietHandler):
    extra_headers = (("Cache-Control", "no-store"),)

    def do_GET(self):
        if self.path == "/login.html":
            return self.reply(200, LOGIN, "text/html; charset=utf-8")
        if self.path == "/to-localhost":
            port = self.server.server_address[1]
            self.send_response(302)
            self.send_header("Location", "http://localhost:%d/login.html" % port)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        if self.path == "/slow.png":
            time.sleep(1.5)
            return self.reply(200, PNG, "image/png")
        return self.reply(404, b"not here", "text/plain")


def main():
    serve(Handler, "credential_view_site_", threading.Event(), tls=False)


if __name__ == "__main__":
    main()
