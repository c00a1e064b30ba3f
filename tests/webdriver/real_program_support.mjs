// What the real-program WebDriver scripts share: arguments, waiting, the
// processes' output, the fake back end's control port, and a driver session
// on the program switched to its main window.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import readline from 'node:readline';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function arg(name, def) {
  const i = process.argv.indexOf(name);
  if (i < 0) {
    if (def !== undefined) return def;
    throw new Error(`missing ${name}`);
  }
  return process.argv[i + 1];
}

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

// Polls check() until it gives a true value; `label` prefixes the progress line.
export async function waitFor(label, check, ms, what) {
  console.log(`${label}: waiting for ${what}`);
  const end = Date.now() + ms;
  for (;;) {
    let v;
    try { v = await check(); } catch (e) { v = null; }
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(150);
  }
}

export function keepOutput(stream, lines, prefix) {
  readline.createInterface({ input: stream }).on('line', (l) => lines.push(prefix + l));
}

// The first line a child prints, or a failure when it ends first.
export function firstLine(child, what) {
  return new Promise((resolve, reject) => {
    child.once('exit', (c) => reject(new Error(`${what} ended with ${c}`)));
    readline.createInterface({ input: child.stdout }).once('line', resolve);
  });
}

// The fake back end's control port.
export async function control(port, method, p, body) {
  const r = await fetch(`http://127.0.0.1:${port}${p}`, {
    method, headers: { 'content-type': 'application/json' }, body: body ? JSON.stringify(body) : undefined,
  });
  return r.json();
}

// Starts WebKitWebDriver and the program in automation mode, and switches to
// the main window once the start-up has made it.
export async function startMainWindow({ label, app, driverPath, env, cwd, output, scriptTimeout }) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const driverProc = spawn(driverPath, [`--port=${port}`, '--host=127.0.0.1'], { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
  keepOutput(driverProc.stdout, output, '');
  keepOutput(driverProc.stderr, output, '');
  await waitFor(label, async () => (await fetch(`${url}/status`)).ok, 5000, 'WebKitWebDriver');
  const caps = new Capabilities();
  caps.set('webkitgtk:browserOptions', { binary: app, args: ['--automation'] });
  const driver = await WebDriver.createSession(new Executor(new HttpClient(url)), caps);
  await driver.manage().setTimeouts({ script: scriptTimeout ?? 20000 });
  const handle = await waitFor(label, async () => {
    for (const h of await driver.getAllWindowHandles()) {
      await driver.switchTo().window(h);
      if ((await driver.executeScript('return window.__vormilex__ ? window.__vormilex__.label : null')) === 'main') return h;
    }
    return null;
  }, 60000, 'the main window');
  await driver.switchTo().window(handle);
  return { driver, driverProc };
}

// A command through the page's bridge: { ok, v } or { ok: false, e }.
export function invoke(driver, cmd, args = {}) {
  return driver.executeAsyncScript(`
    const [c, a, done] = arguments;
    window.__vormilex__.invoke(c, a).then((v) => done({ ok: true, v }), (e) => done({ ok: false, e }));`, cmd, args);
}

// A PNG of the window into `folder`, given up after 8 s.
export async function shot(driver, folder, name) {
  const png = await Promise.race([driver.takeScreenshot().catch(() => null), sleep(8000).then(() => null)]);
  if (png) fs.writeFileSync(path.join(folder, `${name}.png`), Buffer.from(png, 'base64'));
  else console.log(`no screenshot for ${name}`);
}
