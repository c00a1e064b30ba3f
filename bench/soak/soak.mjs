// Soak run of the real program: a steady mix of page commands (database
// requests, settings, desktop notifications, log records) at a fixed rate,
// with the program's PSS (the program and its WebKit processes) every minute
// and the growth from the fifth minute to the end.
//   node bench/soak/soak.mjs --app <vormilex-desktop> --driver <WebKitWebDriver>
//        [--minutes 10] [--rate 50]
// Needs a display (bench/soak/soak.sh starts one) and selenium-webdriver from
// tests/webdriver (npm ci --prefix tests/webdriver).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from '../common/free_port.mjs';
import { commOf, otherWebProcesses } from '../common/processes.mjs';
import { treePss } from '../common/tree_pss.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const tree = path.resolve(here, '..', '..');
const selenium = path.join(tree, 'tests', 'webdriver', 'node_modules', 'selenium-webdriver');
const { Capabilities, WebDriver } = await import(path.join(selenium, 'index.js'));
const { Executor, HttpClient } = await import(path.join(selenium, 'http', 'index.js'));

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  if (i < 0 || i + 1 >= process.argv.length) {
    if (fallback === undefined) throw new Error(`missing ${name}`);
    return fallback;
  }
  return process.argv[i + 1];
}

const app = fs.realpathSync(option('--app'));
const driverPath = option('--driver');
const minutes = Number(option('--minutes', '10'));
const rate = Number(option('--rate', '50'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function statFields(pid) {
  try {
    const s = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return s.slice(s.lastIndexOf(')') + 2).split(' ');
  } catch (e) { return null; }
}

// The process and everything below it.
function processTree(root) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const f = statFields(name);
    if (!f) continue;
    const parent = Number(f[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(name));
  }
  const out = [];
  const todo = [root];
  while (todo.length) {
    const p = todo.pop();
    out.push(p);
    for (const c of children.get(p) || []) todo.push(c);
  }
  return out;
}

// PSS and the private pages (USS) of one process, in kB. PSS divides each
// shared page (the WebKit libraries above all) among every process mapping
// it, so it steps up or down when other WebKit programs on the machine start
// or end; USS moves only with the process's own memory.
function memoryKb(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const get = (key) => Number((text.match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm')) || [0, 0])[1]);
    return { pss: get('Pss'), uss: get('Private_Clean') + get('Private_Dirty') };
  } catch (e) { return { pss: 0, uss: 0 }; }
}



function findProgram(driverPid) {
  for (const pid of processTree(driverPid)) {
    try { if (fs.realpathSync(`/proc/${pid}/exe`) === app) return pid; } catch (e) { /* gone */ }
  }
  return 0;
}

// In the page: commands at the given rate until stopped, counting answers
// and failures; a mix of the pages' everyday calls.
const startLoad = `
  const [rate, done] = arguments;
  const b = window.__vormilex__;
  const stats = window.__soak = {sent: 0, ok: 0, failed: 0, errors: {}};
  const calls = [
    ['handledatabaseoperations', {requestjson: JSON.stringify({purpose: 'readfirst', model: 'PlatformId', data: null})}],
    ['handledatabaseoperations', {requestjson: JSON.stringify({purpose: 'readfirst', model: 'Settings', data: null})}],
    ['getsettings', {}],
    ['senddesktopnotificationfrontrequest', {msg: 'soak notification'}],
    ['loggerfront', {options: {message: 'soak record', level: 'Info', object: {n: 1}, timestamp: null,
                               file: 'soak.js', lineno: 1, is_prod: true, is_console: true}}],
  ];
  let i = 0;
  window.__soakTimer = setInterval(() => {
    const [cmd, args] = calls[i++ % calls.length];
    stats.sent++;
    b.invoke(cmd, args).then(() => { stats.ok++; }, (e) => {
      stats.failed++;
      const k = cmd + ' ' + JSON.stringify(e).slice(0, 80);
      stats.errors[k] = (stats.errors[k] || 0) + 1;
    });
  }, 1000 / rate);
  done(true);`;

async function main() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vx-soak-'));
  const dirs = {};
  // TMPDIR too: what a killed program leaves there goes with the root.
  for (const d of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME', 'HOME', 'TMPDIR']) {
    dirs[d] = path.join(root, d.toLowerCase());
    fs.mkdirSync(dirs[d], { recursive: true });
  }
  const closed = await freePort();
  const inherited = Object.fromEntries(
    Object.entries(process.env).filter(([k]) => !k.startsWith('VORMILEX_')));
  const env = { ...inherited, ...dirs, VORMILEX_BACKEND_URL: `https://127.0.0.1:${closed}/` };
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const driverProc = spawn(driverPath, [`--port=${port}`, '--host=127.0.0.1'],
                           { cwd: dirs.HOME, env, stdio: 'ignore' });
  let driver;
  try {
    for (let i = 0; i < 50; i++) {
      try { if ((await fetch(`${url}/status`)).ok) break; } catch (e) { /* not yet */ }
      await sleep(100);
    }
    const caps = new Capabilities();
    caps.set('webkitgtk:browserOptions', { binary: app, args: ['--automation'] });
    driver = WebDriver.createSession(new Executor(new HttpClient(url)), caps);
    await driver.getSession();
    await driver.manage().setTimeouts({ script: 15000 });
    const pid = findProgram(driverProc.pid);
    if (!pid) throw new Error('program not found');
    // The splash page serves: the back end is out of reach, it stays.
    let found = false;
    for (let i = 0; i < 100 && !found; i++) {
      for (const handle of await driver.getAllWindowHandles()) {
        await driver.switchTo().window(handle);
        const label = await driver.executeScript(
          'return window.__vormilex__ && document.readyState === "complete" ? window.__vormilex__.label : null;');
        if (label === 'splashscreen') { found = true; break; }
      }
      if (!found) await sleep(100);
    }
    if (!found) throw new Error('the splash page did not show');
    await driver.executeAsyncScript(startLoad, rate);
    const samples = [];
    const t0 = Date.now();
    const ussSamples = [];
    const ownSamples = [];
    // PSS with other WebKit programs' sharers left out (root only): the figure
    // that neither steps up nor down when other WebKit programs come and go.
    console.log(`minute  PSS (MB)  USS (MB)  PSS, others left out (MB)  commands answered  failed  other web processes  by process (PSS MB)`);
    for (let m = 1; m <= minutes; m++) {
      await sleep(t0 + m * 60000 - Date.now());
      const tree = processTree(pid);
      const kb = tree.map((p) => memoryKb(p));
      const pss = kb.reduce((s, k) => s + k.pss, 0) / 1024;
      const uss = kb.reduce((s, k) => s + k.uss, 0) / 1024;
      const parts = tree.map((p, i) => `${commOf(p)} ${(kb[i].pss / 1024).toFixed(1)}`).join(', ');
      const stats = await driver.executeScript('return window.__soak;');
      const tp = treePss(tree);
      const own = tp ? tp.total_kb / 1024 : NaN;
      samples.push(pss);
      ussSamples.push(uss);
      ownSamples.push(own);
      console.log(`${String(m).padStart(6)}  ${pss.toFixed(1).padStart(8)}  ${uss.toFixed(1).padStart(8)}  ${own.toFixed(1).padStart(25)}  ${String(stats.ok).padStart(17)}  ${String(stats.failed).padStart(6)}  ${String(otherWebProcesses(tree)).padStart(19)}  ${parts}`);
      if ((m === 1 || m === minutes) && stats.failed) console.log(`failures: ${JSON.stringify(stats.errors)}`);
    }
    if (samples.length >= 5) {
      const from = samples[4];
      const growth = (samples[samples.length - 1] - from) / from * 100;
      console.log(`growth from minute 5 to the end: ${growth.toFixed(2)} % (target <= 5 %)`);
      const ussGrowth = (ussSamples[ussSamples.length - 1] - ussSamples[4]) / ussSamples[4] * 100;
      console.log(`USS growth from minute 5 to the end: ${ussGrowth.toFixed(2)} %`);
      if (!Number.isNaN(ownSamples[4])) {
        const ownGrowth = (ownSamples[ownSamples.length - 1] - ownSamples[4]) / ownSamples[4] * 100;
        console.log(`PSS (others left out) growth from minute 5 to the end: ${ownGrowth.toFixed(2)} % (target <= 5 %)`);
      }
    }
  } finally {
    try { if (driver) await driver.quit(); } catch (e) { /* gone */ }
    driverProc.kill('SIGTERM');
    fs.rmSync(root, { recursive: true, force: true });
  }
}

await main();
