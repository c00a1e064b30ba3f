// The real program and the fake browser extension: the extension finds the
// program's WebSocket server by scanning 9001 upward, gets its "client_id",
// registers, and its "currenttabinfo" reaches a page as "utilitybuttonevent".
//   node real_program_extension.test.mjs --app <vormilex-desktop> --driver <WebKitWebDriver>
//     --fake <tests/fakes/extension/fake_extension.py>
// Needs a display (xvfb-run); the program gets a session bus of its own.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import {
  arg, beginSession, describePage, findProgram, freePort, keepEvents, keepOutput, programEnv,
  startBus, startDriver, stopProcess, tempHome, waitFor, watchProgram, withTimeout,
} from './harness.mjs';

async function main() {
  const app = fs.realpathSync(arg('--app'));
  const driverPath = arg('--driver');
  const fakePath = arg('--fake');
  const started = Date.now();
  const { root, dirs } = tempHome('vx-real-program-');
  const output = [];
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
    const env = programEnv({
      ...dirs,
      DBUS_SESSION_BUS_ADDRESS: started_bus.address,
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
      assert.equal(await guarded(driver.executeAsyncScript(keepEvents, 'utilitybuttonevent', '__tabInfo'), 16000, 'listening'), true);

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
      watcher.stop();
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
