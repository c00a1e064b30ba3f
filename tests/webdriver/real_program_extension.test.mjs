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
  arg, keepEvents, keepOutput, onSplashScreen, stopProcess, waitFor,
} from './harness.mjs';

async function main() {
  const app = fs.realpathSync(arg('--app'));
  const driverPath = arg('--driver');
  const fakePath = arg('--fake');
  const started = Date.now();
  await onSplashScreen({ app, driverPath, prefix: 'vx-real-program-' }, async ({ root, dirs, env, output, driver, programPid, guarded, splash, cleanup }) => {
      let fake;
      cleanup(async () => { if (fake) { fake.stdin.end(); await stopProcess(fake.pid, 2000); } });
      // 1. The splash screen's page.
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
  });
}

main().then(() => process.exit(0), (e) => {
  console.error(e && e.stack ? e.stack : String(e));
  process.exit(1);
});
