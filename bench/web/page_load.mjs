// Main page load to interactive in the real program: navigation start to an
// enabled phone field ("phone-ready" mark), p50 of 10 loads, against the
// shell's stand-in page (shell_automation_app serves the stand-in pages:
// navigation start to DOMContentLoaded) in the same run. Goal: at most
// 300 ms more. Needs a display (xvfb-run) and the demo back end's packages.
//   node bench/web/page_load.mjs --app build/release/app/vormilex-desktop \
//     --standin build/release/tests/webdriver/shell_automation_app --driver /usr/bin/WebKitWebDriver
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { Capabilities, WebDriver } from '../../tests/webdriver/node_modules/selenium-webdriver/index.js';
import { Executor, HttpClient } from '../../tests/webdriver/node_modules/selenium-webdriver/http/index.js';
import { removeTempHome, tempHome } from '../../tests/webdriver/harness.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const arg = (n) => process.argv[process.argv.indexOf(n) + 1];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const LOADS = 10;

const freePort = () => new Promise((ok) => {
  const s = net.createServer().listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => ok(port)); });
});
async function until(f, ms) {
  const end = Date.now() + ms;
  for (;;) {
    try { const v = await f(); if (v) return v; } catch (e) { /* not yet */ }
    if (Date.now() > end) throw new Error('timed out');
    await sleep(100);
  }
}

async function session(binary, env) {
  const port = await freePort();
  const driverProc = spawn(arg('--driver'), [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: 'ignore' });
  await until(async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok, 5000);
  const caps = new Capabilities();
  caps.set('webkitgtk:browserOptions', { binary, args: ['--automation'] });
  const driver = await WebDriver.createSession(new Executor(new HttpClient(`http://127.0.0.1:${port}`)), caps);
  await until(async () => {
    for (const h of await driver.getAllWindowHandles()) {
      await driver.switchTo().window(h);
      if ((await driver.executeScript('return window.__vormilex__ && window.__vormilex__.label')) === 'main') return true;
    }
    return false;
  }, 60000);
  return { driver, stop: async () => { try { await driver.quit(); } catch (e) { /* gone */ } driverProc.kill('SIGTERM'); } };
}

async function measure(driver, script) {
  const times = [];
  for (let i = 0; i < LOADS; i++) {
    await driver.executeScript('location.reload()');
    await sleep(300);
    times.push(await until(() => driver.executeScript(script), 30000));
  }
  times.sort((a, b) => a - b);
  return times;
}

const { root, dirs } = tempHome('vx-page-load-');
const demo = spawn('python3', [path.join(repo, 'scripts', 'demo_backend.py')], { stdio: ['pipe', 'pipe', 'ignore'] });
const line = await new Promise((ok) => readline.createInterface({ input: demo.stdout }).once('line', ok));
const demoEnv = Object.fromEntries(line.trim().split(' ').map((kv) => kv.split(/=(.*)/s).slice(0, 2)));
delete demoEnv.VX_DEMO_CONTROL_PORT;
const env = { ...process.env, ...dirs, ...demoEnv, ASAN_OPTIONS: 'detect_leaks=0' };
try {
  const real = await session(fs.realpathSync(arg('--app')), env);
  const realTimes = await measure(real.driver, `
    if (document.readyState === 'loading') return null;
    const m = performance.getEntriesByName('phone-ready')[0];
    const f = document.getElementById('phone');
    return m && f && !f.disabled ? Math.round(m.startTime) : null;`);
  await real.stop();
  const standin = await session(fs.realpathSync(arg('--standin')), env);
  const standinTimes = await measure(standin.driver, `
    const n = performance.getEntriesByType('navigation')[0];
    return n && n.domContentLoadedEventEnd > 0 && document.querySelector('input') ? Math.round(n.domContentLoadedEventEnd) : null;`);
  await standin.stop();
  const p50 = (t) => t[Math.floor(t.length / 2)];
  const more = p50(realTimes) - p50(standinTimes);
  console.log(`main page: p50 ${p50(realTimes)} ms (${realTimes.join(', ')})`);
  console.log(`stand-in page: p50 ${p50(standinTimes)} ms (${standinTimes.join(', ')})`);
  console.log(`difference ${more} ms; goal at most 300 ms: ${more <= 300 ? 'met' : 'MISSED'}`);
  process.exitCode = more <= 300 ? 0 : 1;
} finally {
  demo.stdin.end();
  await removeTempHome(root);
}
