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
  GET /two-step.html   the password field appears only after the user name
                       was entered (same page)
  GET /step1.html      user name only; once entered, the page goes on to
  GET /step2.html      a new document with the password field
  GET /shadow.html     the login form inside an open shadow root
  GET /frame.html      the login form inside a same-origin frame (/frame-inner.html)
  GET /modal.html      window.openModal() opens a modal dialog with the login form
  GET /dates.html      a date of birth as a date field and as three drop-downs
  GET /assisted.html   a field the rules cannot place ("Firmen-ID", the corpid);
                       window.addLateField() adds one they can
  GET /corpus/<file>   the engine's corpus pages (tests/autofill_engine/pages/corpus)
  GET /families/<file>, /families/parts/<file>
                       the engine's page families and the documents they frame
                       (tests/autofill_engine/pages/families)
"""

import base64
import os
import sys
import threading
import time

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

def page(title, body, script=""):
    return ("<!doctype html><html><head><meta charset=\"utf-8\"><title>%s</title></head><body>%s"
            "<script>%s</script></body></html>" % (title, body, script)).encode()


PAGES = {
    "/two-step.html": page("Sign in", """
<form id="login"><label>E-mail <input type="email" name="email" id="email"></label>
<div id="more"></div><button type="button">Next</button></form>""", """
document.getElementById('email').addEventListener('change', function () {
  setTimeout(function () {
    document.getElementById('more').innerHTML =
      '<label>Password <input type="password" name="password" id="password"></label>';
  }, 500);
});"""),
    "/step1.html": page("Sign in, step 1", """
<form id="login" action="/step2.html"><label>E-mail <input type="email" name="email" id="email"></label>
<button type="submit">Next</button></form>""", """
document.getElementById('email').addEventListener('change', function () {
  setTimeout(function () { location.href = '/step2.html'; }, 300);
});"""),
    "/step2.html": page("Sign in, step 2", """
<form id="login"><p>Welcome back</p>
<label>Password <input type="password" name="password" id="password"></label>
<button type="submit">Sign in</button></form>"""),
    "/shadow.html": page("Sign in", '<div id="host"></div>', """
var root = document.getElementById('host').attachShadow({mode: 'open'});
root.innerHTML = '<form><label>E-mail <input type="email" name="email" id="email"></label>' +
  '<label>Password <input type="password" name="password" id="password"></label></form>';"""),
    "/frame.html": page("Sign in", '<h1>Shop</h1><iframe id="f" src="/frame-inner.html" width="600" height="300"></iframe>'),
    "/frame-inner.html": page("inner", """
<form><label>E-mail <input type="email" name="email" id="email"></label>
<label>Password <input type="password" name="password" id="password"></label></form>"""),
    "/modal.html": page("Shop", """
<h1>Shop</h1><form role="search"><input type="search" name="q" id="q" placeholder="Search"></form>""", """
window.openModal = function () {
  var d = document.createElement('div');
  d.className = 'modal';
  d.setAttribute('role', 'dialog');
  d.innerHTML = '<form><label>E-mail <input type="email" name="email" id="email"></label>' +
    '<label>Password <input type="password" name="password" id="password"></label></form>';
  document.body.appendChild(d);
};"""),
    "/dates.html": page("Profile", """
<form><label>E-mail <input type="email" name="email" id="email"></label>
<label>Password <input type="password" name="password" id="password"></label>
<label>Date of birth <input type="date" name="dob" id="dob"></label>
<fieldset><legend>Date of birth</legend>
<select name="birth_date" id="bd"><option value="">Day</option>""" +
        "".join('<option value="%d">%d</option>' % (d, d) for d in range(1, 32)) + """</select>
<select name="birth_month" id="bm"><option value="">Month</option>""" +
        "".join('<option value="%d">%s</option>' % (i + 1, m) for i, m in enumerate(
            ["January", "February", "March", "April", "May", "June", "July", "August",
             "September", "October", "November", "December"])) + """</select>
<select name="birth_year" id="by"><option value="">Year</option>""" +
        "".join('<option value="%d">%d</option>' % (y, y) for y in range(2010, 1939, -1)) +
        """</select></fieldset></form>"""),
    "/assisted.html": page("Anmelden", """
<form id="login"><label>E-mail <input type="email" name="email" id="email"></label>
<label>Firmen-ID <input type="text" name="pid" id="pid" data-ai="corpid"></label>
<label>Password <input type="password" name="password" id="password"></label>
<div id="late"></div></form>""", """
window.addLateField = function () {
  document.getElementById('late').innerHTML =
    '<label>Corporate ID <input type="text" name="corporate_id" id="corporate_id"></label>';
};"""),
}

PAGES_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "autofill_engine",
                         "pages")
# Address prefix -> folder of the pages served under it.
CORPORA = {
    "/corpus/": os.path.join(PAGES_DIR, "corpus"),
    "/families/": os.path.join(PAGES_DIR, "families"),
    "/families/parts/": os.path.join(PAGES_DIR, "families", "parts"),
}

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
        if self.path in PAGES:
            return self.reply(200, PAGES[self.path], "text/html; charset=utf-8")
        for prefix, folder in CORPORA.items():
            if not self.path.startswith(prefix):
                continue
            name = self.path[len(prefix):]
            # Only the folder's own file names, never a path.
            if name.endswith(".html") and name in os.listdir(folder):
                with open(os.path.join(folder, name), "rb") as f:
                    return self.reply(200, f.read(), "text/html; charset=utf-8")
        if self.path == "/slow.png":
            time.sleep(1.5)
            return self.reply(200, PNG, "image/png")
        return self.reply(404, b"not here", "text/plain")


def main():
    serve(Handler, "credential_view_site_", threading.Event(), tls=False)


if __name__ == "__main__":
    main()
