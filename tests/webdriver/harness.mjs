// What every WebDriver run of a real program shares: its command line, a
// private home and session bus, the loopback demo back end, WebKitWebDriver
// and its session, watching the program, the windows, screenshots, and the
// page scripts that call the bridge. Everything listens on 127.0.0.1 only.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';
import { axeSource, faults, RUN_AXE } from '../../web/tests/support/accessibility.mjs';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

// A command-line value; without a default, a missing one ends the run.
export function arg(name, def) {
  const i = process.argv.indexOf(name);
  if (i < 0 || i + 1 >= process.argv.length) {
    if (def !== undefined) return def;
    throw new Error(`missing ${name}`);
  }
  return process.argv[i + 1];
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

export function withTimeout(promise, ms, what) {
  let timer;
  const t = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  return Promise.race([promise, t]).finally(() => clearTimeout(timer));
}

// Polls until check() gives a truthy value. A check that throws fails the
// wait, unless `retryErrors` is set (a page that is still loading throws).
export async function waitFor(check, ms, what, { log, retryErrors = false, every = 100 } = {}) {
  if (log) console.log(`${log}: waiting for ${what}`);
  const end = Date.now() + ms;
  for (;;) {
    let v;
    try {
      v = await check();
    } catch (e) {
      if (!retryErrors) throw e;
      v = null;
    }
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

// The last lines a child wrote, for the failure report.
export function keepOutput(stream, lines, prefix = '', keep = 400) {
  readline.createInterface({ input: stream }).on('line', (l) => {
    lines.push(prefix + l);
    if (lines.length > keep) lines.shift();
  });
}

function procState(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  } catch (e) { return null; }
}

export function alive(pid) {
  const s = procState(pid);
  return s !== null && s[0] !== 'Z' && s[0] !== 'X';
}

// The process started from `exe` below the driver (WebKitWebDriver does not
// tell us, and waits forever for a program that died at start).
export function findProgram(driverPid, exe) {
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

export async function stopProcess(pid, ms) {
  if (!pid || !alive(pid)) return;
  try { process.kill(pid, 'SIGTERM'); } catch (e) { return; }
  const end = Date.now() + ms;
  while (alive(pid) && Date.now() < end) await sleep(50);
  if (alive(pid)) { try { process.kill(pid, 'SIGKILL'); } catch (e) { /* gone */ } }
}

// A temporary root with the XDG folders, HOME and TMPDIR a program gets: a
// program the run kills leaves its temporary files in the root, which goes.
export function tempHome(prefix) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const dirs = {
    XDG_DATA_HOME: path.join(root, 'data'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_CACHE_HOME: path.join(root, 'cache'),
    XDG_STATE_HOME: path.join(root, 'state'),
    HOME: path.join(root, 'home'),
    TMPDIR: path.join(root, 'tmp'),
  };
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true });
  return { root, dirs };
}

// Removes a temporary root once its programs have ended; a program still
// closing its files gets a moment, and a busy folder a few retries.
export async function removeTempHome(root) {
  await sleep(300);
  fs.rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
}

// The caller's environment without any of its own program settings.
export function programEnv(extra) {
  const inherited = Object.fromEntries(
    Object.entries(process.env).filter(([k]) => !k.startsWith('VORMILEX_')));
  const env = { ...inherited, ...extra };
  delete env.BUILDNUMBER;
  return env;
}

// A session bus of the program's own: the hand-over goes through it, and no
// other test's instance can answer for ours.
export async function startBus(dir, output) {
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

// The loopback demo back end (a test double): the settings that point the
// program at it (its favicons too, so that no request leaves 127.0.0.1), and
// its control port.
export async function startDemoBackend(output, keep = Infinity) {
  const { child: demo, line } = await startChild(
    'python3', [path.join(repo, 'scripts', 'demo_backend.py')], output, '[demo] ', keep);
  const env = Object.fromEntries(line.trim().split(' ').map((kv) => kv.split(/=(.*)/s).slice(0, 2)));
  const controlPort = Number(env.VX_DEMO_CONTROL_PORT);
  delete env.VX_DEMO_CONTROL_PORT;
  env.VORMILEX_FAVICON_URL = env.VORMILEX_BACKEND_URL.replace(/\/$/, '');
  return { demo, env, controlPort };
}

// A request to the demo back end's control port.
export async function control(port, method, p, body) {
  const r = await fetch(`http://127.0.0.1:${port}${p}`, {
    method, headers: { 'content-type': 'application/json' }, body: body ? JSON.stringify(body) : undefined,
  });
  return r.json();
}

// WebKitWebDriver on a free port, started from `cwd` (a temporary folder, so
// no ".env" of the tree applies). `keep` lines of its and the program's
// output stay in `output` (all of them for a run that searches the whole
// output).
export async function startDriver(driverPath, { cwd, env, output, keep }) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  // A process group of its own, so that stopDriver ends the programs it
  // started with it.
  const driverProc = spawn(driverPath, [`--port=${port}`, '--host=127.0.0.1'],
                           { cwd, env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  keepOutput(driverProc.stdout, output, '', keep);
  keepOutput(driverProc.stderr, output, '', keep);
  await waitFor(async () => {
    try { return (await fetch(`${url}/status`)).ok; } catch (e) { return false; }
  }, 5000, 'WebKitWebDriver to listen');
  return { driverProc, url };
}

// Ends the driver and every program it started (its process group) and
// waits until the group is gone: a program left running would hold the
// run's pipes open, and the next start would meet its single instance.
// A group that has not gone after `graceMs` is killed.
export async function stopDriver(driverProc, graceMs = 10000) {
  if (!driverProc || !driverProc.pid) return;
  const group = -driverProc.pid;
  const signal = (s) => { try { process.kill(group, s); return true; } catch (e) { return false; } };
  if (!signal('SIGTERM')) return;
  const gone = () => !signal(0);
  const deadline = Date.now() + graceMs;
  while (!gone() && Date.now() < deadline) await sleep(50);
  if (!gone()) {
    signal('SIGKILL');
    while (!gone()) await sleep(50);
  }
}

// Ends a session (without waiting on a driver that no longer answers), then
// the driver and its programs.
export async function endSession(driver, driverProc) {
  if (driver) await Promise.race([driver.quit().catch(() => {}), sleep(10000)]);
  await stopDriver(driverProc);
}

// A session that starts the program with "--automation". The session
// promise is awaited by the caller; one left pending when the driver is
// stopped must not end the run before it has cleaned up.
export function beginSession(url, app, args = []) {
  const caps = new Capabilities();
  caps.set('webkitgtk:browserOptions', { binary: app, args: ['--automation', ...args] });
  const driver = WebDriver.createSession(new Executor(new HttpClient(url)), caps);
  const session = driver.getSession();
  session.catch(() => {});
  return { driver, session };
}

// Watches the program from its first moments: `guarded` races a promise
// with its end and a time limit.
export function watchProgram(pid) {
  let died;
  const ended = new Promise((_, reject) => { died = reject; });
  ended.catch(() => {});
  const timer = setInterval(() => {
    if (!alive(pid)) died(new Error(`the program (pid ${pid}) ended`));
  }, 100);
  return {
    guarded: (p, ms, what) => withTimeout(Promise.race([p, ended]), ms, what),
    stop: () => clearInterval(timer),
  };
}

// Switches to the window whose page says it is `label`; null while there is
// none (a window that goes away meanwhile is passed over).
export async function switchToLabel(driver, label) {
  for (const h of await driver.getAllWindowHandles()) {
    try {
      await driver.switchTo().window(h);
      if ((await driver.executeScript(windowLabel)) === label) return h;
    } catch (e) {
      // gone meanwhile
    }
  }
  return null;
}

// Waits for that window and switches to it; gives its handle.
export function findWindow(driver, label, ms, options) {
  return waitFor(() => switchToLabel(driver, label), ms, `the ${label} window`, options);
}

// The current window as a PNG in `folder`; a hung screenshot is retried.
export async function screenshot(driver, folder, name, log) {
  if (log) console.log(`${log}: screenshot ${name}`);
  let png = null;
  for (let i = 0; i < 3 && !png; i++) {
    png = await Promise.race([driver.takeScreenshot().catch(() => null), sleep(8000).then(() => null)]);
  }
  if (png) fs.writeFileSync(path.join(folder, `${name}.png`), Buffer.from(png, 'base64'));
  else if (log) console.log(`${log}: no screenshot for ${name}`);
  return png !== null;
}

// Read when first needed: programs that import this harness for other runs
// need no axe-core.
let axeScript = null;

// axe-core's serious faults in the current window's page (its script is
// handed in through the driver), after the listed exceptions.
export async function accessibilityFaults(driver) {
  if (!(await driver.executeScript('return typeof window.axe === "object"'))) {
    axeScript ??= axeSource(import.meta.url);
    await driver.executeScript(`${axeScript}\n;if (!window.axe && typeof axe === 'object') window.axe = axe;`);
  }
  const json = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    (function () { ${RUN_AXE} })().then(done, (e) => done(JSON.stringify([{ kind: 'violation', id: 'axe-error', impact: 'critical', help: String(e), nodes: [{ target: 'document', html: '', why: '', keys: [] }] }])));`);
  return faults(JSON.parse(json));
}

// One screen of the real program as a person meets it: axe finds no serious
// fault in it, and it is saved as `name`. (The window keeps the size the
// program gives it: the driver's window sizing does not reach our windows.)
export async function checkScreen(driver, folder, name, { log } = {}) {
  const found = await accessibilityFaults(driver);
  await screenshot(driver, folder, name, log);
  if (found.length) throw new Error(`accessibility faults on the screen ${name}:\n  ${found.join('\n  ')}`);
}

// In the page: the window's label.
export const windowLabel = 'return window.__vormilex__ ? window.__vormilex__.label : null';

// In the page: the window's label, address, heading and visibility.
export const describePage = `
  const b = window.__vormilex__;
  const h1 = document.querySelector('h1, h4');
  return {label: b ? b.label : null, href: location.href, ready: document.readyState,
          heading: h1 ? h1.textContent : null, visibility: document.visibilityState};`;

// In the page: one command's answer or rejection.
export const invokeScript = `
  const [cmd, args, done] = arguments;
  window.__vormilex__.invoke(cmd, args).then(
    (value) => done({ok: true, value}), (error) => done({ok: false, error}));`;

// In the page: listen for an event, then call the command; answers with the
// command's answer and the first event that follows.
export const invokeAndAwaitEvent = `
  const [event, cmd, args, done] = arguments;
  const b = window.__vormilex__;
  let answer;
  let payload;
  const finish = () => { if (answer !== undefined && payload !== undefined) done({answer, payload}); };
  b.listen(event, (e) => { if (payload === undefined) { payload = e.payload; finish(); } })
    .then(() => b.invoke(cmd, args))
    .then((value) => { answer = {ok: true, value}; finish(); },
          (error) => { answer = {ok: false, error}; finish(); });`;

// In the page: start keeping every payload of an event in window[key].
export const keepEvents = `
  const [event, key, done] = arguments;
  window[key] = [];
  window.__vormilex__.listen(event, (e) => window[key].push(e.payload))
    .then(() => done(true), (e) => done(String(e)));`;

// The first line a child prints, or a failure when it ends first.
export function firstLine(child, what) {
  return new Promise((resolve, reject) => {
    child.once('exit', (c) => reject(new Error(`${what} ended with ${c}`)));
    readline.createInterface({ input: child.stdout }).once('line', resolve);
  });
}

// A child that prints one line when it is ready; answers it and that line.
export async function startChild(cmd, args, lines, prefix, keep = Infinity) {
  const child = spawn(cmd, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  keepOutput(child.stderr, lines, prefix, keep);
  const line = await firstLine(child, `${cmd} ${args.join(' ')}`);
  return { child, line };
}

// The program under a new WebKitWebDriver session (all its output kept);
// stop() ends the session, without waiting on a program that hangs on the
// way, and the driver.
export async function startProgram({ driverPath, app, env, cwd, output, scriptTimeout = 15000 }) {
  const { driverProc, url } = await startDriver(driverPath, { cwd, env, output, keep: Infinity });
  const started = beginSession(url, app);
  await started.session;
  const { driver } = started;
  await driver.manage().setTimeouts({ script: scriptTimeout, implicit: 0 });
  const stop = async () => {
    await endSession(driver, driverProc);
  };
  return { driver, driverProc, stop };
}

// The same, switched to the main window, which appears once the start-up
// has reached the back end.
export async function startOnMainWindow({ log, mainWindowMs = 60000, ...options }) {
  const { driver, driverProc } = await startProgram(options);
  const handle = await findWindow(driver, 'main', mainWindowMs, { log, retryErrors: true, every: 150 });
  await driver.switchTo().window(handle);
  return { driver, driverProc };
}

// A command through the page's bridge: { ok, v } or { ok: false, e }.
export function invoke(driver, cmd, args = {}) {
  return driver.executeAsyncScript(`
    const [c, a, done] = arguments;
    window.__vormilex__.invoke(c, a).then((v) => done({ ok: true, v }), (e) => done({ ok: false, e }));`, cmd, args);
}

// Runs `body` against the program started under WebKitWebDriver with a back
// end that nothing answers, on a session bus of its own, watched from its
// first moments, once its splash screen shows. `body` gets { root, dirs,
// env, output, driver, programPid, guarded, splash, cleanup(fn) }; what it
// hands to cleanup runs first when it ends. The last lines of output are
// printed when it fails; every process and folder goes at the end.
export async function onSplashScreen({ app, driverPath, prefix }, body) {
  const { root, dirs } = tempHome(prefix);
  const output = [];
  const cleanups = [];
  let bus;
  let driverProc;
  let driver;
  let programPid = 0;
  try {
    const started = await startBus(fs.mkdtempSync(path.join(root, 'bus-')), output);
    bus = started.bus;
    // Nothing listens here: the key exchange cannot reach the back end.
    const closedPort = await freePort();
    const env = programEnv({
      ...dirs,
      DBUS_SESSION_BUS_ADDRESS: started.address,
      VORMILEX_BACKEND_URL: `https://127.0.0.1:${closedPort}/`,
      VORMILEX_CONNECT_TIMEOUT_S: '2',
      VORMILEX_TIMEOUT_S: '5',
      VORMILEX_AUTOMATION_SINGLE_INSTANCE: '1',
      ASAN_OPTIONS: 'detect_leaks=0',
      UBSAN_OPTIONS: 'print_stacktrace=1:halt_on_error=1',
    });
    let url;
    ({ driverProc, url } = await startDriver(driverPath, { cwd: dirs.HOME, env, output }));
    const { driver: created, session } = beginSession(url, app);
    programPid = await waitFor(() => findProgram(driverProc.pid, app), 15000, 'the program to start');
    const watcher = watchProgram(programPid);
    const { guarded } = watcher;
    try {
      await guarded(session, 30000, 'starting the session');
      driver = created;
      await driver.manage().setTimeouts({ script: 15000 });
      const splash = await guarded(waitFor(async () => {
        for (const handle of await driver.getAllWindowHandles()) {
          await driver.switchTo().window(handle);
          const d = await driver.executeScript(describePage);
          if (d.label === 'splashscreen' && d.ready === 'complete') return { handle, d };
        }
        return null;
      }, 20000, 'the splash screen'), 25000, 'finding the splash screen');
      await body({
        root, dirs, env, output, driver, programPid, guarded, splash,
        cleanup: (fn) => cleanups.push(fn),
      });
    } finally {
      watcher.stop();
    }
  } catch (e) {
    console.error('--- program and driver output (last lines) ---');
    for (const l of output.slice(-80)) console.error(l);
    throw e;
  } finally {
    for (const fn of cleanups.reverse()) await fn();
    if (driver) {
      try { await withTimeout(driver.quit(), 10000, 'quitting'); } catch (e) { console.error(String(e)); }
    }
    await stopProcess(programPid, 3000);
    if (driverProc) await stopProcess(driverProc.pid, 2000);
    if (bus) await stopProcess(bus.pid, 2000);
    await removeTempHome(root);
  }
}

// Runs a script's `main` under a watchdog. A run with no end after `seconds`
// fails, and so does one that throws; both print the last lines of `output`.
// With `exit`, the process ends as soon as main does, though a child or a
// socket may still hold the event loop.
export function runMain(name, seconds, main, output, { keep = 60, exit = false } = {}) {
  const started = Date.now();
  const lastLines = () => output.slice(-keep).join('\n');
  const watchdog = setTimeout(() => {
    console.error(`${name}: no end after ${seconds} s; last output:\n${lastLines()}`);
    process.exit(1);
  }, seconds * 1000);
  watchdog.unref();
  main().then(() => {
    console.log(`${name}: done after ${Date.now() - started} ms`);
    if (exit) process.exit(0);
  }, (e) => {
    console.error(e && e.stack ? e.stack : e);
    console.error(`${name}: failed after ${Date.now() - started} ms; last output:\n${lastLines()}`);
    process.exitCode = 1;
    if (exit) process.exit(1);
  });
}
