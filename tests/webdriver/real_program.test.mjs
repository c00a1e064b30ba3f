// Drives the real program through WebKitWebDriver with an unreachable back
// end: the splash screen, the two databases, page commands and "db-event", a
// refused shell command, and the hand-over of a second start.
//   node real_program.test.mjs --app <vormilex-desktop> --driver <WebKitWebDriver>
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
  const h1 = document.querySelector('h1, h4');
  return {label: b ? b.label : null, href: location.href, ready: document.readyState,
          heading: h1 ? h1.textContent : null, visibility: document.visibilityState};`;

// In the page: one command's answer or rejection.
const invokeScript = `
  const [cmd, args, done] = arguments;
  window.__vormilex__.invoke(cmd, args).then(
    (value) => done({ok: true, value}), (error) => done({ok: false, error}));`;

// In the page: listen for an event, then call the command; answers with the
// command's answer and the first event that follows.
const invokeAndAwaitEvent = `
  const [event, cmd, args, done] = arguments;
  const b = window.__vormilex__;
  let answer;
  let payload;
  const finish = () => { if (answer !== undefined && payload !== undefined) done({answer, payload}); };
  b.listen(event, (e) => { if (payload === undefined) { payload = e.payload; finish(); } })
    .then(() => b.invoke(cmd, args))
    .then((value) => { answer = {ok: true, value}; finish(); },
          (error) => { answer = {ok: false, error}; finish(); });`;

// In the page: start keeping every "single-instance" payload.
const keepHandOvers = `
  const done = arguments[arguments.length - 1];
  window.__handOvers = [];
  window.__vormilex__.listen('single-instance', (e) => window.__handOvers.push(e.payload))
    .then(() => done(true), (e) => done(String(e)));`;

async function main() {
  const app = fs.realpathSync(arg('--app'));
  const driverPath = arg('--driver');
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
  let second;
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

      // 2. Both databases in the data folder.
      const dataDir = path.join(dirs.XDG_DATA_HOME, 'kastorvin', 'vormilex', 'data');
      for (const name of ['VORMILEX_APP.db', 'VORMILEX_LOG.db']) {
        await guarded(waitFor(() => fs.existsSync(path.join(dataDir, name)), 10000, name),
                      11000, `creating ${name}`);
      }

      // 3. Page commands from the splash screen: their answers, and the
      // "db-event" that follows the database request.
      const call = (cmd, args) => guarded(driver.executeAsyncScript(invokeScript, cmd, args),
                                          16000, cmd);
      const memory = await call('getsystemmemory', {});
      assert.equal(memory.ok, true, JSON.stringify(memory));
      assert.match(memory.value, /^[0-9]+$/, 'used memory as decimal text');
      assert.ok(Number(memory.value) > 0);

      const logged = await call('loggerfront', {
        options: { message: 'splash page says hello', level: 'Info', object: { n: 1 },
                   timestamp: null, file: 'splashscreen.html', lineno: 7, is_prod: false,
                   is_console: false },
      });
      assert.deepEqual(logged, { ok: true, value: null });
      const badLog = await call('loggerfront', { options: 'not a record' });
      assert.equal(badLog.ok, false, 'a malformed record is an argument error');
      assert.match(JSON.stringify(badLog.error), /loggerfront/);

      // The start-up makes the installation's platform id before the exchange.
      // The splash page answers while the start-up still runs its waits, so
      // the row may come a moment after the page's first request.
      const request = JSON.stringify({ purpose: 'readfirst', model: 'PlatformId', data: null });
      let db;
      let reply;
      const readPlatformId = async () => {
        db = await guarded(driver.executeAsyncScript(
          invokeAndAwaitEvent, 'db-event', 'handledatabaseoperations', { requestjson: request }),
                           16000, 'handledatabaseoperations');
        reply = JSON.parse(db.payload);
        return reply.data !== null;
      };
      await guarded(waitFor(readPlatformId, 15000, 'the platform id'), 20000, 'the platform id row');
      assert.deepEqual(db.answer, { ok: true, value: null });
      assert.equal(reply.model, 'PlatformId');
      assert.equal(reply.purpose, 'readfirst');
      assert.equal(reply.result, 'ok', db.payload);
      assert.match(JSON.stringify(reply.data), /[A-Za-z0-9]{32}/, db.payload);
      const missing = await call('handledatabaseoperations', {});
      assert.equal(missing.ok, false, 'a missing "requestjson" is an argument error');

      // 4. Shell commands outside the splash screen's grants are refused;
      // a granted one answers.
      const version = await call('plugin:app|version', {});
      assert.equal(version.ok, true, JSON.stringify(version));
      assert.equal(typeof version.value, 'string');
      for (const [cmd, args] of [
        ['plugin:fs|read_text_file', { path: '/etc/passwd' }],
        ['plugin:window|set_always_on_top', { value: true }],
      ]) {
        const refused = await call(cmd, args);
        assert.deepEqual(refused, { ok: false, error: { InternalError: 'command not allowed for this window' } },
                         cmd);
      }
      // Granted, but only inside their scopes: the update host, the download folder.
      const elsewhere = 'https://127.0.0.1:1/elsewhere';
      assert.deepEqual(await call('plugin:opener|open_url', { url: elsewhere }),
                       { ok: false, error: `address not allowed: ${elsewhere}` });
      assert.deepEqual(await call('plugin:opener|open_path', { path: '/etc/passwd' }),
                       { ok: false, error: 'path not allowed: /etc/passwd' });

      // 5. The splash screen stays while the back end is out of reach: the
      // exchange fails and is tried again, and no other window appears.
      await guarded(waitFor(() => output.filter((l) => l.includes('keyechange_result Error')).length >= 2,
                            20000, 'a second key-exchange attempt'), 21000, 'the retried exchange');
      assert.ok(output.some((l) => l.includes('Failed to send request: ')),
                'the failed exchange names the send failure');
      const labels = [];
      for (const handle of await driver.getAllWindowHandles()) {
        await driver.switchTo().window(handle);
        labels.push((await driver.executeScript(describePage)).label);
      }
      assert.ok(!labels.includes('main') && !labels.includes('utilitybutton'), labels.join(','));
      await driver.switchTo().window(splash.handle);
      assert.equal((await driver.executeScript(describePage)).visibility, 'visible');
      console.log('webdriver: splash kept while the back end is unreachable');

      // 6. A second start hands its argv and cwd to the running instance and ends.
      assert.equal(await guarded(driver.executeAsyncScript(keepHandOvers), 16000, 'listening'), true);
      const secondCwd = path.join(root, 'second start');
      fs.mkdirSync(secondCwd);
      const secondOut = [];
      second = spawn(app, ['--open', 'vault item', 'ü'], { cwd: secondCwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
      keepOutput(second.stdout, secondOut, '[second] ');
      keepOutput(second.stderr, secondOut, '[second] ');
      const exitCode = await guarded(new Promise((resolve) => second.once('exit', (code, sig) => resolve(sig || code))),
                                     20000, 'the second start ending');
      second = null;
      output.push(...secondOut);
      assert.equal(exitCode, 0, 'the second start ends with the first one\'s status');
      const handOvers = await guarded(waitFor(
        () => driver.executeScript('return window.__handOvers;').then((h) => (h.length ? h : null)),
        10000, 'the "single-instance" event'), 11000, 'the hand-over');
      assert.equal(handOvers.length, 1);
      assert.equal(handOvers[0], JSON.stringify({ args: [app, '--open', 'vault item', 'ü'], cwd: secondCwd }),
                   'the payload lists "args" then "cwd", compact');
      assert.ok(alive(programPid), 'the first instance keeps running');
      console.log(`webdriver: real program checks passed in ${Date.now() - started} ms`);
    } finally {
      clearInterval(watcher);
    }
  } catch (e) {
    console.error('--- program and driver output (last lines) ---');
    for (const l of output.slice(-80)) console.error(l);
    throw e;
  } finally {
    if (second) await stopProcess(second.pid, 2000);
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
