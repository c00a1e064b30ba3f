// Which field of which form gets the user name and the password: user-name
// fields by their names and labels in several languages, the structural
// place before the one password field, and the login form among sign-up and
// change-password forms. Small pages; "u" and "p" mark where the user name
// and the password belong, every other field stays as it was.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { enginePage, NativeStandIn, startFill, credentials, sleep, TRACE_TAG, useServerAndBrowser } from './harness.mjs';

const USER = 'ann.lee';
const PASSWORD = 'Pw!forms-1';
let server, browser;

useServerAndBrowser((s, b) => {
  server = s;
  browser = b;
});

const page = (body) => `<!doctype html><html><head><meta charset="utf-8"></head><body>${body}</body></html>`;
async function fillPage(path, body, { trace = false, logs: seen = [] } = {}) {
  server.route(path, page(body));
  const native = new NativeStandIn('127.0.0.1');
  const { page: p, context, logs } = await enginePage(browser, { native, shipped: true });
  await p.goto(server.url(path));
  await startFill(p, credentials({ username: USER, password: PASSWORD }), { trace });
  const until = Date.now() + 4000;
  while (Date.now() < until && !logs.some((l) => l.startsWith('[VX Autofill] Retry fill done') || l.startsWith('[VX Autofill] Manual fill done {filled: 2, unfilled: 0}'))) await sleep(50);
  await sleep(150);
  const fields = await p.$$eval('input', (els) => els.filter((e) => !['submit', 'button', 'checkbox'].includes(e.type)).map((e) => ({ id: e.id, value: e.value, initial: e.defaultValue })));
  await context.close();
  seen.push(...logs);
  return fields;
}

// The user name in "u", the password in "p", the rest as the markup has it.
function expectFilled(fields, name) {
  for (const f of fields) {
    const want = f.id === 'u' ? USER : f.id === 'p' ? PASSWORD : f.initial;
    assert.equal(f.value, want, `${name}: field ${f.id || '(no id)'}`);
  }
}

describe('user-name fields by their names and labels', () => {
  const names = ['txt_username', 'login_username', 'vb_login_username', 'user_name', 'loginUsername', 'log', 'logn', 'pseudo', 'nickname',
    'userId', 'logonId', 'memberLogin', 'USER_LOGIN', 'ctl00$ContentPlaceHolder1$UserName', 'ctl00$Main$txtUserID'];
  for (const name of names) {
    it(`name ${name}`, async () => {
      // A bare text field between, which the structural place would take:
      // only the rules tell the user-name field.
      const body = `<form><input type="text" id="u" name="${name}"><input type="text" id="d" name="x_field"><input type="password" id="p" name="pwd"></form>`;
      expectFilled(await fillPage(`/names/${encodeURIComponent(name)}`, body), name);
    });
  }
  const labels = [
    ['German', '<label for="u">Benutzername</label>'],
    ['French', '<label for="u">Identifiant</label>'],
    ['French, long form', '<label for="u">Nom d\'utilisateur</label>'],
    ['Spanish', '<label for="u">Nombre de usuario</label>'],
    ['Lithuanian', '<label for="u">Vartotojo vardas</label>'],
    ['Japanese', '<label for="u">ユーザー名</label>'],
  ];
  for (const [language, label] of labels) {
    it(`label in ${language}`, async () => {
      const body = `<form><div>${label}<input type="text" id="u" name="f1"></div><input type="text" id="d" name="f3"><input type="password" id="p" name="f2"></form>`;
      expectFilled(await fillPage(`/labels/${encodeURIComponent(language)}`, body), language);
    });
  }
  const placeholders = [['German', 'Benutzername'], ['Spanish', 'Usuario'], ['Lithuanian', 'Prisijungimo vardas'], ['Japanese', 'ログインID'], ['French', 'Pseudo']];
  for (const [language, text] of placeholders) {
    it(`placeholder in ${language}`, async () => {
      const body = `<form><input type="text" id="u" name="f1" placeholder="${text}"><input type="text" id="d" name="f3"><input type="password" id="p" name="f2"></form>`;
      expectFilled(await fillPage(`/placeholders/${encodeURIComponent(language)}`, body), language);
    });
  }
});

describe('the structural place before the one password field', () => {
  const cases = [
    ['a field without any hint', '<form><input id="u" name="f1"><input type="password" id="p" name="f2"></form>'],
    ['a field named name beside pwd', '<form><input id="u" name="name"><input type="password" id="p" name="pwd"></form>'],
    ['an e-mail field', '<form><input type="email" id="u" name="f1"><input type="password" id="p" name="f2"></form>'],
    ['a hint that clears on focus counts as empty',
      `<form><input id="u" name="f1" value="Your ID" onfocus="if (this.value == 'Your ID') this.value = '';"><input type="password" id="p" name="f2"></form>`],
    ['a hint that repeats the label counts as empty',
      '<form><label for="u">Member</label><input id="u" name="f1" value="Member"><input type="password" id="p" name="f2"></form>'],
    ['a captcha between is passed over', '<form><input id="u" name="f1"><input id="c" name="captcha_text"><input type="password" id="p" name="f2"></form>'],
    ['a search box between is passed over', '<form><input id="u" name="f1"><input type="search" id="s" name="f9"><input type="password" id="p" name="f2"></form>'],
    ['a one-time code between is passed over', '<form><input id="u" name="f1"><input id="o" name="f8" autocomplete="one-time-code"><input type="password" id="p" name="f2"></form>'],
    ['an off-screen honeypot between is passed over',
      '<form><input id="u" name="f1"><div style="position:absolute;left:-5000px"><input id="h" name="website"></div><input type="password" id="p" name="f2"></form>'],
    ['a disabled field between is passed over', '<form><input id="u" name="f1"><input id="x" name="f7" disabled><input type="password" id="p" name="f2"></form>'],
    ['a field after the password is not the place', '<form><input type="password" id="p" name="f2"><input id="a" name="f1"></form>'],
    ['a field that holds a real value keeps it', '<form><input id="k" name="f1" value="someone.else"><input type="password" id="p" name="f2"></form>'],
    ['only a code box before the password: nothing', '<form><input id="o" name="otp_code"><input type="password" id="p" name="f2"></form>'],
    ['two password fields: no structural place', '<form><input id="a" name="f1"><input type="password" id="p" name="f2"><input type="password" id="q" name="f3"></form>'],
    ['a field of another form never gets the user name',
      '<form><input id="n" name="f1"></form><form><input type="password" id="p" name="f2"></form>'],
  ];
  for (const [name, body] of cases) {
    it(name, async () => expectFilled(await fillPage(`/structural/${encodeURIComponent(name)}`, body), name));
  }
});

describe('the login form among sign-up and change-password forms', () => {
  const signup = (words, button) =>
    `<form><h2>${words}</h2><input id="sn" name="f10"><input type="email" id="se" name="f11"><input type="password" id="sp" name="f12"><input type="password" id="sq" name="f13"><button>${button}</button></form>`;
  const loginForm = (button) => `<form><input id="u" name="f20"><input type="password" id="p" name="f21"><button>${button}</button></form>`;
  // Same shape, told apart only by their words.
  const twin = (button, id, pid) => `<form><input id="${id}" name="${id}x"><input type="password" id="${pid}" name="${pid}x"><button>${button}</button></form>`;
  const cases = [
    ['sign-up with two password fields before the login', signup('Create your account', 'Register') + loginForm('Log in')],
    ['the login before a change of password', loginForm('Sign in') + '<form><input type="password" id="o1" name="old"><input type="password" id="n1" name="new"><input type="password" id="n2" name="again"><button>Change password</button></form>'],
    ['one-password sign-up with more fields before the login',
      '<form><input id="a1" name="f1"><input id="a2" name="f2"><input type="email" id="a3" name="f3"><input type="tel" id="a4" name="f4"><input type="password" id="a5" name="f5"><button>Sign up</button></form>' + loginForm('Sign in')],
    ['English words', twin('Create account', 'x', 'xp') + twin('Sign in', 'u', 'p')],
    ['German words', twin('Registrieren', 'x', 'xp') + twin('Anmelden', 'u', 'p')],
    ['French words', twin("S'inscrire", 'x', 'xp') + twin('Connexion', 'u', 'p')],
    ['Spanish words', twin('Crear cuenta', 'x', 'xp') + twin('Iniciar sesión', 'u', 'p')],
    ['Japanese words', twin('新規登録', 'x', 'xp') + twin('ログイン', 'u', 'p')],
  ];
  for (const [name, body] of cases) {
    it(name, async () => expectFilled(await fillPage(`/forms/${encodeURIComponent(name)}`, body), name));
  }
});

describe('the diagnostic trace', () => {
  const body = '<form id="join"><input id="a" name="f1"><input type="password" id="p1" name="f2"><input type="password" id="p2" name="f3"></form>' +
    '<form id="enter"><input id="u" name="f5"><input type="password" id="p" name="f6"></form>' +
    '<form id="news"><input id="b" name="f7"></form>';
  it('says which pass saw which field and why, and never holds a value', async () => {
    const logs = [];
    expectFilled(await fillPage('/trace/on', body, { trace: true, logs }), 'traced page');
    const records = logs.filter((l) => l.startsWith(TRACE_TAG)).map((l) => JSON.parse(l.slice(TRACE_TAG.length)));
    const has = (want) => records.some((r) => Object.entries(want).every(([k, v]) => r[k] === v));
    assert.ok(has({ pass: 'login form', field: 'join', verdict: '2 password, 1 other', score: 0 }));
    assert.ok(has({ pass: 'login form', field: 'enter', verdict: '1 password, 1 other', score: 100 }));
    assert.ok(has({ pass: 'rules', key: 'password', field: 'input[type=password][name=f2]#p1', verdict: 'not the login form' }));
    assert.ok(has({ pass: 'rules', key: 'password', field: 'input[type=password][name=f6]#p', verdict: 'filled', role: 'password' }));
    assert.ok(has({ pass: 'rules', key: 'username', field: 'input[name=f7]#b', verdict: "outside the password's form" }));
    assert.ok(has({ pass: 'rules', key: 'username', verdict: 'no field scored' }));
    assert.ok(has({ pass: 'structural', key: 'username', field: 'input[name=f5]#u', verdict: 'filled' }));
    const text = logs.filter((l) => l.startsWith(TRACE_TAG)).join('\n');
    assert.ok(!text.includes(USER) && !text.includes(PASSWORD), 'no value in the trace');
  });
  it('is off unless asked for', async () => {
    const logs = [];
    await fillPage('/trace/off', body, { logs });
    assert.ok(logs.some((l) => l.startsWith('[VX Autofill] Manual fill done')));
    assert.equal(logs.filter((l) => l.startsWith(TRACE_TAG)).length, 0);
  });
});
