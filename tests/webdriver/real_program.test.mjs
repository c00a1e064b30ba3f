// Drives the real program through WebKitWebDriver with an unreachable back
// end: the splash screen, the two databases, page commands and "db-event", a
// refused shell command, and the hand-over of a second start.
//   node real_program.test.mjs --app <vormilex-desktop> --driver <WebKitWebDriver>
// Needs a display (xvfb-run); the program gets a session bus of its own.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  alive, arg, describePage, invokeAndAwaitEvent, invokeScript, keepEvents, keepOutput,
  onSplashScreen, stopProcess, waitFor,
} from './harness.mjs';

async function main() {
  const app = fs.realpathSync(arg('--app'));
  const driverPath = arg('--driver');
  const started = Date.now();
  await onSplashScreen({ app, driverPath, prefix: 'vx-real-program-' }, async ({ root, dirs, env, output, driver, programPid, guarded, splash, cleanup }) => {
      let second;
      cleanup(async () => { if (second) await stopProcess(second.pid, 2000); });
      // 1. The splash screen's page.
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
      assert.equal(await guarded(driver.executeAsyncScript(keepEvents, 'single-instance', '__handOvers'),
                                 16000, 'listening'), true);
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
  });
}

main().then(() => process.exit(0), (e) => {
  console.error(e && e.stack ? e.stack : String(e));
  process.exit(1);
});
