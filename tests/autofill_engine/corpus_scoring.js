// Scoring of the login page corpora, run inside a page (plain functions, no
// module): the Chromium suites and the WebKitGTK credential-view suite both
// evaluate this text before calling them, so both judge pages alike. The
// report is built here too, so both print the same tables.
//
// A page names what it expects on its fields: data-vx-expect="username" or
// "password" for the login fields, "keep" for a field that must keep its
// value; every unmarked field must get neither the user name nor the
// password. <meta name="vx-username" content="..."> gives the user name to
// fill when it is not the default one (an e-mail address, say).

// Every field of the page (document, open shadow roots, same-origin frames),
// with the form it belongs to: its tree and the form's place there; a field of
// a shadow tree outside any form there belongs where its host does.
function vxCorpusFields() {
  const out = [];
  let trees = 0;
  const visit = (root, hostForm) => {
    const tree = trees++;
    const forms = Array.from(root.querySelectorAll('form'));
    const formOf = (e) => {
      const form = e.form || e.closest('form');
      if (form) return `${tree}:${forms.includes(form) ? forms.indexOf(form) : 'outer'}`;
      return hostForm || `${tree}:none`;
    };
    root.querySelectorAll('input, textarea').forEach((e) => {
      const type = (e.getAttribute('type') || 'text').toLowerCase();
      if (['hidden', 'checkbox', 'radio', 'submit', 'button', 'image', 'reset'].includes(type)) return;
      out.push({ id: e.id || e.name, expect: e.getAttribute('data-vx-expect'), type, value: e.value, initial: e.defaultValue, form: formOf(e) });
    });
    root.querySelectorAll('*').forEach((e) => e.shadowRoot && visit(e.shadowRoot, formOf(e)));
    root.querySelectorAll('iframe').forEach((f) => {
      try {
        if (f.contentDocument) visit(f.contentDocument, null);
      } catch (err) {
        /* other origin */
      }
    });
  };
  visit(document, null);
  return out;
}

// The user name a page expects (its meta element), else the default one.
function vxCorpusUsername() {
  const meta = document.querySelector('meta[name="vx-username"]');
  return (meta && meta.content) || 'ann.lee';
}

// The baseline: the first visible password field of the document, and the
// last visible, empty text or e-mail field before it in its form.
function vxCorpusBaselineFill(username, password) {
  const shown = (e) => {
    const style = getComputedStyle(e);
    return e.getClientRects().length > 0 && style.visibility !== 'hidden' && style.opacity !== '0';
  };
  const typeOf = (e) => (e.getAttribute('type') || '').toLowerCase();
  const inputs = Array.from(document.querySelectorAll('input'));
  const pw = inputs.find((e) => typeOf(e) === 'password' && shown(e));
  if (!pw) return;
  pw.value = password;
  const scope = inputs.filter((e) => e.form === pw.form && inputs.indexOf(e) < inputs.indexOf(pw));
  const user = scope.filter((e) => ['', 'text', 'email'].includes(typeOf(e)) && shown(e)).pop();
  if (user && !user.value) user.value = username;
}

// right: every marked field as expected and nothing else touched; partial:
// some login field right; wrong: none right, or the password outside a
// password field (leak). crossForm: the user name went into another form than
// the password's (the filled one, else the expected one). placed: what the
// filler changed, field by field.
function vxCorpusScore(fields, username, password) {
  const leak = fields.some((f) => f.value === password && f.type !== 'password');
  const changed = fields.filter((f) => f.value !== f.initial);
  const what = (v) => (v === username ? 'user' : v === password ? 'password' : v === '' ? '(cleared)' : '(other)');
  const placed = changed.map((f) => `${f.id}:${what(f.value)}`);
  const pwField = changed.find((f) => f.type === 'password' && f.value === password) || fields.find((f) => f.expect === 'password');
  const crossForm = !!pwField && changed.some((f) => f.value === username && f.form !== pwField.form);
  const marked = fields.filter((f) => f.expect);
  const correct = (f) => (f.expect === 'username' ? f.value === username : f.expect === 'password' ? f.value === password : f.value === f.initial);
  const login = marked.filter((f) => f.expect !== 'keep');
  const extras = fields.filter((f) => !f.expect && f.value !== f.initial && (f.value === username || f.value === password));
  let verdict = 'partial';
  if (leak || !login.some(correct)) verdict = 'wrong';
  else if (marked.every(correct) && extras.length === 0) verdict = 'right';
  return { verdict, leak, crossForm, placed };
}

// What a page expects, field by field, in the form of `placed`.
function vxCorpusExpected(fields) {
  const role = { username: 'user', password: 'password', keep: '(kept)' };
  return fields.filter((f) => f.expect).map((f) => `${f.id}:${role[f.expect] || f.expect}`);
}

// The report of one corpus in one browser. rows: {page, expected, engine,
// baseline, trace}, engine and baseline as vxCorpusScore gives them, trace the
// engine's account of its passes on that page (lines; empty when it gave
// none). Returns {text, tally}.
function vxCorpusReport(title, rows) {
  const fillers = ['engine', 'baseline'];
  const tally = {};
  for (const who of fillers) {
    const count = (test) => rows.filter((r) => test(r[who])).length;
    tally[who] = {
      right: count((s) => s.verdict === 'right'),
      partial: count((s) => s.verdict === 'partial'),
      wrong: count((s) => s.verdict === 'wrong'),
      leaks: count((s) => s.leak),
      crossForm: count((s) => s.crossForm),
    };
  }
  const pad = (s, n) => String(s).padEnd(n);
  const lines = [`== ${title}: ${rows.length} pages`];
  for (const r of rows) lines.push(`${pad(r.page, 48)} engine ${pad(r.engine.verdict, 8)} baseline ${r.baseline.verdict}`);
  lines.push('');
  lines.push(`${pad('filler', 10)}${pad('right', 7)}${pad('partial', 9)}${pad('wrong', 7)}${pad('password outside a password field', 35)}user name in another form than the password's`);
  for (const who of fillers) {
    const t = tally[who];
    lines.push(`${pad(who, 10)}${pad(t.right, 7)}${pad(t.partial, 9)}${pad(t.wrong, 7)}${pad(t.leaks, 35)}${t.crossForm}`);
  }
  const misses = rows.filter((r) => fillers.some((who) => r[who].verdict !== 'right'));
  lines.push('');
  lines.push(`Pages not right for a filler (${misses.length}):`);
  for (const r of misses) {
    const flags = (s) => `${s.verdict}${s.leak ? ', password outside a password field' : ''}${s.crossForm ? ', user name in another form' : ''}`;
    lines.push(`-- ${r.page}: engine ${flags(r.engine)}; baseline ${flags(r.baseline)}`);
    lines.push(`   expected  ${r.expected.join('  ') || '(nothing marked)'}`);
    for (const who of fillers) lines.push(`   ${pad(who, 9)} ${r[who].placed.join('  ') || '(nothing)'}`);
    if (r.engine.verdict === 'right') continue;
    const trace = r.trace || [];
    lines.push(`   engine trace:${trace.length ? '' : ' (none given)'}`);
    for (const t of trace) lines.push(`     ${t}`);
  }
  return { text: lines.join('\n'), tally };
}
