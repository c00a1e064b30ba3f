// What the real-program WebDriver tests share: free ports, polling, kept
// output, and starting the program under WebKitWebDriver on its main window.
import { spawn } from 'node:child_process';
import net from 'node:net';
import readline from 'node:readline';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';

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

// Polls until check() gives a truthy value; a throwing check counts as not yet.
export async function waitFor(check, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    let v;
    try { v = await check(); } catch (e) { v = null; }
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(150);
  }
}

export function keepOutput(stream, lines, prefix = '') {
  readline.createInterface({ input: stream }).on('line', (l) => lines.push(prefix + l));
}

// A child that prints one line when it is ready; answers it and that line.
export async function startChild(cmd, args, lines, prefix) {
  const child = spawn(cmd, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  keepOutput(child.stderr, lines, prefix);
  const line = await new Promise((resolve, reject) => {
    child.once('exit', (c) => reject(new Error(`${cmd} ${args.join(' ')} ended with ${c}`)));
    readline.createInterface({ input: child.stdout }).once('line', resolve);
  });
  return { child, line };
}

// Starts `binary` under a new WebKitWebDriver and switches to its "main"
// window; answers the driver and the driver's process.
export async function startOnMainWindow({ driverPath, binary, env, cwd, lines, mainWindowMs = 60000 }) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const driverProc = spawn(driverPath, [`--port=${port}`, '--host=127.0.0.1'], { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
  keepOutput(driverProc.stdout, lines);
  keepOutput(driverProc.stderr, lines);
  await waitFor(async () => (await fetch(`${url}/status`)).ok, 5000, 'WebKitWebDriver');
  const caps = new Capabilities();
  caps.set('webkitgtk:browserOptions', { binary, args: ['--automation'] });
  const driver = await WebDriver.createSession(new Executor(new HttpClient(url)), caps);
  await driver.manage().setTimeouts({ script: 15000, implicit: 0 });
  const handle = await waitFor(async () => {
    for (const h of await driver.getAllWindowHandles()) {
      await driver.switchTo().window(h);
      if ((await driver.executeScript('return window.__vormilex__ ? window.__vormilex__.label : null')) === 'main') return h;
    }
    return null;
  }, mainWindowMs, 'the main window');
  await driver.switchTo().window(handle);
  return { driver, driverProc };
}
