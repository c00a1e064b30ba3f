// What the real-program WebDriver tests share: a free loopback port, waits,
// the demo back end (a test double), the program under WebKitWebDriver, and
// switching between its windows by label.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A command-line value: `--name value`, else `def`; without either, an error.
export function arg(name, def) {
  const i = process.argv.indexOf(name);
  if (i < 0) {
    if (def !== undefined) return def;
    throw new Error(`missing ${name}`);
  }
  return process.argv[i + 1];
}

// A private set of XDG folders and a home for one program run.
export function privateFolders(prefix) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const dirs = {
    XDG_DATA_HOME: path.join(root, 'data'), XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_CACHE_HOME: path.join(root, 'cache'), XDG_STATE_HOME: path.join(root, 'state'), HOME: path.join(root, 'home'),
  };
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true });
  return dirs;
}

// The environment of a program run: ours without VORMILEX_ settings, then
// the given ones.
export function programEnv(...parts) {
  const inherited = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('VORMILEX_')));
  // Site icons from a loopback address that answers nothing: no test reaches out.
  return Object.assign(inherited, { VORMILEX_FAVICON_URL: 'https://127.0.0.1:9/' }, ...parts, { ASAN_OPTIONS: 'detect_leaks=0' });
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

export async function waitFor(check, ms, what, tag = 'e2e') {
  console.log(`${tag}: waiting for ${what}`);
  const end = Date.now() + ms;
  for (;;) {
    let v;
    try {
      v = await check();
    } catch {
      v = null;
    }
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(150);
  }
}

export function keepOutput(stream, lines, prefix) {
  readline.createInterface({ input: stream }).on('line', (l) => lines.push(prefix + l));
}

// The loopback demo back end; its environment for the program and its
// control port.
export async function startDemoBackend(output) {
  const demo = spawn('python3', [path.join(repo, 'scripts', 'demo_backend.py')], { stdio: ['pipe', 'pipe', 'pipe'] });
  keepOutput(demo.stderr, output, '[demo] ');
  const line = await new Promise((resolve, reject) => {
    demo.once('exit', (c) => reject(new Error(`demo back end ended with ${c}`)));
    readline.createInterface({ input: demo.stdout }).once('line', resolve);
  });
  const env = Object.fromEntries(line.trim().split(' ').map((kv) => kv.split(/=(.*)/s).slice(0, 2)));
  const controlPort = Number(env.VX_DEMO_CONTROL_PORT);
  delete env.VX_DEMO_CONTROL_PORT;
  return { env, controlPort, stop: () => demo.stdin.end() };
}

export async function control(port, method, p, body) {
  const r = await fetch(`http://127.0.0.1:${port}${p}`, {
    method, headers: { 'content-type': 'application/json' }, body: body ? JSON.stringify(body) : undefined,
  });
  return r.json();
}

// The program in automation mode under a new driver session.
export async function startProgram({ app, driverPath, env, cwd, output }) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const proc = spawn(driverPath, [`--port=${port}`, '--host=127.0.0.1'], { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
  keepOutput(proc.stdout, output, '');
  keepOutput(proc.stderr, output, '');
  await waitFor(async () => (await fetch(`${url}/status`)).ok, 5000, 'WebKitWebDriver');
  const caps = new Capabilities();
  caps.set('webkitgtk:browserOptions', { binary: app, args: ['--automation'] });
  const driver = await WebDriver.createSession(new Executor(new HttpClient(url)), caps);
  await driver.manage().setTimeouts({ script: 15000, implicit: 0 });
  // The driver ends the program; one that hangs on the way is not waited for.
  const stop = async () => {
    await Promise.race([driver.quit().catch(() => {}), sleep(15000)]);
    proc.kill('SIGTERM');
  };
  return { driver, stop, driverPid: proc.pid };
}

// Switches to the window whose page names `label`; null while there is none.
export async function switchToLabel(driver, label) {
  for (const h of await driver.getAllWindowHandles()) {
    try {
      await driver.switchTo().window(h);
      const l = await driver.executeScript('return window.__vormilex__ ? window.__vormilex__.label : null');
      if (l === label) return h;
    } catch {
      // a window that went away meanwhile
    }
  }
  return null;
}

// A command called from the current window's page.
export function invokeIn(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const [c, a, done] = arguments;
     window.__vormilex__.invoke(c, a).then((v) => done({ ok: true, v }), (e) => done({ ok: false, e }));`,
    cmd,
    args,
  );
}
