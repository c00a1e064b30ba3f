// Field filling: dates, months, options, and writes that page scripts accept,
// with the re-checks on a fake clock; no password outside a password field.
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

describe('dates', () => {
  const parses = [
    ['Oct 10, 2001', { year: '2001', month: '10', day: '10' }],
    ['october 10 2001', { year: '2001', month: '10', day: '10' }],
    ['2001-10-10', { year: '2001', month: '10', day: '10' }],
    ['  2001 . 1 .  2 ', { year: '2001', month: '01', day: '02' }],
    ['13/05/1990', { year: '1990', month: '05', day: '13' }],
    ['05/13/1990', { year: '1990', month: '05', day: '13' }],
    ['05/06/1990', { year: '1990', month: '05', day: '06' }],
    ['13/13/1990', { year: '1990', month: '13', day: '13' }],
    ['05/06/90', { year: '1990', month: '06', day: '05' }],
    ['05/06/30', { year: '2030', month: '06', day: '05' }],
    ['05/06/31', { year: '1931', month: '06', day: '05' }],
    ['Foo 10, 2001', null],
    ['not a date', null],
  ];
  it('parses every written form of the table', async () => {
    const got = await page.evaluate((cases) => cases.map(([t]) => vxParseDate(t)), parses);
    assert.deepEqual(got, parses.map(([, want]) => want));
  });

  const formats = [
    ['<input type="date">', 'YYYY-MM-DD'],
    ['<input pattern="DD.MM.YYYY">', 'DD.MM.YYYY'],
    ['<input pattern="D/M/YY">', null],
    ['<input placeholder="DD - MM - YYYY">', 'DD/MM/YYYY'],
    ['<input placeholder="mm/dd/yyyy">', 'MM/DD/YYYY'],
    ['<input placeholder="yyyy/mm/dd">', 'YYYY-MM-DD'],
    ['<input placeholder="dd-mm-yy">', 'DD/MM/YY'],
    ['<input data-date-format="dd/mm/yyyy">', 'DD/MM/YYYY'],
    ['<input class="js-datepicker">', 'MM/DD/YYYY'],
    ['<input>', null],
    ['<select></select>', null],
  ];
  it('detects the format a field expects', async () => {
    const got = await page.evaluate((cases) => cases.map(([html]) => {
      const d = document.createElement('div');
      d.innerHTML = html;
      return vxDetectDateFormat(d.firstChild);
    }), formats);
    assert.deepEqual(got, formats.map(([, f]) => f));
  });

  it('writes a date in the format', async () => {
    const got = await page.evaluate(() => [
      vxFormatDateToMatch('17/05/1990', 'YYYY-MM-DD'),
      vxFormatDateToMatch('1990-05-17', 'MM/DD/YY'),
      vxFormatDateToMatch('1990-05-17', null),
      vxFormatDateToMatch('1990-05-17', 'DD.MM.YYYY'),
      vxFormatDateToMatch('gibberish', 'DD/MM/YYYY'),
    ]);
    assert.deepEqual(got, ['1990-05-17', '05/17/90', '1990-05-17', '1990-05-17', 'gibberish']);
  });
});

describe('months and options', () => {
  const months = [
    ['full names', `<select>${['January', 'February', 'March', 'April', 'May'].map((m) => `<option>${m}</option>`).join('')}</select>`, '1', 'january'],
    ['short names', '<select><option value="">--</option><option>Jan</option><option>Feb</option><option>May</option></select>', '1', 'jan'],
    ['zero based', `<select>${[...Array(12).keys()].map((i) => `<option value="${i}">${i}</option>`).join('')}</select>`, '05', '4'],
    ['one based', `<select>${[...Array(12).keys()].map((i) => `<option value="${i + 1}">m${i + 1}</option>`).join('')}</select>`, '05', '5'],
    ['no options', '<select></select>', '5', '05'],
    ['not a select', '<input>', '5', '05'],
    ['not a month', '<select><option>Jan</option></select>', '13', '13'],
  ];
  for (const [name, html, month, want] of months) {
    it(`formats the month for ${name}`, async () => {
      const got = await page.evaluate(([h, m]) => {
        const d = document.createElement('div');
        d.innerHTML = h;
        return vxFormatMonthForField(m, d.firstChild);
      }, [html, month]);
      assert.equal(got, want);
    });
  }

  it('picks the first option that equals the value or holds it as a word', async () => {
    const got = await page.evaluate(() => {
      const pick = (html, value) => {
        const d = document.createElement('div');
        d.innerHTML = html;
        const s = d.firstChild;
        const events = [];
        s.addEventListener('change', () => events.push('change'));
        s.addEventListener('input', () => events.push('input'));
        const ok = vxSelectOption(s, value);
        return [ok, s.selectedIndex, events.join(',')];
      };
      return [
        pick('<select><option>--</option><option>New York City</option><option>York</option></select>', 'york'),
        pick('<select><option value="x">--</option><option value="IN">India</option></select>', 'in'),
        pick('<select><option>a</option></select>', ''),
        pick('<select><option>a</option></select>', 'zzz'),
      ];
    });
    assert.deepEqual(got, [[true, 1, 'change,input'], [true, 1, 'change,input'], [false, 0, ''], [false, 0, '']]);
  });

  const dobSelects = [
    ['<fieldset><legend>Date of birth</legend><select name="d_date"></select></fieldset>', 'dob-date'],
    ['<fieldset><legend>Birth</legend><select name="m"><option>Select month</option></select></fieldset>', 'dob'],
    ['<select name="dob_month"></select>', 'dob-month'],
    ['<select name="dob_year"></select>', 'dob-year'],
    ['<select name="dob"></select>', 'dob'],
    ['<select name="startdate"></select>', 'dob-date'],
    ['<select name="datetime"></select>', 'unknown'],
    ['<select name="expiry_month"></select>', 'dob-month'],
    ['<select name="country"></select>', 'unknown'],
  ];
  it('classifies date-of-birth drop-downs', async () => {
    const got = await page.evaluate((cases) => cases.map(([html]) => {
      const d = document.createElement('div');
      d.innerHTML = html;
      document.body.appendChild(d);
      const r = vxClassifySelectForDOB(d.querySelector('select'));
      d.remove();
      return r;
    }), dobSelects);
    assert.deepEqual(got, dobSelects.map(([, r]) => r));
  });
});

describe('vxFillField', () => {
  async function fill(html, value, key, setup = '') {
    return page.evaluate(([h, v, k, s]) => {
      window.__vormilexAutofill__({}, 'none', '', location.hostname);
      document.body.innerHTML = h;
      const el = document.querySelector('#f');
      const events = [];
      for (const t of ['focus', 'click', 'input', 'change', 'blur']) el.addEventListener(t, (e) => events.push(t + (e.inputType ? ':' + e.inputType : '')));
      if (s) new Function('el', s)(el);
      const ok = vxFillField({ input: el }, v, k);
      return { ok, value: el.value, events, outline: el.style.outline };
    }, [html, value, key, setup]);
  }

  it('writes through the prototype setter and fires the events in order', async () => {
    const r = await fill('<input id="f">', 'alice', 'username', "Object.defineProperty(el, 'value', { set() {}, get() { return 'page'; } });");
    assert.equal(r.ok, true);
    // The dispatched focus and blur, then the real ones of focus() and blur().
    assert.deepEqual(r.events, ['focus', 'focus', 'click', 'input:insertText', 'change', 'blur', 'blur']);
    assert.equal(r.outline, 'orange solid 3px');
  });

  const cases = [
    ['a text field that holds a value is kept', '<input id="f" value="mine">', 'alice', 'username', false, 'mine'],
    ['a password field is overwritten', '<input id="f" type="password" value="old">', 'pw1', 'password', true, 'pw1'],
    ['no password into a text field, even a masking one', '<input id="f" value="x">', 'pw1', 'password', false, 'x'],
    ['no password into an empty text field', '<input id="f">', 'pw1', 'Password', false, ''],
    ['no password into a textarea', '<textarea id="f"></textarea>', 'pw1', 'passwd', false, ''],
    ['a select takes its option', '<select id="f"><option>a</option><option>bee</option></select>', 'bee', 'x', true, 'bee'],
    ['a div is never written', '<div id="f"></div>', 'v', 'x', false, undefined],
  ];
  for (const [name, html, value, key, ok, after] of cases) {
    it(name, async () => {
      const r = await fill(html, value, key);
      assert.equal(r.ok, ok);
      assert.equal(r.value, after);
    });
  }

  it('writes nothing while the document is not on the credential host', async () => {
    const r = await page.evaluate(() => {
      window.__vormilexAutofill__({}, 'none', '', 'bank.example');
      document.body.innerHTML = '<input id="f">';
      return vxFillField({ input: document.querySelector('#f') }, 'alice', 'username');
    });
    assert.equal(r, false);
    assert.equal(await page.$eval('#f', (e) => e.value), '');
  });
});

describe('re-checks on a fake clock', () => {
  it('puts the value back after a page script empties the field at 200 ms', async () => {
    const { page: p, context } = await enginePage(browser, { clock: true });
    await p.goto(server.url('/blank'));
    await p.clock.pauseAt(new Date('2026-01-01T00:10:00Z'));
    await p.evaluate(() => {
      window.__vormilexAutofill__({}, 'none', '', location.hostname);
      document.body.innerHTML = '<input id="f" onfocus="return false;">';
      const el = document.querySelector('#f');
      window.seen = [];
      vxFillField({ input: el }, 'alice', 'username');
      window.seen.push(['after fill', el.value, el.getAttribute('onfocus')]);
      setTimeout(() => { el.value = ''; }, 200);
    });
    const at = async (ms) => {
      await p.clock.runFor(ms);
      return p.$eval('#f', (e) => [e.value, e.getAttribute('onfocus')]);
    };
    assert.deepEqual(await p.evaluate(() => window.seen[0]), ['after fill', 'alice', null]);
    assert.deepEqual(await at(100), ['alice', 'return false;']);
    assert.deepEqual(await at(150), ['', 'return false;']);
    assert.deepEqual(await at(100), ['alice', 'return false;']);
    await context.close();
  });
});
