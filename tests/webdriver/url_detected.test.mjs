// The detected address of a stored site, end to end in the real program: a
// phone login against the loopback demo back end mirrors the demo records,
// then the fake browser extension reports tab addresses.
//   - a stored host: the form window is built 310 px above the utility
//     button, every page hears the exact "urldetectedpass" "db-event", and
//     `getutilitybuttonwindowtoopen` answers "ListCredentials";
//   - an unknown host changes nothing;
//   - `requestcurrenttaburl`, `request_url_fetch_manual` and
//     `initiateautofill` send the extension clients their frames;
//   - no log output (console, the run's CSV file, the log database) holds a
//     credential, the pass, the token or a full page address.
//   node url_detected.test.mjs --app <vormilex-desktop> --driver <WebKitWebDriver>
//     --fake <tests/fakes/extension/fake_extension.py> [--shots <folder>]
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import * as harness from './harness.mjs';

const { arg, sleep, keepOutput: keep } = harness;
const output = [];
const waitFor = (check, ms, what) =>
  harness.waitFor(check, ms, what, { log: 'url detected', retryErrors: true, every: 150 });
const keepOutput = (stream, prefix) => keep(stream, output, prefix, Infinity);
const PAGE_ADDRESS = 'https://mail.example.com/inbox?folder=2#top';
const SECRET = 'Demo-Mail-2026!';

// A value as the program writes objects built in memory: keys in ascending order.
function sorted(v) {
  if (Array.isArray(v)) return v.map(sorted);
  if (v && typeof v === 'object') return Object.fromEntries(Object.keys(v).sort().map((k) => [k, sorted(v[k])]));
  return v;
}

// Every page keeps the payloads of the events it hears.
const keepEvents = `
  const done = arguments[arguments.length - 1];
  if (window.__heard) return done(true);
  window.__heard = [];
  Promise.all(['db-event', 'utilitybuttonevent'].map((name) =>
    window.__vormilex__.listen(name, (e) => window.__heard.push([name, e.payload]))))
    .then(() => done(true), (e) => done(String(e)));`;

async function main() {
  const app = fs.realpathSync(arg('--app'));
  const driverPath = arg('--driver');
  const fakePath = arg('--fake');
  const shots = arg('--shots', path.join(os.tmpdir(), 'vx-url-detected-shots'));
  fs.mkdirSync(shots, { recursive: true });
  const { root, dirs } = harness.tempHome('vx-url-detected-');
  const { demo, env: demoEnv, controlPort } = await harness.startDemoBackend(output);
  const env = harness.programEnv({ ...dirs, ...demoEnv, ASAN_OPTIONS: 'detect_leaks=0' });

  let driverProc;
  let driver;
  let fake;
  try {
    ({ driver, driverProc } = await harness.startProgram({
      driverPath, app, env, cwd: dirs.HOME, output, scriptTimeout: 20000 }));

    // The windows by label, and each page listening.
    const windows = async () => {
      const out = {};
      for (const h of await driver.getAllWindowHandles()) {
        await driver.switchTo().window(h);
        const label = await driver.executeScript('return window.__vormilex__ ? window.__vormilex__.label : null');
        if (label) out[label] = h;
      }
      return out;
    };
    const on = async (label) => {
      const w = await windows();
      assert.ok(w[label], `no window ${label}`);
      await driver.switchTo().window(w[label]);
    };
    const invoke = (cmd, a) => harness.invoke(driver, cmd, a);
    const heard = () => driver.executeScript('return window.__heard || [];');
    const exists = (css) => driver.executeScript('return document.querySelector(arguments[0]) !== null', css);
    const shot = (name) => harness.screenshot(driver, shots, name);

    await waitFor(async () => (await windows()).main, 60000, 'the main window');
    await on('main');
    await waitFor(async () => (await exists('#phone')) && !(await exists('[data-testid=white-cover]')), 30000, 'the login page');

    // Phone login (the demo back end approves after two polls); the vault
    // mirrors the records into the local table.
    await driver.findElement({ css: '#phone' }).sendKeys('9999999999');
    await driver.executeScript(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Login with mobile').click()`);
    await waitFor(() => exists('[data-testid=dashboard]'), 40000, 'the dashboard');
    await waitFor(async () => (await driver.executeScript('return document.querySelectorAll("[data-testid=card-name]").length')) === 3, 15000, 'the demo records');

    for (const label of ['main', 'utilitybutton']) {
      await on(label);
      assert.equal(await driver.executeAsyncScript(keepEvents), true, `listening in ${label}`);
    }
    await on('main');
    const search = JSON.stringify({ purpose: 'searchpass', model: 'Pass', data: { text: 'example' } });
    const rows = await waitFor(async () => {
      await invoke('handledatabaseoperations', { requestjson: search });
      await sleep(300);
      const all = await heard();
      const replies = all.filter(([n, p]) => n === 'db-event' && p.includes('"purpose":"searchpass"'));
      const last = replies.length ? JSON.parse(replies[replies.length - 1][1]) : null;
      return last && Array.isArray(last.data) && last.data.some((r) => r.url.includes('mail.example.com')) ? last.data : null;
    }, 20000, 'the stored rows');
    const stored = rows.filter((r) => new URL(r.url).hostname === 'mail.example.com');
    assert.equal(stored.length, 1, JSON.stringify(rows.map((r) => r.url)));

    // The extension: two clients on the program's server.
    const portLine = await waitFor(() => output.find((l) => /WebSocketServer selected port (\d+)/.test(l)), 20000, 'the server port');
    const serverPort = Number(/WebSocketServer selected port (\d+)/.exec(portLine)[1]);
    fake = spawn('/usr/bin/python3', [fakePath], { stdio: ['pipe', 'pipe', 'pipe'] });
    const fakeLines = [];
    readline.createInterface({ input: fake.stdout }).on('line', (l) => {
      try { fakeLines.push(JSON.parse(l)); } catch (e) { /* not ours */ }
    });
    keepOutput(fake.stderr, '[fake] ');
    await waitFor(() => fakeLines.find((l) => l.event === 'ready'), 10000, 'the fake extension');
    const ids = {};
    for (const name of ['ext', 'ext2']) {
      fake.stdin.write(JSON.stringify({ op: 'connect', name, first: serverPort, last: serverPort, open_timeout: 2 }) + '\n');
      const c = await waitFor(() => fakeLines.find((l) => l.name === name && ['connected', 'not_found', 'refused', 'failed'].includes(l.event)), 15000, `client ${name}`);
      assert.equal(c.event, 'connected', JSON.stringify(c));
      ids[name] = c.client_id;
    }
    const framesOf = (name) => fakeLines.filter((l) => l.event === 'frame' && l.name === name).map((l) => l.text);
    const send = (name, message) => fake.stdin.write(JSON.stringify({ op: 'send', name, text: JSON.stringify(message) }) + '\n');

    // 1. A stored host.
    send('ext', { type: 'urldetected', data: { clientid: ids.ext, tabid: '7', weburl: PAGE_ADDRESS } });
    const expected = JSON.stringify(sorted({
      data: { clientid: ids.ext, passes: stored, tabid: '7', weburl: PAGE_ADDRESS },
      model: 'Pass', purpose: 'urldetectedpass', result: 'ok',
    }));
    await waitFor(async () => (await windows()).utilitybuttonform, 15000, 'the form window');
    // Every page that was listening: our own windows (not the driver's own).
    const labels = Object.keys(await windows()).filter((l) => ['main', 'utilitybutton'].includes(l));
    assert.equal(labels.length, 2, 'the main window and the utility button');
    for (const label of labels) {
      await on(label);
      const got = await waitFor(async () => (await heard()).find(([n, p]) => n === 'db-event' && p.includes('"urldetectedpass"')), 10000, `the event in ${label}`);
      assert.equal(got[1], expected, `the "urldetectedpass" payload in ${label}`);
    }
    // The form window is built 310 px above the button (the native unit tests
    // check that placement); its page then sizes and centres it on the
    // screen and shows it. Compare the outer frames (physical pixels; Xvfb
    // has no window manager to move them).
    await on('utilitybutton');
    const button = await driver.manage().window().getRect();
    await on('utilitybuttonform');
    const form = await waitFor(async () => {
      const r = await driver.manage().window().getRect();
      return r.width > 0 && Math.abs(r.x + r.width / 2 - 640) <= 1 ? r : null;
    }, 10000, 'the form window centred');
    console.log(`url detected: button at (${button.x}, ${button.y}), form window at (${form.x}, ${form.y})`);
    assert.ok(Math.abs(form.y + form.height / 2 - 400) <= 1, 'the form window is centred on the screen');
    // The whole screen, with the button and the form window above it.
    spawnSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'x11grab', '-video_size', '1280x800', '-i', process.env.DISPLAY || ':0',
                         '-frames:v', '1', path.join(shots, 'url-detected-screen.png')], { timeout: 15000 });
    await on('main');
    assert.deepEqual(await invoke('getutilitybuttonwindowtoopen', {}), { ok: true, v: 'ListCredentials' });
    const state = await invoke('get_utility_state', {});
    assert.equal(state.ok, true, JSON.stringify(state));
    const details = (s) => (typeof s.v === 'string' ? JSON.parse(s.v) : s.v).urldetecteddetails;
    assert.equal(details(state).weburl, PAGE_ADDRESS);
    await shot('url-detected-main');

    // 2. An unknown host changes nothing.
    const before = (await heard()).length;
    const formsBefore = Object.keys(await windows()).length;
    send('ext', { type: 'urldetected', data: { clientid: ids.ext, tabid: '8', weburl: 'https://unknown.example.org/login?next=/x' } });
    await sleep(2500);
    await on('main');
    assert.equal((await heard()).length, before, 'no event for an unknown host');
    assert.equal(details(await invoke('get_utility_state', {})).weburl, PAGE_ADDRESS);
    assert.equal(Object.keys(await windows()).length, formsBefore);

    // 3. The requests to the extension.
    await on('main');
    const frameCount = { ext: framesOf('ext').length, ext2: framesOf('ext2').length };
    assert.deepEqual(await invoke('requestcurrenttaburl', {}), { ok: true, v: null });
    assert.deepEqual(await invoke('request_url_fetch_manual', {}), { ok: true, v: { result: 'ok' } });
    const info = JSON.stringify({ username: 'demo@example.com', password: SECRET });
    assert.deepEqual(await invoke('initiateautofill', { datfromfront: info, clientid: ids.ext }), { ok: true, v: null });
    await waitFor(() => framesOf('ext').length >= frameCount.ext + 3 && framesOf('ext2').length >= frameCount.ext2 + 2, 10000, 'the frames');
    await sleep(500);
    for (const name of ['ext', 'ext2']) {
      const own = JSON.stringify({ clientid: ids[name] });
      const want = [`{"data":${own},"type":"currenttabrequest"}`, `{"data":${own},"type":"urldetectedmanual"}`];
      if (name === 'ext') want.push(JSON.stringify({ data: { info }, type: 'initautofill' }));
      assert.deepEqual(framesOf(name).slice(frameCount[name]), want, `the frames of ${name}`);
    }

    // 4. The logs: console output, the run's CSV file and the log database.
    await sleep(1500);
    const dataDir = path.join(dirs.XDG_DATA_HOME, 'kastorvin', 'vormilex', 'data');
    const csvFiles = fs.readdirSync(dataDir).filter((f) => /^log_.*\.csv$/.test(f));
    assert.ok(csvFiles.length > 0, 'the run has a CSV log file');
    const csv = csvFiles.map((f) => fs.readFileSync(path.join(dataDir, f), 'utf8')).join('\n');
    const db = spawnSync('python3', ['-c', `import sqlite3,sys
c = sqlite3.connect(sys.argv[1])
for row in c.execute('SELECT * FROM logs'): print('|'.join(str(v) for v in row))`, path.join(dataDir, 'VORMILEX_LOG.db')], { encoding: 'utf8' });
    assert.equal(db.status, 0, db.stderr);
    // The log database holds the pages' records (the native ones go to the
    // console and the CSV file): it is searched all the same.
    assert.ok(db.stdout.includes('useDatabaseEvents'), 'the log database has the pages\' records');
    assert.ok(csv.includes('handle_url_detect called'), 'the CSV file has the hand-off records');
    const account = (await (await fetch(`http://127.0.0.1:${controlPort}/accounts`)).json()).accounts['919999999999'];
    const secrets = [SECRET, 'c0de#Host*Pass', 'N0t-A-Real-Bank', account.pass, account.token];
    const fullAddresses = ['/inbox', 'folder=2', 'next=/x', '/login?'];
    for (const [where, text] of [['console', output.join('\n')], ['CSV file', csv], ['log database', db.stdout]]) {
      for (const s of secrets) assert.ok(s && !text.includes(s), `a secret in the ${where}`);
      for (const a of fullAddresses) assert.ok(!text.includes(a), `a full page address (${a}) in the ${where}`);
    }
    assert.ok(csv.includes('https://mail.example.com'), 'the address is logged by its origin');
    console.log('url detected: ok');
  } finally {
    if (fake) { fake.stdin.end(); fake.kill('SIGTERM'); }
    await harness.endSession(driver, driverProc);
    demo.stdin.end();
    await sleep(500);
    await harness.removeTempHome(root);
  }
}

harness.runMain('url detected', 170, main, output, { exit: true });
