// Scoring of the login page corpus, run inside a page (plain functions, no
// module): the Chromium suite and the WebKitGTK credential-view suite both
// evaluate this text before calling them, so both judge pages alike.

// Every field of the page (document, open shadow roots, same-origin frames).
function vxCorpusFields() {
  const out = [];
  const visit = (root) => {
    root.querySelectorAll('input, textarea').forEach((e) => {
      const type = (e.getAttribute('type') || 'text').toLowerCase();
      if (['hidden', 'checkbox', 'radio', 'submit', 'button'].includes(type)) return;
      out.push({ id: e.id || e.name, expect: e.getAttribute('data-vx-expect'), type, value: e.value, initial: e.defaultValue });
    });
    root.querySelectorAll('*').forEach((e) => e.shadowRoot && visit(e.shadowRoot));
    root.querySelectorAll('iframe').forEach((f) => {
      try {
        if (f.contentDocument) visit(f.contentDocument);
      } catch (err) {
        /* other origin */
      }
    });
  };
  visit(document);
  return out;
}

// The user name a page expects (its meta element), else the default one.
function vxCorpusUsername() {
  const meta = document.querySelector('meta[name="vx-username"]');
  return (meta && meta.content) || 'ann.lee';
}

// The baseline: the first password field, and the last text or e-mail field
// before it in its form.
function vxCorpusBaselineFill(username, password) {
  const inputs = Array.from(document.querySelectorAll('input'));
  const pw = inputs.find((e) => (e.getAttribute('type') || '').toLowerCase() === 'password');
  if (!pw) return;
  pw.value = password;
  const scope = inputs.filter((e) => e.form === pw.form && inputs.indexOf(e) < inputs.indexOf(pw));
  const user = scope.filter((e) => ['', 'text', 'email'].includes((e.getAttribute('type') || '').toLowerCase())).pop();
  if (user && !user.value) user.value = username;
}

// right: every marked field as expected and nothing else touched; partial:
// some login field right; wrong: none right, or the password outside a
// password field (leak).
function vxCorpusScore(fields, username, password) {
  const leak = fields.some((f) => f.value === password && f.type !== 'password');
  const marked = fields.filter((f) => f.expect);
  const correct = (f) => (f.expect === 'username' ? f.value === username : f.expect === 'password' ? f.value === password : f.value === f.initial);
  const login = marked.filter((f) => f.expect !== 'keep');
  const extras = fields.filter((f) => !f.expect && f.value !== f.initial && (f.value === username || f.value === password));
  if (leak || !login.some(correct)) return { verdict: 'wrong', leak };
  if (marked.every(correct) && extras.length === 0) return { verdict: 'right', leak };
  return { verdict: 'partial', leak };
}
