// PSS of the program and its WebKit processes with the real pages (a vault
// of 100 password records, the utility button, the form window on the list)
// against a program built with the stand-in pages, after the same steps, in
// one run (alternating, --rounds each). Goal: real at most 1.25 x stand-in.
// Beside the sum, the PSS of the web process of each window (main, utility
// button, form window), found by the CPU time a busy page spends in it.
// Several --real builds take turns with the stand-in, each against it.
// Run by hand under a display and a session bus, e.g.
//   xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session --config-file=tests/session-bus.conf -- \
//     node bench/web/utility_pss.mjs --real <vormilex-desktop> [--real <another build>] --standin <vormilex-desktop
//     built with -DVX_PAGES_DIR=tests/fixtures/standin_pages> --driver /usr/bin/WebKitWebDriver [--rounds 2]
// Uses the WebDriver tests' packages (`npm ci` in tests/webdriver).
import fs from 'node:fs';
import { nodeDerivePass, nodeSeal } from '../../web/tests/support/node_seal.mjs';
import {
  arg, control, invoke as invokeIn, programEnv, sleep, startDemoBackend, startProgram, switchToLabel, tempHome,
  waitFor as waitUntil,
} from '../../tests/webdriver/harness.mjs';

const args = process.argv.slice(2);
const reals = args.flatMap((a, i) => (a === '--real' && args[i + 1] ? [fs.realpathSync(args[i + 1])] : []));
if (reals.length === 0) throw new Error('give at least one --real');
const standin = fs.realpathSync(arg('--standin'));
const driverPath = arg('--driver', '/usr/bin/WebKitWebDriver');
const rounds = Number(arg('--rounds', '2'));
const PHONE = '919999999999';
const PASS = nodeDerivePass('1234', 'vormilexdemo');
const RECORDS = 100;

function processTree(root) {
  const parents = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone
    }
  }
  const tree = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, ppid] of parents) {
      if (tree.has(ppid) && !tree.has(pid)) {
        tree.add(pid);
        grew = true;
      }
    }
  }
  tree.delete(root); // the driver itself is not the program
  return [...tree];
}

// PSS, and the private pages alone (which other processes on the machine do
// not change), in kB.
function memoryKb(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number((text.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm')) || [0, 0])[1]);
    return { pss: field('Pss'), priv: field('Private_Clean') + field('Private_Dirty') };
  } catch {
    return { pss: 0, priv: 0 };
  }
}

// User plus system CPU ticks of a process.
function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(f[11]) + Number(f[12]);
  } catch {
    return 0;
  }
}

// The process that runs a window's page: the one that spends the CPU time
// of a busy loop in that page.
async function pageProcess(driver, label, pids) {
  if (!(await switchToLabel(driver, label))) return null;
  const before = new Map(pids.map((p) => [p, cpuTicks(p)]));
  await driver.executeScript('const end = Date.now() + 1500; while (Date.now() < end) {}');
  const gained = pids.map((p) => [p, cpuTicks(p) - before.get(p)]).sort((a, b) => b[1] - a[1]);
  return gained[0][1] >= 50 ? gained[0][0] : null; // 100 ticks a second: most of the loop
}

const WINDOWS = ['main', 'utilitybutton', 'utilitybuttonform'];

// 100 password records in the demo account: its three and 97 more.
async function fillVault(port) {
  const t = new Date().toISOString();
  for (let i = 0; i < RECORDS - 3; i++) {
    const name = `Bench Site ${i + 1}`;
    const rec = {
      version: 1, uid: `bench-${i}`, name, typeofmaindata: 'credentials', onlyble: false, createdate: t, updatedate: t,
      fields: { website: `https://site${i + 1}.example.com`, servicename: name, onlyble: false, additionalFields: { username: `user${i}`, password: `Pass-${i}-x!` }, additionalUrls: [] },
    };
    await control(port, 'POST', '/credential', { mobileno: PHONE, credentials: nodeSeal(JSON.stringify(rec), PASS) });
  }
}

const waitFor = (check, ms, what) => waitUntil(check, ms, what, { log: 'pss', retryErrors: true, every: 150 });
const byLabel = (driver, label) => waitFor(() => switchToLabel(driver, label), 60000, `the ${label} window`);
const exists = (driver, css) => driver.executeScript('return document.querySelector(arguments[0]) !== null', css);

// The real pages: phone login, the full vault drawn, the menu's list.
async function realSteps(driver) {
  await byLabel(driver, 'main');
  await waitFor(async () => (await exists(driver, '#phone')) && !(await exists(driver, '[data-testid=white-cover]')), 60000, 'the login page');
  await driver.findElement({ css: '#phone' }).sendKeys(PHONE.slice(2));
  await driver.executeScript(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Login with mobile').click()`);
  // The list draws the cards in view; it holds all the records.
  await waitFor(async () => Number(await driver.executeScript(`const l = document.querySelector('[data-testid=record-list]'); return l ? l.dataset.count : 0`)) >= RECORDS, 90000, 'the vault drawn');
  await byLabel(driver, 'utilitybutton');
  await sleep(800);
  await driver.executeScript(`
    const o = document.querySelector('[data-testid=orb]'); const r = o.getBoundingClientRect();
    const at = { bubbles: true, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, button: 0 };
    o.dispatchEvent(new PointerEvent('pointerdown', at)); o.dispatchEvent(new MouseEvent('click', at));`);
  await waitFor(() => exists(driver, '[data-entry=listCredentials]'), 5000, 'the menu');
  await driver.executeScript(`document.querySelector('[data-entry=listCredentials]').click()`);
  await byLabel(driver, 'utilitybuttonform');
  await waitFor(() => exists(driver, 'li[data-entry]'), 20000, 'the list');
}

// The stand-in pages: the same commands, sent from the pages' bridge.
async function standinSteps(driver) {
  await byLabel(driver, 'main');
  const started = await invokeIn(driver, 'initphoneauth', { mobileno: PHONE });
  if (!started.ok) throw new Error(`initphoneauth: ${JSON.stringify(started)}`);
  await waitFor(async () => {
    const r = await invokeIn(driver, 'checkphoneauth', { mobileno: PHONE, requestid: started.v.requestid });
    await sleep(2000);
    return r.ok && r.v.resultreceived && r.v.success;
  }, 30000, 'the approval');
  const got = await invokeIn(driver, 'getcredentials', { mobileno: PHONE });
  if (!got.ok || got.v.credentials.length < RECORDS) throw new Error('getcredentials');
  await byLabel(driver, 'utilitybutton');
  await invokeIn(driver, 'openutilitybuttonformwindow', { windowtoopen: 'ListCredentials' });
  await byLabel(driver, 'utilitybuttonform');
}

async function measure(program, steps) {
  const output = [];
  const { root, dirs } = tempHome('vx-pss-');
  const { demo, env: demoEnv, controlPort } = await startDemoBackend(output);
  let run;
  try {
    await fillVault(controlPort);
    run = await startProgram({ app: program, driverPath, env: programEnv({ ...dirs, ...demoEnv }), cwd: dirs.HOME, output });
    await steps(run.driver);
    await sleep(5000); // settle
    const tree = processTree(run.driverProc.pid);
    const memory = new Map(tree.map((pid) => [pid, memoryKb(pid)]));
    const pss = new Map([...memory].map(([pid, m]) => [pid, m.pss / 1024]));
    const total = [...pss.values()].reduce((a, b) => a + b, 0);
    const priv = [...memory.values()].reduce((a, m) => a + m.priv, 0) / 1024;
    // Read before the busy loops, which only spend time.
    const byWindow = {};
    for (const label of WINDOWS) {
      const pid = await pageProcess(run.driver, label, tree);
      byWindow[label] = pid === null ? null : { pid, mb: pss.get(pid), priv: memory.get(pid).priv / 1024 };
    }
    return { total, priv, byWindow };
  } finally {
    if (run) await run.stop();
    demo.stdin.end();
    await sleep(1500);
    fs.rmSync(root, { recursive: true, force: true });
  }
}

const name = (p) => p.split('/').slice(-3).join('/');
const figures = { standin: [], real: reals.map(() => []) };
const mb = (v) => (v === null || v === undefined ? '-' : v.toFixed(1));
// Windows that share a web process are named together.
const windows = (f) => {
  const groups = new Map();
  for (const l of WINDOWS) {
    const w = f.byWindow[l];
    const key = w ? w.pid : `none-${l}`;
    groups.set(key, { labels: [...(groups.get(key)?.labels ?? []), l], mb: w ? w.mb : null, priv: w ? w.priv : null });
  }
  return [...groups.values()].map((g) => `${g.labels.join('+')} ${mb(g.mb)} MB, private ${mb(g.priv)} MB`).join('; ');
};
for (let i = 0; i < rounds; i++) {
  figures.standin.push(await measure(standin, standinSteps));
  console.log(`round ${i + 1}: stand-in ${figures.standin.at(-1).total.toFixed(1)} MB, private ${figures.standin.at(-1).priv.toFixed(1)} MB (web processes: ${windows(figures.standin.at(-1))})`);
  for (const [k, real] of reals.entries()) {
    figures.real[k].push(await measure(real, realSteps));
    console.log(`round ${i + 1}: real ${name(real)} ${figures.real[k].at(-1).total.toFixed(1)} MB, private ${figures.real[k].at(-1).priv.toFixed(1)} MB (web processes: ${windows(figures.real[k].at(-1))})`);
  }
}
const mean = (v) => v.reduce((a, b) => a + b, 0) / v.length;
const meanOf = (runs, pick) => {
  const got = runs.map(pick).filter((v) => v !== null && v !== undefined);
  return got.length ? mean(got) : null;
};
const shared = (runs) => runs.every((r) => WINDOWS.every((l) => r.byWindow[l] && r.byWindow[l].pid === r.byWindow.main.pid));
const summary = (runs) => `${mean(runs.map((r) => r.total)).toFixed(1)} MB (private ${mean(runs.map((r) => r.priv)).toFixed(1)} MB); ` + (shared(runs)
  ? `the windows share one web process of ${mb(meanOf(runs, (r) => r.byWindow.main.mb))} MB (private ${mb(meanOf(runs, (r) => r.byWindow.main.priv))} MB)`
  : `web processes: ${WINDOWS.map((l) => `${l} ${mb(meanOf(runs, (r) => r.byWindow[l]?.mb))} MB (private ${mb(meanOf(runs, (r) => r.byWindow[l]?.priv))} MB)`).join(', ')}`);
console.log(`stand-in pages: ${summary(figures.standin)}`);
let missed = 0;
for (const [k, real] of reals.entries()) {
  const ratio = mean(figures.real[k].map((r) => r.total)) / mean(figures.standin.map((r) => r.total));
  if (ratio > 1.25) missed++;
  console.log(`real pages ${name(real)}: ${summary(figures.real[k])}; ${ratio.toFixed(2)}x the stand-in (goal at most 1.25x): ${ratio <= 1.25 ? 'met' : 'MISSED'}`);
}
process.exit(missed ? 1 : 0);
