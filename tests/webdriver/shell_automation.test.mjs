// Drives the shell's automation mode: WebKitWebDriver starts the test program
// with "--automation"; the test switches to each of its windows and calls a
// command from the page, then checks an event comes back.
//   node shell_automation.test.mjs --app <program> --driver <WebKitWebDriver>
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { arg, beginSession, sleep, startDriver, stopProcess, withTimeout } from './harness.mjs';

// Runs in the page: calls "echo" and reports the window's label and answer.
const callEcho = `
  const done = arguments[arguments.length - 1];
  const b = window.__vormilex__;
  if (!b) { done({bridge: false, href: location.href}); return; }
  b.invoke('echo', {n: 1, s: 'a"b'}).then(
    (v) => done({bridge: true, label: b.label, answer: v}),
    (e) => done({bridge: true, label: b.label, error: e}));`;

const eventRoundTrip = `
  const done = arguments[arguments.length - 1];
  const b = window.__vormilex__;
  b.listen('pong-event', (e) => done(e.payload)).then(() => b.invoke('emitback', {event: 'pong-event'}));`;

// AES-256-CBC of "sealed" under key 00..1f and IV 00..0f (openssl enc -aes-256-cbc).
const KNOWN_CIPHER = 'a93339d387cca0b05aadc49321911508';
const webCryptoCheck = `
  const done = arguments[arguments.length - 1];
  const out = { protocol: location.protocol, secure: window.isSecureContext === true, subtle: !!(window.crypto && window.crypto.subtle) };
  if (!out.subtle) { done(out); return; }
  const s = window.crypto.subtle;
  const key = new Uint8Array(32).map((_, i) => i);
  const iv = new Uint8Array(16).map((_, i) => i);
  const hex = (b) => Array.from(new Uint8Array(b), (x) => x.toString(16).padStart(2, '0')).join('');
  (async () => {
    const k = await s.importKey('raw', key, { name: 'AES-CBC' }, false, ['encrypt', 'decrypt']);
    const c = await s.encrypt({ name: 'AES-CBC', iv }, k, new TextEncoder().encode('sealed'));
    const back = new TextDecoder().decode(await s.decrypt({ name: 'AES-CBC', iv }, k, c));
    done({ ...out, cipher: hex(c), back });
  })().catch((e) => done({ ...out, error: String(e) }));`;

async function main() {
  const app = arg('--app');
  const driverPath = arg('--driver');
  const output = [];
  // The program's temporary files (the tray icon's folder) go with the run.
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vx-shell-automation-'));
  const env = { ...process.env, TMPDIR: tmp };
  const { driverProc, url } = await startDriver(driverPath, { cwd: process.cwd(), env, output });
  let driver;
  try {
    const started = beginSession(url, app);
    // WebKitWebDriver waits forever for a program that died at start.
    await withTimeout(started.session, 30000, 'starting the session');
    driver = started.driver;
    await driver.manage().setTimeouts({ script: 10000 });

    // Our windows appear as handles once their views exist.
    let results = new Map();
    for (let attempt = 0; attempt < 50 && results.size < 4; attempt++) {
      results = new Map();
      for (const handle of await driver.getAllWindowHandles()) {
        await driver.switchTo().window(handle);
        const r = await driver.executeAsyncScript(callEcho);
        if (r.bridge && r.label && ['splashscreen', 'main', 'utilitybutton', 'utilitybuttonform'].includes(r.label)) {
          results.set(r.label, { handle, r });
        }
      }
      if (results.size < 4) await sleep(100);
    }
    assert.deepEqual([...results.keys()].sort(), ['main', 'splashscreen', 'utilitybutton', 'utilitybuttonform']);
    for (const [label, { r }] of results) {
      assert.deepEqual(r.answer, { label, args: { n: 1, s: 'a"b' } }, `echo from ${label}`);
    }

    await driver.switchTo().window(results.get('main').handle);
    assert.equal(await driver.executeAsyncScript(eventRoundTrip), 'pong');

    // Our scheme is a secure context in every window, so the pages have the
    // browser's own cipher: an AES-CBC round trip with a known answer.
    for (const [label, { handle }] of results) {
      await driver.switchTo().window(handle);
      const c = await driver.executeAsyncScript(webCryptoCheck);
      assert.deepEqual(c, { protocol: 'vormilex:', secure: true, subtle: true, cipher: KNOWN_CIPHER, back: 'sealed' }, `WebCrypto in ${label}`);
    }
    await driver.switchTo().window(results.get('main').handle);
    const title = await driver.findElement({ css: 'h1' }).getText();
    assert.equal(title, 'Main');
    console.log('webdriver: echo answered in', [...results.keys()].join(', '));
  } catch (e) {
    for (const l of output.slice(-80)) console.error(l);
    throw e;
  } finally {
    if (driver) {
      try { await withTimeout(driver.quit(), 10000, 'quitting'); } catch (e) { console.error(String(e)); }
    }
    await stopProcess(driverProc.pid, 2000);
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0), (e) => {
  console.error(e && e.stack ? e.stack : String(e));
  process.exit(1);
});
