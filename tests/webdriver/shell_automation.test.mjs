// Drives the shell's automation mode: WebKitWebDriver starts the test program
// with "--automation"; the test switches to each of its windows and calls a
// command from the page, then checks an event comes back.
//   node shell_automation.test.mjs --app <program> --driver <WebKitWebDriver>
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import net from 'node:net';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';

function arg(name) {
  const i = process.argv.indexOf(name);
  if (i < 0 || i + 1 >= process.argv.length) throw new Error(`missing ${name}`);
  return process.argv[i + 1];
}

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

async function waitForDriver(url) {
  for (let i = 0; i < 100; i++) {
    try {
      const r = await fetch(`${url}/status`);
      if (r.ok) return;
    } catch (e) { /* not up yet */ }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('WebKitWebDriver did not start');
}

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

async function main() {
  const app = arg('--app');
  const driverPath = arg('--driver');
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const driverProc = spawn(driverPath, [`--port=${port}`], { stdio: ['ignore', 'inherit', 'inherit'] });
  let driver;
  try {
    await waitForDriver(url);
    const caps = new Capabilities();
    caps.set('webkitgtk:browserOptions', { binary: app, args: ['--automation'] });
    const executor = new Executor(new HttpClient(url));
    // WebKitWebDriver waits forever for a program that died at start.
    driver = await withTimeout(WebDriver.createSession(executor, caps), 30000, 'starting the session');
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
      if (results.size < 4) await new Promise((r) => setTimeout(r, 100));
    }
    assert.deepEqual([...results.keys()].sort(), ['main', 'splashscreen', 'utilitybutton', 'utilitybuttonform']);
    for (const [label, { r }] of results) {
      assert.deepEqual(r.answer, { label, args: { n: 1, s: 'a"b' } }, `echo from ${label}`);
    }

    await driver.switchTo().window(results.get('main').handle);
    assert.equal(await driver.executeAsyncScript(eventRoundTrip), 'pong');
    const title = await driver.findElement({ css: 'h1' }).getText();
    assert.equal(title, 'Main');
    console.log('webdriver: echo answered in', [...results.keys()].join(', '));
  } finally {
    if (driver) {
      try { await withTimeout(driver.quit(), 10000, 'quitting'); } catch (e) { console.error(String(e)); }
    }
    driverProc.kill('SIGTERM');
  }
}

main().then(() => process.exit(0), (e) => {
  console.error(e && e.stack ? e.stack : String(e));
  process.exit(1);
});
