// Roles, scores and the manual pass, on pages served from 127.0.0.1.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, enginePage } from './harness.mjs';

let server, browser, page;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  ({ page } = await enginePage(browser));
  server.route('/blank', '<!doctype html><body></body>');
  await page.goto(server.url('/blank'));
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// Runs one manual pass over the markup and answers the result and the values.
async function manual(html, data, reset = false) {
  return page.evaluate(([h, d, r]) => {
    window.__vormilexAutofill__({}, 'none', '', location.hostname);
    document.body.innerHTML = h;
    const result = vxDiscoverAndFillFieldsManually(d, r);
    const values = {};
    document.querySelectorAll('input, textarea, select').forEach((e) => (values[e.id] = e.value));
    return { result, values };
  }, [html, data, reset]);
}

describe('vxClassifyInput', () => {
  const roles = [
    ['<input type="password" name="x">', '', 'password'],
    ['<input name="user_pass">', '', 'unknown'],
    ['<input name="pass">', '', 'password'],
    ['<input name="passport_no">', '', 'unknown'],
    ['<input name="passenger">', '', 'unknown'],
    ['<input id="login-pwd">', '', 'password'],
    ['<input type="email">', '', 'email'],
    ['<input name="corp">', '', 'customerid'],
    ['<input name="form-group-x">', '', 'customerid'],
    ['<textarea name="message"></textarea>', '', 'unknown'],
    ['<input name="login">', '', 'username'],
    ['<input name="hotel_name">', '', 'phone'],
    ['<input name="card number">', '', 'phone'],
    ['<input name="first_name">', '', 'firstname'],
    ['<input name="fam">', 'Family name', 'lastname'],
    ['<input name="full">', 'Your name', 'fullname'],
    ['<input name="username">', 'User name', 'username'],
    ['<input type="date" name="birth">', '', 'dob'],
    ['<input name="dob_day">', '', 'dob-date'],
    ['<input name="birthday">', '', 'dob'],
    ['<input name="birth_month">', 'Date of birth', 'dob-month'],
    ['<input autocomplete="bday" name="x">', '', 'dob'],
    ['<input name="birth_time">', 'Birth date time', 'unknown'],
    ['<input name="zip">', '', 'zipcode'],
    ['<input name="gender">', '', 'gender'],
    ['<input name="whatever">', '', 'unknown'],
  ];
  it('gives each field the role of the first row that holds', async () => {
    const got = await page.evaluate((cases) => cases.map(([html, label]) => {
      const d = document.createElement('div');
      d.innerHTML = html;
      return vxClassifyInput(d.firstChild, label.toLowerCase());
    }), roles);
    assert.deepEqual(got, roles.map(([, , r]) => r));
  });

  it('reads roles from labels and ancestors', async () => {
    const got = await page.evaluate(() => {
      document.body.innerHTML = `
        <label for="a">Last name</label><input id="a">
        <div class="password-wrap"><input id="b"></div>
        <div class="form-group"><input id="c"></div>
        <div><span>Mobile</span><div><input id="d"></div></div>`;
      return ['a', 'b', 'c', 'd'].map((id) => vxGetRoleFromParentElements(document.getElementById(id)));
    });
    assert.deepEqual(got, ['lastname', 'password', 'customerid', 'phone']);
  });
});

describe('vxCalculateMatchScore rows', () => {
  const scores = [
    ['username, e-mail value on an email field', 'username', 'email', '<input type="email" id="x">', 'a@b.co', 90],
    ['username, plain value on an email field', 'username', 'email', '<input type="email" id="x">', 'alice', 80],
    ['username, phone value on a tel field', 'username', 'phone', '<input type="tel" id="x">', '9876543210', 90],
    ['username on a username field', 'username', 'username', '<input id="u">', 'alice', 100 + 85 + 70],
    ['email key with a non-email value', 'email', 'email', '<input type="email" id="z">', 'nope', 100 + 90 - 50],
    ['email on a User ID field', 'email', 'username', '<input id="uid">', 'a@b.co', 0],
    ['password on a text field', 'password', 'unknown', '<input id="p">', 'pw', 0],
    ['name on a first-name field', 'name', 'firstname', '<input id="n">', 'Ann Lee', 0],
    ['phone on an unrelated field', 'phone', 'unknown', '<input id="q">', '123', 0],
    ['label equal to the key counts twice', 'corpid', 'unknown', '<input id="w">', 'C1', 90 + 75 + 40],
    ['company key with an at sign', 'companyname', 'company', '<input id="co">', 'x@y', 100 - 100 + 90 - 100 + 0],
  ];
  for (const [name, key, role, html, value, want] of scores) {
    it(name, async () => {
      const got = await page.evaluate(([k, r, h, v, n]) => {
        const d = document.createElement('div');
        d.innerHTML = h;
        const el = d.firstChild;
        const label = n === 'label equal to the key counts twice' ? 'corpid' : null;
        return vxCalculateMatchScore(k, r, { input: el, outerHTMLLabel: label, outerHTMLPlaceholder: null }, v);
      }, [key, role, html, value, name]);
      assert.equal(got, want);
    });
  }
});

describe('manual pass', () => {
  it('fills a one-step login from an e-mail username', async () => {
    const r = await manual(
      '<form><label for="id">Email or mobile</label><input id="id" type="text"><input id="pw" type="password"></form>',
      { username: 'ann@example.org', password: 'pw1' });
    assert.deepEqual(r.result, { filled: ['username', 'password'], unfilledKeys: [] });
    assert.deepEqual(r.values, { id: 'ann@example.org', pw: 'pw1' });
  });

  it('prefers the telephone field for a ten-digit username', async () => {
    const r = await manual('<form><input id="mail" type="email"><input id="tel" type="tel"></form>', { username: '9876543210' });
    assert.deepEqual(r.values, { mail: '', tel: '9876543210' });
  });

  it('keeps the first of two equal fields', async () => {
    const r = await manual('<form><input id="a" name="login"><input id="b" name="login"></form>', { username: 'u1' });
    assert.deepEqual(r.values, { a: 'u1', b: '' });
  });

  it('reports blank values nowhere and low scores as unfilled', async () => {
    const r = await manual('<form><input id="a" name="nothing"></form>', { username: '  ', corpid: 'C9' });
    assert.deepEqual(r.result, { filled: [], unfilledKeys: ['corpid'] });
  });

  it('neither fills nor reports a key whose field refuses it', async () => {
    const r = await manual('<form><input id="u" name="username" value="taken"><input id="p" type="password"></form>', { username: 'u1', password: 'p' });
    assert.deepEqual(r.result, { filled: ['password'], unfilledKeys: ['username'] });
  });

  it('finds the password field through an ancestor class', async () => {
    const r = await manual('<form><div class="password-box"><input id="p" type="password"></div></form>', { password: 'pw' });
    assert.deepEqual(r.values, { p: 'pw' });
  });

  it('does not put the password into a passport field', async () => {
    const r = await manual('<form><input id="pp" name="passport_pass"><input id="pn" name="passenger"></form>', { password: 'pw' });
    assert.deepEqual(r.values, { pp: '', pn: '' });
    assert.deepEqual(r.result.unfilledKeys, ['password']);
  });

  it('passes over a newsletter box for the login form that got the password', async () => {
    const r = await manual(
      `<form id="news"><label for="nl">Email</label><input id="nl" type="email" name="email"></form>
       <form id="login"><input id="user" name="login_id" placeholder="User"><input id="pw" type="password" name="password"></form>`,
      { email: 'ann@example.org', password: 'pw1' });
    assert.deepEqual(r.values, { nl: '', user: '', pw: 'pw1' });
    assert.deepEqual(r.result.filled, ['password']);
  });

  it('fills the username inside the form that holds the password', async () => {
    const r = await manual(
      `<form><input id="search" name="email" type="email" placeholder="Your e-mail for news"></form>
       <form><input id="u" type="email" name="email"><input id="p" type="password"></form>`,
      { username: 'ann@example.org', password: 'pw1' });
    assert.deepEqual(r.values, { search: '', u: 'ann@example.org', p: 'pw1' });
  });

  it('gives the stored password to the sign-in form, not to a sign-up form before it', async () => {
    const r = await manual(
      `<form><input id="re" type="email" name="email"><input id="rp" type="password" name="password" autocomplete="new-password"></form>
       <form><input id="lu" name="username"><input id="lp" type="password" name="password" autocomplete="current-password"></form>`,
      { username: 'ann@example.org', password: 'pw1' });
    assert.deepEqual(r.values, { re: '', rp: '', lu: 'ann@example.org', lp: 'pw1' });
  });

  it('skips search boxes and one-time-code boxes', async () => {
    const r = await manual('<input id="s" name="q"><input id="o" placeholder="Enter OTP"><input id="u" name="username">', { username: 'u1' });
    assert.deepEqual(r.values, { s: '', o: '', u: 'u1' });
  });

  // One data key fills one field: the day drop-down wins the tie by order.
  it('writes the day of a date of birth into a day drop-down', async () => {
    const months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun'].map((m) => `<option>${m}</option>`).join('');
    const days = [...Array(31).keys()].map((i) => `<option>${String(i + 1).padStart(2, '0')}</option>`).join('');
    const r = await manual(
      `<fieldset><legend>Date of birth</legend>
        <select id="d" name="dob_date"><option>Day</option>${days}</select>
        <select id="m" name="dob_month"><option>Month</option>${months}</select>
        <select id="y" name="dob_year"><option>Year</option><option>1989</option><option>1990</option></select></fieldset>`,
      { dob: '1990-05-17' });
    assert.deepEqual(r.values, { d: '17', m: 'Month', y: 'Year' });
  });

  it('writes a date of birth in the field\'s format', async () => {
    const r = await manual('<input id="b" name="dob" placeholder="mm/dd/yyyy">', { dob: '17/05/1990' });
    assert.deepEqual(r.values, { b: '05/17/1990' });
  });

  it('parses full names', async () => {
    const got = await page.evaluate(() => [vxParseFullName('  Ann  Mary Lee '), vxParseFullName('Ann'), vxParseFullName(''), vxParseFullName(3)]);
    assert.deepEqual(got, [{ firstName: 'Ann', lastName: 'Mary Lee' }, { firstName: 'Ann', lastName: '' }, { firstName: '', lastName: '' }, { firstName: '', lastName: '' }]);
  });
});
