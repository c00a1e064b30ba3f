// Drives the real program's main window through WebKitWebDriver against the
// loopback demo back end (scripts/demo_backend.py, a test double): phone
// approval, the vault with the demo records, adding, editing and deleting a record,
// logout, the title bar's close (without a tray host it ends the program);
// every screen is saved as a PNG, and no log output may hold the pass, the
// token or a record's secret.
//   node main_window.test.mjs --app <vormilex-desktop> --driver <WebKitWebDriver> [--shots <folder>]
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  alive, arg, checkScreen, control, findProgram, invoke as bridgeInvoke, programEnv, screenshot, sleep, startDemoBackend,
  startOnMainWindow, tempHome, waitFor as waitUntil, runMain, removeTempHome, endSession,
} from './harness.mjs';
import { nodeDerivePass, nodeSeal } from '../../web/tests/support/node_seal.mjs';

const lastOutput = [];
const waitFor = (check, ms, what) => waitUntil(check, ms, what, { log: 'main window', retryErrors: true, every: 150 });

async function main() {
  const app = fs.realpathSync(arg('--app'));
  const driverPath = arg('--driver');
  const shots = arg('--shots', path.join(os.tmpdir(), 'vx-main-window-shots'));
  fs.mkdirSync(shots, { recursive: true });
  const { root, dirs } = tempHome('vx-main-window-');
  // The download folder, with a link that leads out of it.
  fs.mkdirSync(path.join(dirs.HOME, 'Downloads'));
  fs.symlinkSync('/etc/passwd', path.join(dirs.HOME, 'Downloads', 'leads-out.csv'));
  // A stand-in default browser for https links: GIO finds it through the
  // program's XDG folders; it writes each address it is handed to a file.
  const opened = path.join(root, 'browser-opened.txt');
  const browser = path.join(root, 'fake-browser');
  fs.writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o700 });
  fs.mkdirSync(path.join(dirs.XDG_DATA_HOME, 'applications'));
  fs.writeFileSync(path.join(dirs.XDG_DATA_HOME, 'applications', 'vx-fake-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=${browser} %u\nMimeType=x-scheme-handler/https;\n`);
  fs.writeFileSync(path.join(dirs.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=vx-fake-browser.desktop\n');
  const browserGot = () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8') : '');
  const output = lastOutput;

  const { demo, env: demoEnv, controlPort } = await startDemoBackend(output, Infinity);

  let driverProc;
  let driver;
  const shot = (name) => screenshot(driver, shots, name, 'main window');
  // A screen checked for accessibility, and saved.
  const screen = (name) => checkScreen(driver, shots, name, { log: 'main window' });
  try {
    const env = programEnv({ ...dirs, ...demoEnv, ASAN_OPTIONS: 'detect_leaks=0', SPDLOG_LEVEL: 'info' });
    // Starts the program under a new driver session and switches to its
    // main window, which appears once the start-up has reached the back end.
    const start = async () => {
      ({ driver, driverProc } = await startOnMainWindow({ driverPath, app, env, cwd: dirs.HOME, output, log: 'main window' }));
    };
    const restart = async () => {
      await endSession(driver, driverProc);
      await start();
    };
    await start();
    const $ = (css) => driver.findElement({ css });
    const exists = (css) => driver.executeScript('return document.querySelector(arguments[0]) !== null', css);
    const text = (css) => driver.executeScript(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)`, css);
    const clickText = async (label) => {
      const done = await driver.executeScript(`
        const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0] || x.getAttribute('aria-label') === arguments[0]);
        if (!b) return false; b.click(); return true;`, label);
      assert.ok(done, `button ${label}`);
    };
    await waitFor(async () => (await exists('#phone')) && !(await exists('[data-testid=white-cover]')), 30000, 'the login page');
    assert.equal(await driver.executeScript('return document.body.className'), 'os-win');
    await screen('e2e-01-login');

    // Phone approval (the demo back end approves after two polls).
    await $('#phone').sendKeys('9999999999');
    await clickText('Login with mobile');
    await waitFor(() => exists('[data-testid=approval-number]'), 10000, 'the approval step');
    await screen('e2e-02-approval');
    await waitFor(() => exists('[data-testid=dashboard]'), 30000, 'the dashboard');
    await waitFor(async () => (await text('[data-testid=card-name]')).length === 3, 15000, 'the demo records');
    assert.deepEqual(await text('[data-testid=card-name]'), ['Example Mail', 'Code Host', 'Bank (demo)']);
    await screen('e2e-03-dashboard');

    // An outside link of the side bar opens in the default browser; our page
    // stays where it was.
    await driver.findElement({ xpath: "//a[normalize-space()='Support']" }).click();
    await waitFor(() => browserGot().includes('https://support.vormilex.example/\n'), 15000, 'the stand-in browser');
    assert.equal(browserGot(), 'https://support.vormilex.example/\n');
    assert.match(await driver.executeScript('return location.href'), /^vormilex:\/\/localhost\//);
    assert.ok(await exists('[data-testid=dashboard]'));
    await shot('e2e-03b-after-outside-link');

    // Add a record; the back end receives it sealed.
    await clickText('Add Password');
    const fill = async (label, value) => {
      const el = await driver.findElement({ css: `[role=dialog] input[aria-label="${label}"]` });
      await el.sendKeys(value);
    };
    await fill('Service Name', 'Forum');
    await fill('Webpage sign in URL', 'forum.example.net');
    await fill('Username', 'e2e-user');
    await fill('Password', 'E2e-Secret-Pass!');
    await screen('e2e-04-add-form');
    await clickText('Save');
    await waitFor(async () => (await text('[data-testid=card-name]')).includes('Forum'), 20000, 'the added record');
    const accounts = await control(controlPort, 'GET', '/accounts');
    const acc = accounts.accounts['919999999999'];
    assert.equal(acc.credentials.length, 6);
    for (const c of acc.credentials) assert.match(c.credentials, /^U2FsdGVkX1/);
    await shot('e2e-05-added');
    // The local mirror holds the new row (sealed), found by a search.
    const searchMirror = (text) => driver.executeAsyncScript(`
      const [text, done] = arguments;
      const b = window.__vormilex__;
      let off = null;
      b.listen('db-event', (e) => {
        const r = JSON.parse(e.payload);
        if (r.purpose === 'searchpass' && r.model === 'Pass') { if (off) off(); done(r); }
      }).then((u) => { off = u; return b.invoke('handledatabaseoperations',
        { requestjson: JSON.stringify({ purpose: 'searchpass', model: 'Pass', data: { text } }) }); });`, text);
    const found = await searchMirror('Forum');
    assert.equal(found.result, 'ok', JSON.stringify(found));
    assert.deepEqual(found.data.map((r) => [r.name, r.url, r.passtype, r.passperiod]), [['Forum', 'https://forum.example.net', 'credential', 'permanent']]);
    assert.match(found.data[0].data, /^U2FsdGVkX1/);

    // After a restart the stored login opens the vault at once, with the record.
    await restart();
    await waitFor(async () => (await text('[data-testid=card-name]')).includes('Forum'), 30000, 'the record after a restart');
    assert.equal(await exists('[data-testid=login-page]'), false);

    // Edit it: the list shows the new name, the back end still holds one
    // sealed record for it, and the mirror row changes too.
    const card = (name) => driver.findElement({ xpath: `//div[@data-testid='password-card'][.//span[@data-testid='card-name' and text()='${name}']]` });
    await (await card('Forum')).findElement({ css: 'button[aria-label=Edit]' }).click();
    const nameField = await waitFor(() => driver.findElement({ css: '[role=dialog] input[aria-label="Service Name"]' }), 10000, 'the edit form');
    await nameField.sendKeys(' Two');
    await screen('e2e-05b-edit-form');
    await clickText('Update');
    await waitFor(async () => (await text('[data-testid=card-name]')).includes('Forum Two'), 20000, 'the edited record');
    assert.ok(!(await text('[data-testid=card-name]')).includes('Forum'), 'the old name is gone from the list');
    assert.equal((await control(controlPort, 'GET', '/accounts')).accounts['919999999999'].credentials.length, 6);
    await waitFor(async () => (await searchMirror('Forum Two')).data.length === 1, 10000, 'the edited mirror row');

    // Delete it again.
    // The driver's click leaves the pointer where the button was, under the
    // dialog it opens: the button's hint must not stay on over the dialog.
    await (await card('Forum Two')).findElement({ css: 'button[aria-label=View]' }).click();
    await waitFor(() => exists('[data-testid=view-servicename]'), 10000, 'the view dialog');
    const hints = () => driver.executeScript(`return [...document.querySelectorAll('[data-testid=record-list] [title], [data-testid=record-list] [data-testid=button-hint]')]
      .filter((e) => e.title || getComputedStyle(e).opacity !== '0').map((e) => e.title || e.textContent)`);
    assert.deepEqual(await hints(), [], 'no hint of a card button over the view dialog');
    await screen('e2e-05c-view');
    await clickText('Close dialog');
    await (await card('Forum Two')).findElement({ css: 'button[aria-label=Delete]' }).click();
    await waitFor(() => exists('[role=dialog]'), 10000, 'the delete confirmation');
    await screen('e2e-05d-delete-confirm');
    await clickText('Confirm');
    await waitFor(async () => !(await text('[data-testid=card-name]')).includes('Forum Two'), 20000, 'the deleted record');
    assert.equal((await control(controlPort, 'GET', '/accounts')).accounts['919999999999'].credentials.length, 5);
    await waitFor(async () => (await searchMirror('Forum')).data.length === 0, 10000, 'the mirror without the row');
    assert.equal((await searchMirror('a')).data.length, 3, 'the demo rows stay mirrored');

    // A large vault is read on helper threads: every record is listed, the
    // last one opens in its view, and the mirror holds its row.
    const LARGE = 2500;
    const demoPass = nodeDerivePass('1234', 'vormilexdemo');
    const t = new Date().toISOString();
    const sealed = Array.from({ length: LARGE }, (_, i) => nodeSeal(JSON.stringify({
      version: 1, uid: `large-${i}`, name: `Large Site ${i + 1}`, typeofmaindata: 'credentials', onlyble: false, createdate: t, updatedate: t,
      fields: { website: `https://large${i + 1}.example.com`, servicename: `Large Site ${i + 1}`, onlyble: false, additionalFields: { username: `large-user-${i + 1}`, password: `Pass-${i}-x!` }, additionalUrls: [] },
    }), demoPass));
    await control(controlPort, 'POST', '/credentials', { mobileno: '919999999999', credentials: sealed });
    await driver.executeScript(`document.querySelector('button[title="Refresh credentials"]').click()`);
    await waitFor(() => exists(`[data-testid=record-list][data-count="${LARGE + 3}"]`), 60000, 'the large vault listed');
    await shot('e2e-05e-large-vault');
    await (await $('input[type=search]')).sendKeys(`Large Site ${LARGE}`);
    await waitFor(async () => (await text('[data-testid=card-name]')).join() === `Large Site ${LARGE}`, 10000, 'the last record found');
    await (await card(`Large Site ${LARGE}`)).findElement({ css: 'button[aria-label=View]' }).click();
    await waitFor(async () => (await text('[data-testid=view-username]')).join() === `large-user-${LARGE}`, 10000, 'the last record opened');
    await clickText('Close dialog');
    await waitFor(async () => (await searchMirror(`Large Site ${LARGE}`)).data.length === 1, 30000, 'the last record mirrored');

    // Logout: the login page, without the white cover.
    await clickText('Logout');
    await waitFor(() => exists('[role=dialog]'), 10000, 'the logout confirmation');
    await screen('e2e-06a-logout-confirm');
    await driver.executeScript(`[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Logout').click()`);
    await waitFor(async () => (await exists('#phone')) && !(await exists('[data-testid=white-cover]')), 15000, 'the login page after logout');
    await screen('e2e-06-after-logout');

    // Nothing secret in any log output.
    const token = acc.token;
    const logText = output.join('\n');
    for (const secret of [acc.pass, token, 'Demo-Mail-2026!', 'E2e-Secret-Pass!']) {
      assert.ok(secret && !logText.includes(secret), `the log output holds no ${String(secret).slice(0, 4)}…`);
    }
    // WebKit reported no policy violation in any of the flows; a blocked
    // picture shows the report works (the policy stops it before any request).
    const violations = () => output.filter((l) => l.includes('Page policy violation'));
    assert.deepEqual(violations(), []);
    await driver.executeScript(`const i = new Image(); i.src = 'https://127.0.0.1:9/x.png'; document.body.appendChild(i);`);
    await waitFor(() => violations().length >= 1, 10000, 'the policy violation record')
      .catch((e) => { throw new Error(`${e.message}; seen: ${JSON.stringify(violations())}`); });
    assert.equal(violations().length, 1, JSON.stringify(violations()));
    const at = output.findIndex((l) => l.includes('Page policy violation'));
    assert.match(output.slice(at, at + 2).join('\n'), /"directive":"img-src"/);

    // The title bar's operations answer; the opener refuses paths outside the
    // download folder, also through a link.
    const invoke = (cmd, args) => bridgeInvoke(driver, cmd, args);
    assert.deepEqual(await invoke('plugin:window|is_minimizable', {}), { ok: true, v: true });
    assert.deepEqual(await invoke('plugin:window|is_maximizable', {}), { ok: true, v: true });
    assert.deepEqual(await invoke('plugin:window|is_maximized', {}), { ok: true, v: false });
    for (const p of ['/etc/passwd', path.join(dirs.HOME, 'Downloads', 'leads-out.csv'), path.join(dirs.HOME, 'Downloads', '..', '.bashrc')]) {
      assert.deepEqual(await invoke('plugin:opener|open_path', { path: p }), { ok: false, e: `path not allowed: ${p}` });
    }

    // No tray host in this run, as on stock GNOME: the title bar's close
    // ends the program (tray_and_quit.test.mjs closes with a host too).
    const programPid = findProgram(driverProc.pid, app);
    assert.ok(programPid > 0, 'the program runs');
    await sleep(600);
    // A page click: the driver's own click would wait for a frame of a
    // window that goes away.
    await driver.executeScript("document.getElementById('win-close').click()");
    await waitFor(() => !alive(programPid), 30000, 'the program to end after the close');
    assert.ok(lastOutput.some((l) => l.includes('main window closed without a tray host: the program quits')),
      'the close says why the program ends');

    console.log(`main window: ok, screenshots in ${shots}`);
  } finally {
    // A driver that no longer answers must not hide the failure.
    await endSession(driver, driverProc);
    demo.stdin.end();
    await removeTempHome(root);
  }
}

runMain('main window', 300, main, lastOutput);
