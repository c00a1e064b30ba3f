// PSS of the program and its WebKit processes with the real pages (a vault
// of 100 password records, the utility button, the form window on the list)
// against a program built with the stand-in pages, after the same steps, in
// one run (alternating, --rounds each). Goal: real at most 1.25 x stand-in.
// Run by hand under a display and a session bus, e.g.
//   xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session --config-file=tests/session-bus.conf -- \
//     node bench/web/utility_pss.mjs --real <vormilex-desktop> --standin <vormilex-desktop built with
//     -DVX_PAGES_DIR=tests/fixtures/standin_pages> --driver /usr/bin/WebKitWebDriver [--rounds 2]
// Uses the WebDriver tests' packages (`npm ci` in tests/webdriver).
import fs from 'node:fs';
import { nodeDerivePass, nodeSeal } from '../../web/tests/support/node_seal.mjs';
import {
  arg, control, invoke as invokeIn, programEnv, sleep, startDemoBackend, startProgram, switchToLabel, tempHome,
  waitFor as waitUntil,
} from '../../tests/webdriver/harness.mjs';

const real = fs.realpathSync(arg('--real'));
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

function pssKb(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number((text.match(/^Pss:\s+(\d+) kB/m) || [0, 0])[1]);
  } catch {
    return 0;
  }
}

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
    return tree.reduce((sum, pid) => sum + pssKb(pid), 0) / 1024;
  } finally {
    if (run) await run.stop();
    demo.stdin.end();
    await sleep(1500);
    fs.rmSync(root, { recursive: true, force: true });
  }
}

const figures = { standin: [], real: [] };
for (let i = 0; i < rounds; i++) {
  figures.standin.push(await measure(standin, standinSteps));
  figures.real.push(await measure(real, realSteps));
  console.log(`round ${i + 1}: stand-in ${figures.standin.at(-1).toFixed(1)} MB, real ${figures.real.at(-1).toFixed(1)} MB`);
}
const mean = (v) => v.reduce((a, b) => a + b, 0) / v.length;
const ratio = mean(figures.real) / mean(figures.standin);
console.log(`PSS: real pages ${mean(figures.real).toFixed(1)} MB, stand-in pages ${mean(figures.standin).toFixed(1)} MB: ${ratio.toFixed(2)}x (goal at most 1.25x): ${ratio <= 1.25 ? 'met' : 'MISSED'}`);
process.exit(ratio <= 1.25 ? 0 : 1);
