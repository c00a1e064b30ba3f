// A person's way in and out of the real program, with and without a tray:
// on a desktop without a StatusNotifier host (stock GNOME) the user logs in
// and closes the main window, and the program ends in order (exit status 0,
// its last log record in the run's CSV file); started again, the stored
// login opens the vault; where a tray host is (the stand-in watcher and host
// of tests/fakes/status_notifier on the program's own session bus), closing
// hides the window, the tray menu shows it again, a middle click on the icon
// is heard and the menu's "Quit" ends the program in order. The host coming and going while the program runs
// changes what a close does. Against the loopback demo back end.
//   node tray_and_quit.test.mjs --app <vormilex-desktop> --driver <WebKitWebDriver>
//        --fake <fake_status_notifier.py> [--shots <folder>]
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import {
  alive, arg, beginSession, findProgram, keepOutput, programEnv, removeTempHome, runMain,
  screenshot, sleep, startBus, startDemoBackend, startDriver, stopProcess, switchToLabel,
  tempHome, waitFor as waitUntil, withTimeout,
} from './harness.mjs';

const output = [];
const LOG = 'tray and quit';
const waitFor = (check, ms, what) => waitUntil(check, ms, what, { log: LOG, retryErrors: true, every: 150 });
const QUIT_RECORD = 'main window closed without a tray host: the program quits';
const LAST_RECORD = 'Program ends: logs flushed, databases closed';

// The stand-in watcher and host: JSON lines both ways.
function startFake(script, env, args) {
  const child = spawn('/usr/bin/python3', [script, ...args], { env, stdio: ['pipe', 'pipe', 'pipe'] });
  keepOutput(child.stderr, output, '[tray] ');
  const lines = [];
  const waiters = [];
  readline.createInterface({ input: child.stdout }).on('line', (l) => {
    output.push(`[tray] ${l}`);
    let msg;
    try { msg = JSON.parse(l); } catch (e) { return; }
    lines.push(msg);
    for (const w of [...waiters]) if (w.want(msg)) { waiters.splice(waiters.indexOf(w), 1); w.resolve(msg); }
  });
  const next = (want, what) => withTimeout(new Promise((resolve) => {
    const seen = lines.find(want);
    if (seen) { lines.splice(lines.indexOf(seen), 1); resolve(seen); return; }
    waiters.push({ want: (m) => { if (!want(m)) return false; lines.splice(lines.indexOf(m), 1); return true; }, resolve });
  }), 15000, what);
  const command = async (msg) => {
    child.stdin.write(`${JSON.stringify(msg)}\n`);
    const answer = await next((m) => m.cmd === msg.cmd && (m.event === 'done' || m.event === 'error'), `the tray's ${msg.cmd}`);
    assert.equal(answer.event, 'done', JSON.stringify(answer));
  };
  return { child, next, command };
}

async function main() {
  const app = fs.realpathSync(arg('--app'));
  const driverPath = arg('--driver');
  const fakeScript = arg('--fake');
  const shots = arg('--shots', path.join(os.tmpdir(), 'vx-tray-quit-shots'));
  fs.mkdirSync(shots, { recursive: true });
  const { root, dirs } = tempHome('vx-tray-quit-');
  // The driver starts this in the program's place: it keeps the program's
  // exit status, which the driver does not tell.
  const statusFile = path.join(root, 'exit-status');
  const wrapper = path.join(root, 'vormilex-desktop');
  fs.writeFileSync(wrapper, `#!/bin/sh\n'${app}' "$@"\necho $? > '${statusFile}'\n`, { mode: 0o700 });
  const exitStatus = () => (fs.existsSync(statusFile) ? fs.readFileSync(statusFile, 'utf8').trim() : null);

  let bus;
  let demo;
  let demoEnv;
  let tray;
  let driverProc;
  let driver;
  let programPid = 0;
  let mainHandle;
  let buttonHandle;
  try {
    ({ demo, env: demoEnv } = await startDemoBackend(output, Infinity));
    const started = await startBus(fs.mkdtempSync(path.join(root, 'bus-')), output);
    bus = started.bus;
    const env = programEnv({ ...dirs, ...demoEnv, DBUS_SESSION_BUS_ADDRESS: started.address, ASAN_OPTIONS: 'detect_leaks=0' });
    // No watcher and no host: the desktop of a stock GNOME session.
    tray = startFake(fakeScript, env, ['--no-watcher', '--no-host']);
    await tray.next((m) => m.event === 'ready', 'the stand-in tray');

    const shot = (name) => screenshot(driver, shots, name, LOG);
    // The whole screen, as a person sees it (the driver cannot show what
    // is hidden, nor always a window shown again).
    const screen = (name) => {
      const r = spawnSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'x11grab', '-i', process.env.DISPLAY || ':0',
        '-frames:v', '1', path.join(shots, `${name}.png`)], { timeout: 15000 });
      if (r.status !== 0) console.log(`${LOG}: no screen capture for ${name}`);
    };
    const exists = (css) => driver.executeScript('return document.querySelector(arguments[0]) !== null', css);
    const csvFiles = () => {
      const found = [];
      const walk = (d) => {
        for (const e of fs.readdirSync(d, { withFileTypes: true })) {
          const p = path.join(d, e.name);
          if (e.isDirectory()) walk(p);
          else if (/^log_.*\.csv$/.test(e.name)) found.push(p);
        }
      };
      walk(dirs.XDG_DATA_HOME);
      return found.sort();
    };
    const start = async (what) => {
      if (fs.existsSync(statusFile)) fs.rmSync(statusFile);
      const before = new Set(csvFiles());
      let url;
      ({ driverProc, url } = await startDriver(driverPath, { cwd: dirs.HOME, env, output, keep: Infinity }));
      const session = beginSession(url, wrapper);
      const wrapperPid = await waitFor(() => findProgram(driverProc.pid, '/bin/dash') || findProgram(driverProc.pid, '/usr/bin/dash'), 15000, 'the wrapper');
      programPid = await waitFor(() => findProgram(wrapperPid, app), 15000, 'the program to start');
      await withTimeout(session.session, 30000, 'starting the session');
      driver = session.driver;
      await driver.manage().setTimeouts({ script: 20000, implicit: 0 });
      // The handles are taken while every window shows: a hidden window's
      // page may not answer the driver.
      mainHandle = await waitFor(() => switchToLabel(driver, 'main'), 60000, `the main window (${what})`);
      buttonHandle = await waitFor(() => switchToLabel(driver, 'utilitybutton'), 20000, `the utility button (${what})`);
      await driver.switchTo().window(mainHandle);
      await waitFor(() => driver.executeScript('return !document.querySelector("[data-testid=white-cover]") && !!document.querySelector("#phone,[data-testid=dashboard]")'), 30000, `the first page (${what})`);
      return before;
    };
    const stopDriver = async () => {
      if (driver) await Promise.race([driver.quit().catch(() => {}), sleep(10000)]);
      driver = null;
      if (driverProc) await stopProcess(driverProc.pid, 3000);
      driverProc = null;
    };
    // A page click: the driver's own click would wait for a frame of a
    // window that is no longer shown. The title bar binds its buttons 500 ms
    // after the page is ready.
    const closeMain = async () => {
      await driver.switchTo().window(mainHandle);
      await sleep(700);
      await driver.executeScript("document.getElementById('win-close').click()");
    };
    // An orderly end: status 0, and the run's CSV file ends with the quit's
    // last record.
    const endsInOrder = async (before, why) => {
      await waitFor(() => exitStatus() !== null, 30000, `the program to end (${why})`);
      assert.equal(exitStatus(), '0', `exit status (${why})`);
      assert.ok(!alive(programPid), 'the program is gone');
      const csv = csvFiles().filter((f) => !before.has(f));
      assert.equal(csv.length, 1, `one CSV file of the run: ${csv}`);
      const rows = fs.readFileSync(csv[0], 'utf8').trim().split('\n');
      assert.ok(rows[rows.length - 1].includes(LAST_RECORD), `the last record: ${rows[rows.length - 1]}`);
      return rows.join('\n');
    };
    // From the utility button window: whether the main window is shown.
    const mainShown = async () => {
      await driver.switchTo().window(buttonHandle);
      const r = await driver.executeAsyncScript(`
        const done = arguments[0];
        window.__vormilex__.invoke('plugin:window|is_visible', { label: 'main' }).then((v) => done({ ok: true, v }), (e) => done({ ok: false, e }));`);
      assert.equal(r.ok, true, JSON.stringify(r));
      return r.v;
    };

    // 1. No tray host: log in, close the window, the program ends in order.
    let before = await start('first start');
    await waitFor(() => exists('#phone'), 30000, 'the login page');
    await driver.findElement({ css: '#phone' }).sendKeys('9999999999');
    await driver.executeScript(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Login with mobile').click()`);
    await waitFor(() => exists('[data-testid=dashboard]'), 40000, 'the dashboard after the login');
    await shot('e2e-tray-01-logged-in-no-tray');
    await closeMain();
    let rows = await endsInOrder(before, 'closed without a tray host');
    assert.ok(rows.includes(QUIT_RECORD), 'the close says why the program ends');
    await stopDriver();

    // 2. Started again, the stored login opens the vault. A tray host is
    // there: closing hides the window, the tray shows it again. The host
    // leaves: the next close ends the program.
    await tray.command({ cmd: 'watcher', on: true });
    await tray.command({ cmd: 'host', on: true });
    before = await start('stored login, tray host');
    await waitFor(() => exists('[data-testid=dashboard]'), 30000, 'the vault from the stored login');
    assert.equal(await exists('#phone'), false, 'no login page');
    await shot('e2e-tray-02-stored-login');
    await tray.next((m) => m.event === 'item', 'the tray icon');
    await closeMain();
    await waitFor(async () => (await mainShown()) === false, 10000, 'the main window hidden');
    assert.ok(alive(programPid) && exitStatus() === null, 'the program still runs');
    screen('e2e-tray-03-closed-with-tray-screen');
    await tray.command({ cmd: 'menu', label: 'Show Main Window' });
    await waitFor(async () => (await mainShown()) === true, 10000, 'the main window shown from the tray');
    await sleep(1000);
    screen('e2e-tray-04-shown-from-tray-screen');
    const noHost = () => output.filter((l) => l.includes('No tray host on the session bus')).length;
    const absent = noHost();
    await tray.command({ cmd: 'host', on: false });
    await waitFor(() => noHost() > absent, 10000, 'the host gone');
    await closeMain();
    rows = await endsInOrder(before, 'closed after the host left');
    assert.ok(rows.includes(QUIT_RECORD));
    await stopDriver();

    // 3. No watcher at start; the watcher and its host come while the
    // program runs: closing hides, and the tray's "Quit" ends in order.
    await tray.command({ cmd: 'watcher', on: false });
    const shown = output.filter((l) => l.includes('A tray host is on the session bus')).length;
    before = await start('tray host later');
    await tray.command({ cmd: 'watcher', on: true });
    await tray.command({ cmd: 'host', on: true });
    await waitFor(() => output.filter((l) => l.includes('A tray host is on the session bus')).length > shown, 10000, 'the host seen');
    await tray.next((m) => m.event === 'item', 'the tray icon');
    await closeMain();
    await waitFor(async () => (await mainShown()) === false, 10000, 'the main window hidden');
    assert.ok(alive(programPid) && exitStatus() === null, 'the program still runs');
    // The one click on the icon a Linux tray reports.
    await tray.command({ cmd: 'middle' });
    await waitFor(() => output.some((l) => l.includes('main system tray received a middle click')), 10000, 'the middle click');
    await tray.command({ cmd: 'menu', label: 'Quit' });
    rows = await endsInOrder(before, "the tray's Quit");
    assert.ok(rows.includes('main  menu item quit clicked'));
    assert.ok(!rows.includes(QUIT_RECORD), 'a hidden window is no reason to quit');
    console.log(`${LOG}: ok, screenshots in ${shots}`);
  } finally {
    if (driver) await Promise.race([driver.quit().catch(() => {}), sleep(10000)]);
    await stopProcess(programPid, 3000);
    if (driverProc) await stopProcess(driverProc.pid, 2000);
    if (tray) { tray.child.stdin.end(); await stopProcess(tray.child.pid, 2000); }
    if (demo) demo.stdin.end();
    if (bus) await stopProcess(bus.pid, 2000);
    await removeTempHome(root);
  }
}

runMain(LOG, 280, main, output, { keep: 80, exit: true });
