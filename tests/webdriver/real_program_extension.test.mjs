// The real program and the fake browser extension: the extension finds the
// program's WebSocket server by scanning 9001 upward, gets its "client_id",
// registers, and its "currenttabinfo" reaches a page as "utilitybuttonevent".
//   node real_program_extension.test.mjs --app <vormilex-desktop> --driver <WebKitWebDriver>
//     --fake <tests/fakes/extension/fake_extension.py>
// Needs a display (xvfb-run); the program gets a session bus of its own.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';

function arg(name) {
  const i = process.argv.indexOf(name);
  if (i < 0 || i + 1 >= process.argv.length) throw new Error(`missing ${name}`);
  return process.argv[i + 1];
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

function withTimeout(promise, ms, what) {
  let timer;
  const t = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  return Promise.race([promise, t]).finally(() => clearTimeout(timer));
}

// Polls until check() gives a truthy value.
async function waitFor(check, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

async function waitForDriver(url) {
  await waitFor(async () => {
    try { return (await fetch(`${url}/status`)).ok; } catch (e) { return false; }
  }, 5000, 'WebKitWebDriver to listen');
}

// The last lines a child wrote, for the failure report.
function keepOutput(stream, lines, prefix) {
  readline.createInterface({ input: stream }).on('line', (l) => {
    lines.push(prefix + l);
    if (lines.length > 400) lines.shift();
  });
}

function procState(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  } catch (e) { return null; }
}

function alive(pid) {
  const s = procState(pid);
  return s !== null && s[0] !== 'Z' && s[0] !== 'X';
}

// The process started from `exe` below the driver (WebKitWebDriver does not
// tell us, and waits forever for a program that died at start).
function findProgram(driverPid, exe) {
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const s = procState(name);
    if (!s || Number(s[1]) !== driverPid) continue;
    try {
      if (fs.realpathSync(`/proc/${name}/exe`) === exe) return Number(name);
    } catch (e) { /* gone, or not ours */ }
    // A zombie has no exe link left: it is our program if it has our name.
    try {
      const comm = fs.readFileSync(`/proc/${name}/comm`, 'utf8').trim();
      if (s[0] === 'Z' && exe.endsWith(comm)) return Number(name);
    } catch (e) { /* gone */ }
  }
  return 0;
}

async function stopProcess(pid, ms) {
  if (!pid || !alive(pid)) return;
  try { process.kill(pid, 'SIGTERM'); } catch (e) { return; }
  const end = Date.now() + ms;
  while (alive(pid) && Date.now() < end) await sleep(50);
  if (alive(pid)) { try { process.kill(pid, 'SIGKILL'); } catch (e) { /* gone */ } }
}

// A session bus of the program's own: the hand-over goes through it, and no
// other test's instance can answer for ours.
async function startBus(dir, output) {
  const config = path.join(dir, 'session.conf');
  fs.writeFileSync(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${dir}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  const bus = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'],
                    { stdio: ['ignore', 'pipe', 'pipe'] });
  keepOutput(bus.stderr, output, '[bus] ');
  const address = await withTimeout(new Promise((resolve, reject) => {
    bus.once('error', reject);
    bus.once('exit', (code) => reject(new Error(`dbus-daemon ended with ${code}`)));
    readline.createInterface({ input: bus.stdout }).once('line', resolve);
  }), 5000, 'starting dbus-daemon');
  return { bus, address: address.trim() };
}

// In the page: the window's label, address, heading and visibility.
const describePage = `
  const b = window.__vormilex__;
  const h1 = document.querySelector('h4');
  return {label: b ? b.label : null, href: location.href, ready: document.readyState,
          heading: h1 ? h1.textContent : null, visibility: document.visibilityState};`;

// In the page: start keeping every "utilitybuttonevent" payload.
const keepTabInfo = `
  const done = arguments[arguments.length - 1];
  window.__tabInfo = [];
  window.__vormilex__.listen('utilitybuttonevent', (e) => window.__tabInfo.push(e.payload))
    .then(() => done(true), (e) => done(String(e)));`;

async function main() {
  const app = fs.realpathSync(arg('--app'));
  const driverPath = arg('--driver');
  const fakePath = arg('--fake');
  const started = Date.now();
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vx-real-program-'));
  const output = [];
  const dirs = {
    XDG_DATA_HOME: path.join(root, 'data'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_CACHE_HOME: path.join(root, 'cache'),
    XDG_STATE_HOME: path.join(root, 'state'),
    HOME: path.join(root, 'home'),
  };
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true });
  const busDir = fs.mkdtempSync(path.join(root, 'bus-'));

  let bus;
  let driverProc;
  let driver;
  let programPid = 0;
  let fake;
  try {
    const started_bus = await startBus(busDir, output);
    bus = started_bus.bus;
    // Nothing listens here: the key exchange cannot reach the back end.
    const closedPort = await freePort();
    // None of the caller's own settings reach the program.
    const inherited = Object.fromEntries(
      Object.entries(process.env).filter(([k]) => !k.startsWith('VORMILEX_')));
    const env = {
      ...inherited,
      ...dirs,
      DBUS_SESSION_BUS_ADDRESS: started_bus.address,
      VORMILEX_BACKEND_URL: `https://127.0.0.1:${closedPort}/`,
      VORMILEX_CONNECT_TIMEOUT_S: '2',
      VORMILEX_TIMEOUT_S: '5',
      VORMILEX_AUTOMATION_SINGLE_INSTANCE: '1',
      ASAN_OPTIONS: 'detect_leaks=0',
      UBSAN_OPTIONS: 'print_stacktrace=1:halt_on_error=1',
    };
    delete env.BUILDNUMBER;

    const port = await freePort();
    const url = `http://127.0.0.1:${port}`;
    // From the temporary folder: no ".env" of the tree applies.
    driverProc = spawn(driverPath, [`--port=${port}`, '--host=127.0.0.1'],
                       { cwd: dirs.HOME, env, stdio: ['ignore', 'pipe', 'pipe'] });
    keepOutput(driverProc.stdout, output, '');
    keepOutput(driverProc.stderr, output, '');
    await waitForDriver(url);

    const caps = new Capabilities();
    caps.set('webkitgtk:browserOptions', { binary: app, args: ['--automation'] });
    const executor = new Executor(new HttpClient(url));
    const created = WebDriver.createSession(executor, caps);
    const sessionPromise = created.getSession();
    // Awaited below; a driver stopped while it is pending must not end the
    // test before it has cleaned up.
    sessionPromise.catch(() => {});

    // Watch the program itself from its first moments.
    programPid = await waitFor(() => findProgram(driverProc.pid, app), 15000, 'the program to start');
    let died;
    const programDied = new Promise((_, reject) => { died = reject; });
    programDied.catch(() => {});
    const watcher = setInterval(() => {
      if (!alive(programPid)) died(new Error(`the program (pid ${programPid}) ended`));
    }, 100);
    const guarded = (p, ms, what) => withTimeout(Promise.race([p, programDied]), ms, what);
    try {
      await guarded(sessionPromise, 30000, 'starting the session');
      driver = created;
      await driver.manage().setTimeouts({ script: 15000 });

      // 1. The splash screen's page.
      const splash = await guarded(waitFor(async () => {
        for (const handle of await driver.getAllWindowHandles()) {
          await driver.switchTo().window(handle);
          const d = await driver.executeScript(describePage);
          if (d.label === 'splashscreen' && d.ready === 'complete') return { handle, d };
        }
        return null;
      }, 20000, 'the splash screen'), 25000, 'finding the splash screen');
      assert.match(splash.d.href, /splashscreen\.html$/);
      assert.equal(splash.d.heading, 'One tap access to all your accounts');
      assert.equal(splash.d.visibility, 'visible');
      console.log(`webdriver: splash screen shown at ${splash.d.href}`);

      // 2. The server's port, as the program logs it.
      const chosen = await guarded(waitFor(() => {
        for (const l of output) {
          const m = /WebSocketServer selected port (\d+)/.exec(l);
          if (m) return Number(m[1]);
        }
        return null;
      }, 20000, 'the server port record'), 21000, 'the port choice');
      console.log(`webdriver: extension server on port ${chosen}`);

      // 3. The splash page keeps every "utilitybuttonevent" payload.
      assert.equal(await guarded(driver.executeAsyncScript(keepTabInfo), 16000, 'listening'), true);

      // 4. The fake extension scans from 9001 and registers.
      fake = spawn('/usr/bin/python3', [fakePath], { stdio: ['pipe', 'pipe', 'pipe'] });
      const fakeLines = [];
      readline.createInterface({ input: fake.stdout }).on('line', (l) => {
        try { fakeLines.push(JSON.parse(l)); } catch (e) { /* not ours */ }
      });
      keepOutput(fake.stderr, output, '[fake] ');
      const fakeEvent = (pred, what) => guarded(waitFor(() => fakeLines.find(pred), 30000, what),
                                                31000, what);
      await fakeEvent((l) => l.event === 'ready', 'the fake extension');
      fake.stdin.write(JSON.stringify({ op: 'connect', name: 'ext', first: 9001, last: 9999,
                                        open_timeout: 1 }) + '\n');
      const connected = await fakeEvent((l) => l.name === 'ext' &&
        ['connected', 'not_found', 'refused', 'failed'].includes(l.event), 'the scan');
      assert.equal(connected.event, 'connected', JSON.stringify(connected));
      assert.equal(connected.port, chosen);
      assert.match(connected.client_id, /^[A-Za-z0-9]{6}$/);
      const id = connected.client_id;
      const idFrame = JSON.stringify({ data: { id }, type: 'client_id' });
      assert.equal(connected.first_frame, idFrame);
      const answer = await fakeEvent((l) => l.event === 'frame' && l.name === 'ext', 'the registration answer');
      assert.equal(answer.text, idFrame);

      // 5. A tab report reaches the page.
      const report = { type: 'currenttabinfo', data: { clientid: id, tabid: '12', weburl: 'https://shop.example/cart?x=1' } };
      fake.stdin.write(JSON.stringify({ op: 'send', name: 'ext', text: JSON.stringify(report) }) + '\n');
      const seen = await guarded(waitFor(
        () => driver.executeScript('return window.__tabInfo;').then((t) => (t.length ? t : null)),
        10000, 'the "utilitybuttonevent" event'), 11000, 'the tab report');
      assert.equal(seen[0], JSON.stringify({ data: { clientid: id, tabid: '12', weburl: 'https://shop.example/cart?x=1' },
                                            type: 'currenttabinfo' }));
      // The log names the page by its origin only.
      assert.ok(!output.some((l) => l.includes('cart?x=1')), 'a full page address reached the log');
      console.log(`webdriver: real program and extension checks passed in ${Date.now() - started} ms`);
    } finally {
      clearInterval(watcher);
    }
  } catch (e) {
    console.error('--- program and driver output (last lines) ---');
    for (const l of output.slice(-80)) console.error(l);
    throw e;
  } finally {
    if (fake) { fake.stdin.end(); await stopProcess(fake.pid, 2000); }
    if (driver) {
      try { await withTimeout(driver.quit(), 10000, 'quitting'); } catch (e) { console.error(String(e)); }
    }
    await stopProcess(programPid, 3000);
    if (driverProc) await stopProcess(driverProc.pid, 2000);
    if (bus) await stopProcess(bus.pid, 2000);
    fs.rmSync(root, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0), (e) => {
  console.error(e && e.stack ? e.stack : String(e));
  process.exit(1);
});
