// The entry, normalization, runs, the page watcher, saved state kept by the
// native stand-in, resumes across documents, and the host check.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, enginePage, NativeStandIn, chatBody, startFill, credentials, waitFor, sleep } from './harness.mjs';

let server, browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  server.route('/blank', '<!doctype html><body></body>');
  server.route('/login', `<form action="/password" method="get">
      <label for="u">Username</label><input id="u" name="username"><button id="next">Next</button></form>`);
  server.route('/password', '<form><label for="p">Password</label><input id="p" type="password" name="password"></form>');
  server.route('/onestep', '<form><input id="u" name="username"><input id="p" type="password" name="password"></form>');
  server.route('/samepage', `<form><input id="u" name="username"><div id="step2"></div><button type="button" id="next">Next</button></form>
    <script>document.getElementById('next').onclick = () => {
      document.getElementById('step2').innerHTML = '<input id="p" type="password" name="password">';
    };</script>`);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('vxNormalizeCredentialData', () => {
  const cases = [
    ['credentials', { additionalFields: { username: 'u', password: 'p', pin: ' ', n: 5, z: null, o: { x: 'y' }, l: ['a'] } }, { username: 'u', password: 'p', n: '5' }],
    ['credentials', { username: 'top-level is not read' }, {}],
    ['address', { name: 'A', line1: 'L1', line2: '  ', city: 'C', extra: 'x' }, { name: 'A', line1: 'L1', city: 'C' }],
    ['credit_cards', { cardholdername: 'A', cardnumber: '4111', cvv: '1', other: 'x' }, { cardholdername: 'A', cardnumber: '4111', cvv: '1' }],
    ['personal_information', { name: 'A', email: 'a@b.co', additionalFields: { email: 'second@b.co', dob: '1990-01-01' } }, { name: 'A', email: 'second@b.co', dob: '1990-01-01' }],
    ['other', { a: 'x', b: 2, nested: { c: 'y', a: 'z' } }, { a: 'z', b: '2', c: 'y' }],
  ];
  it('takes the keys of each pass type', async () => {
    const { page, context } = await enginePage(browser);
    await page.goto(server.url('/blank'));
    const got = await page.evaluate((cs) => cs.map(([t, f]) => vxNormalizeCredentialData(f, t)), cases);
    assert.deepEqual(got, cases.map(([, , w]) => w));
    assert.deepEqual(await page.evaluate(() => vxNormalizeCredentialData('text', 'credentials')), {});
    await context.close();
  });
});

async function open(path, { native = new NativeStandIn('127.0.0.1'), clock = false } = {}) {
  const { page, logs, context } = await enginePage(browser, { native, clock });
  await page.goto(server.url(path));
  return { page, logs, context, native };
}

describe('runs', () => {
  it('warns and does nothing without data', async () => {
    const { page, logs, native, context } = await open('/onestep');
    await startFill(page, { username: 'x' });
    await sleep(100);
    assert.ok(logs.includes('[VX Autofill] No data to fill after normalization'));
    assert.equal(native.states.size, 0);
    await context.close();
  });

  it('fills a one-step login and clears the saved state', async () => {
    const { page, logs, native, context } = await open('/onestep');
    await startFill(page, credentials({ username: 'ann', password: 'pw1' }), { key: 'native' });
    await waitFor(() => logs.some((l) => l.startsWith('[VX Autofill] Manual fill done')));
    assert.deepEqual(await page.$$eval('input', (e) => e.map((x) => x.value)), ['ann', 'pw1']);
    await waitFor(() => native.states.size === 0, 2000);
    assert.equal(native.states.size, 0);
    assert.equal(native.chatRequests.length, 0);
    assert.equal(await page.evaluate(() => sessionStorage.length), 0);
    await context.close();
  });

  it('fills a password shown after the username step on the same page', async () => {
    const { page, context } = await open('/samepage');
    await startFill(page, credentials({ username: 'ann', password: 'pw1' }));
    assert.equal(await waitFor(() => page.$eval('#u', (e) => e.value), 3000), 'ann');
    await sleep(300);
    await page.click('#next');
    const pw = await waitFor(() => page.$eval('#p', (e) => e.value), 3000);
    assert.equal(pw, 'pw1');
    await context.close();
  });

  it('resumes on the next document of the same origin within 7 s', async () => {
    const { page, logs, native, context } = await open('/login');
    await startFill(page, credentials({ username: 'ann', password: 'pw1' }));
    await waitFor(() => logs.some((l) => l.startsWith('[VX Autofill] Retry fill done')), 3000);
    const saved = native.states.get(server.origin);
    assert.deepEqual({ filled: saved.filled, unfilled: saved.unfilled }, { filled: ['username'], unfilled: ['password'] });
    assert.ok(!JSON.stringify(saved).includes('native'));
    await Promise.all([page.waitForNavigation(), page.click('#next')]);
    const loadedAt = Date.now();
    const pw = await waitFor(() => page.$eval('#p', (e) => e.value), 7000);
    assert.equal(pw, 'pw1');
    assert.ok(Date.now() - loadedAt < 7000);
    assert.ok(logs.some((l) => l.startsWith('[VX Autofill] Resume filled:')));
    await waitFor(() => native.states.size === 0, 1000);
    assert.equal(native.states.size, 0);
    await context.close();
  });

  it('fills nothing on another host, even when handed the state', async () => {
    // A native side that would hand the state to any origin: the engine still refuses.
    const native = new NativeStandIn('127.0.0.1');
    native.handle = ((orig) => async (origin, message) => orig.call(native, 'any', message))(native.handle);
    const { page, context } = await open('/login', { native });
    await startFill(page, credentials({ username: 'ann', password: 'pw1' }));
    await sleep(1200);
    await page.goto(`http://localhost:${server.port}/password`);
    await sleep(1500);
    assert.equal(await page.$eval('#p', (e) => e.value), '');
    await startFill(page, credentials({ username: 'ann', password: 'pw1' }));
    await sleep(300);
    assert.equal(await page.$eval('#p', (e) => e.value), '');
    await context.close();
  });

  it('skips a second entry call while the first waits for the service, keeping its saved state', async () => {
    const native = new NativeStandIn('127.0.0.1');
    native.replyWith({ body: chatBody('{"success":true,"data":{}}'), delayMs: 1500 });
    server.route('/assist', '<form><label for="vn">Mitgliedsnummer</label><input id="vn" name="memberno_x"></form>');
    const { page, logs, context } = await open('/assist', { native });
    await startFill(page, credentials({ memberno: 'M-1' }), { key: 'native' });
    await waitFor(() => native.chatRequests.length === 1, 3000);
    const before = JSON.stringify(native.states.get(server.origin));
    await startFill(page, credentials({ memberno: 'M-2', other: 'o' }), { key: 'native' });
    await sleep(100);
    assert.ok(logs.includes('[VX Autofill] Already in progress, skipping'));
    assert.equal(JSON.stringify(native.states.get(server.origin)), before);
    await context.close();
  });

  it('re-runs the whole fill in reset mode when a modal opens', async () => {
    server.route('/modal', `<form><input id="u" name="username"><input id="p" type="password" name="password"></form>
      <script>window.openModal = () => {
        const m = document.createElement('div');
        m.className = 'modal';
        m.innerHTML = '<input id="mu" name="username"><input id="mp" type="password" name="password">';
        document.body.appendChild(m);
      };</script>`);
    const { page, logs, context } = await open('/modal');
    await startFill(page, credentials({ username: 'ann', password: 'pw1' }));
    await sleep(400);
    await page.evaluate(() => window.openModal());
    const mu = await waitFor(() => page.$eval('#mu', (e) => e.value), 3000);
    assert.equal(mu, 'ann');
    assert.equal(await page.$eval('#mp', (e) => e.value), 'pw1');
    assert.ok(logs.includes('[VX Autofill] Modal detected, re-triggering fill in 600ms'));
    await context.close();
  });

  it('gives up on a page without fields after 200, 500, 1000 and 1500 ms', async () => {
    const { page, logs, context } = await open('/blank', { clock: true });
    await page.clock.pauseAt(new Date('2026-01-01T00:10:00Z'));
    await startFill(page, credentials({ username: 'ann' }));
    await waitFor(() => logs.some((l) => l.startsWith('[VX Autofill] Starting autofill')), 3000);
    const seen = [];
    for (const step of [199, 1, 499, 1, 999, 1, 1499, 1]) {
      await page.clock.runFor(step);
      await sleep(20);
      seen.push(logs.includes('[VX Autofill] No form fields found'));
    }
    assert.deepEqual(seen, [false, false, false, false, false, false, false, true]);
    await context.close();
  });

  it('retries unfilled keys at 1.5, 3 and 5 s', async () => {
    // The second field is shown by a style change, which the watcher does not see.
    server.route('/timed', `<form><input id="u" name="username">
      <label for="c" id="cl" style="display:none">Corp ID</label><input id="c" name="corpid" style="display:none"></form>`);
    const { page, logs, context } = await open('/timed', { clock: true });
    await page.clock.pauseAt(new Date('2026-01-01T00:10:00Z'));
    await startFill(page, credentials({ username: 'ann', corpid: 'C-9' }));
    const at = async (ms) => {
      await page.clock.runFor(ms);
      await sleep(50);
      return page.$eval('#c', (e) => e.value);
    };
    // Native round trips take real time: let each step schedule its timers.
    await waitFor(() => logs.some((l) => l.startsWith('[VX Autofill] Manual fill done')), 3000);
    await sleep(100);
    assert.equal(await at(800), '');
    await waitFor(() => logs.some((l) => l.startsWith('[VX Autofill] Retry fill done')), 3000);
    await sleep(100);
    await page.evaluate(() => {
      document.getElementById('c').style.display = '';
      document.getElementById('cl').style.display = '';
    });
    assert.equal(await at(1400), '', 'nothing before the first timed retry');
    assert.equal(await at(150), 'C-9');
    assert.ok(logs.some((l) => l.startsWith('[VX Autofill] Timed retry (1500ms) filled:')));
    await context.close();
  });
});
