// A large vault in the real program in WebKitGTK: from the back end's answer
// to the list request to the list holding every record with its first cards
// drawn, after a phone login on the demo back end. Each --app is measured
// --runs times per vault size, the programs taking turns run by run so they
// see the same machine state. Goals: p50 at most 150 ms for 1,000 records
// and 700 ms for 10,000. Beside it the page's own marks: records opened
// (fetch answered to lists set), mirror rows sealed, bulk add handed over.
// Run by hand under a display and a session bus, e.g.
//   xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session --config-file=tests/session-bus.conf -- \
//     node bench/web/vault_real.mjs --app <vormilex-desktop> [--app <another build>] \
//     [--records 1000,10000] [--runs 5] [--driver /usr/bin/WebKitWebDriver]
// Uses the WebDriver tests' packages (`npm ci` in tests/webdriver).
import fs from 'node:fs';
import { nodeDerivePass, nodeSeal } from '../../web/tests/support/node_seal.mjs';
import {
  control, programEnv, removeTempHome, sleep, startDemoBackend, startProgram, switchToLabel, tempHome,
  waitFor as waitUntil,
} from '../../tests/webdriver/harness.mjs';

const args = process.argv.slice(2);
const many = (name) => args.flatMap((a, i) => (a === name && args[i + 1] ? [args[i + 1]] : []));
const one = (name, def) => many(name)[0] ?? def;
const apps = many('--app').map((p) => fs.realpathSync(p));
if (apps.length === 0) throw new Error('give at least one --app');
const sizes = one('--records', '1000,10000').split(',').map(Number);
const runs = Number(one('--runs', '5'));
const driverPath = one('--driver', '/usr/bin/WebKitWebDriver');
const PHONE = '919999999999';
const PASS = nodeDerivePass('1234', 'vormilexdemo');
const DEMO_RECORDS = 3;
const GOALS = { 1000: 150, 10000: 700 };

// The demo account's three records and enough more to make `size`.
async function fillVault(port, size) {
  const t = new Date().toISOString();
  const texts = Array.from({ length: size - DEMO_RECORDS }, (_, i) => nodeSeal(JSON.stringify({
    version: 1, uid: `bench-${i}`, name: `Bench Site ${i + 1}`, typeofmaindata: 'credentials', onlyble: false, createdate: t, updatedate: t,
    fields: { website: `https://site${i + 1}.example.com`, servicename: `Bench Site ${i + 1}`, onlyble: false, additionalFields: { username: `user${i}`, password: `Pass-${i}-x!` }, additionalUrls: [] },
  }), PASS));
  for (let i = 0; i < texts.length; i += 2000) {
    await control(port, 'POST', '/credentials', { mobileno: PHONE, credentials: texts.slice(i, i + 2000) });
  }
}

const waitFor = (check, ms, what) => waitUntil(check, ms, what, { log: 'vault', retryErrors: true, every: 100 });
const exists = (driver, css) => driver.executeScript('return document.querySelector(arguments[0]) !== null', css);

// In the page, from before the login: the wall-clock time at which the list
// holds `size` records and draws a card.
const watch = (size) => `
  window.__vxListedAt = null;
  new MutationObserver((_, o) => {
    if (document.querySelector('[data-testid=record-list][data-count="${size}"] [data-testid=password-card]')) {
      window.__vxListedAt = performance.timeOrigin + performance.now();
      o.disconnect();
    }
  }).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-count'] });`;

async function measure(app, size) {
  const output = [];
  const { root, dirs } = tempHome('vx-vault-');
  const { demo, env: demoEnv, controlPort } = await startDemoBackend(output);
  let run;
  try {
    await fillVault(controlPort, size);
    run = await startProgram({ app, driverPath, env: programEnv({ ...dirs, ...demoEnv }), cwd: dirs.HOME, output });
    const { driver } = run;
    await waitFor(() => switchToLabel(driver, 'main'), 60000, 'the main window');
    await waitFor(async () => (await exists(driver, '#phone')) && !(await exists(driver, '[data-testid=white-cover]')), 60000, 'the login page');
    await driver.executeScript(watch(size));
    await driver.findElement({ css: '#phone' }).sendKeys(PHONE.slice(2));
    await driver.executeScript(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Login with mobile').click()`);
    const listedAt = await waitFor(() => driver.executeScript('return window.__vxListedAt'), 120000, 'the vault drawn');
    await waitFor(() => driver.executeScript(`return performance.getEntriesByName('vault-mirrored').length > 0`), 120000, 'the mirror');
    const marks = await driver.executeScript(`return Object.fromEntries(['vault-fetched', 'vault-listed', 'vault-rows', 'vault-mirrored'].map((n) => [n, performance.timeOrigin + performance.getEntriesByName(n)[0].startTime]))`);
    const fetch = (await control(controlPort, 'GET', '/requests')).filter((r) => r.endpoint === 'getcredentials').at(-1);
    const answered = fetch.answered * 1000;
    return {
      listed: listedAt - answered,
      native: marks['vault-fetched'] - answered,
      opened: marks['vault-listed'] - marks['vault-fetched'],
      rows: marks['vault-rows'] - marks['vault-listed'],
      mirrored: marks['vault-mirrored'] - answered,
    };
  } catch (e) {
    for (const l of output.slice(-40)) console.error(l);
    throw e;
  } finally {
    if (run) await run.stop();
    demo.stdin.end();
    await sleep(1000);
    await removeTempHome(root);
  }
}

const p50 = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const ms = (v) => Math.round(v);
let missed = false;
for (const size of sizes) {
  const figures = apps.map(() => []);
  for (let r = 0; r < runs; r++) {
    for (const [i, app] of apps.entries()) {
      const f = await measure(app, size);
      figures[i].push(f);
      console.log(`${size} records, ${app}, run ${r + 1}: listed ${ms(f.listed)} ms after the back end's answer (native side ${ms(f.native)} ms, records opened ${ms(f.opened)} ms); mirror rows sealed ${ms(f.rows)} ms, bulk add handed over ${ms(f.mirrored)} ms after the answer`);
    }
  }
  for (const [i, app] of apps.entries()) {
    const listed = figures[i].map((f) => ms(f.listed));
    const goal = GOALS[size];
    const met = goal === undefined || p50(listed) <= goal;
    if (i === apps.length - 1 && !met) missed = true;
    console.log(`${size} records, ${app}: listed p50 ${p50(listed)} ms (runs ${listed.join(', ')} ms); opened p50 ${ms(p50(figures[i].map((f) => f.opened)))} ms; rows sealed p50 ${ms(p50(figures[i].map((f) => f.rows)))} ms${goal === undefined ? '' : `; goal at most ${goal} ms: ${met ? 'met' : 'MISSED'}`}`);
  }
}
process.exit(missed ? 1 : 0);
