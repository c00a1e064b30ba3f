// PIN set-up for a new number and PIN login for a returning one, in the real
// program against the loopback demo back end. The account state is prepared
// by calling `phonenextclick` and `otpverify` through the bridge (no page
// calls them) and starting the program again.
//   node pin_login.test.mjs --app <vormilex-desktop> --driver <WebKitWebDriver> [--shots <folder>]
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  arg, checkScreen, programEnv, screenshot, sleep, startDemoBackend, startOnMainWindow, tempHome,
  waitFor as waitUntil, runMain, removeTempHome, endSession,
} from './harness.mjs';

const output = [];
const waitFor = (check, ms, what) => waitUntil(check, ms, what, { log: 'pin login', retryErrors: true, every: 150 });
const NUMBER = '918888888888';

async function main() {
  const app = fs.realpathSync(arg('--app'));
  const driverPath = arg('--driver');
  const shots = arg('--shots', path.join(os.tmpdir(), 'vx-pin-login-shots'));
  fs.mkdirSync(shots, { recursive: true });
  const { root, dirs } = tempHome('vx-pin-login-');

  const { demo, env: demoEnv, controlPort } = await startDemoBackend(output, Infinity);
  const env = programEnv({ ...dirs, ...demoEnv, ASAN_OPTIONS: 'detect_leaks=0' });

  let driverProc;
  let driver;
  const start = async () => {
    ({ driver, driverProc } = await startOnMainWindow({ driverPath, app, env, cwd: dirs.HOME, output, log: 'pin login', scriptTimeout: 20000 }));
    await waitFor(() => driver.executeScript('return !document.querySelector("[data-testid=white-cover]") && !!document.querySelector("[data-testid=login-page],[data-testid=dashboard]")'), 30000, 'the start-up');
  };
  const stop = async () => {
    await endSession(driver, driverProc);
  };
  const invoke = (cmd, args) => driver.executeAsyncScript(`
    const [c, a, done] = arguments;
    window.__vormilex__.invoke(c, a).then((v) => done({ ok: true, v }), (e) => done({ ok: false, e }));`, cmd, args);
  const step = () => driver.executeScript('const p = document.querySelector("[data-testid=login-page]"); return p ? p.dataset.step : null');
  const exists = (css) => driver.executeScript('return document.querySelector(arguments[0]) !== null', css);
  const snack = () => driver.executeScript('const s = document.querySelector("[data-testid=snackbar-message]"); return s ? s.textContent : null');
  const typePin = async (prefix, pin) => {
    for (const [i, d] of [...pin].entries()) await driver.findElement({ css: `#${prefix}${i + 1}` }).sendKeys(d);
  };
  const shot = (name) => screenshot(driver, shots, name);
  const screen = (name) => checkScreen(driver, shots, name, { log: 'pin login' });
  const prepare = async () => {
    const next = await invoke('phonenextclick', { mobileno: NUMBER });
    assert.equal(next.ok, true, JSON.stringify(next));
    const otp = await invoke('otpverify', { mobileno: NUMBER, otp: '123456' });
    assert.equal(otp.ok, true, JSON.stringify(otp));
  };

  try {
    // A new number: set-up.
    await start();
    await prepare();
    await stop();
    await start();
    await waitFor(async () => (await step()) === 'MasterKeySetup', 20000, 'the PIN set-up');
    await screen('e2e-pin-01-setup');
    await typePin('sp', '2468');
    await driver.findElement({ css: '#btnPinContinue' }).click();
    await waitFor(() => exists('#cp1'), 10000, 'the PIN confirmation');
    await screen('e2e-pin-01b-confirm');
    await typePin('cp', '2468');
    await driver.findElement({ css: '#btnCreatePin' }).click();
    await waitFor(() => exists('[data-testid=dashboard]'), 20000, 'the dashboard after set-up');
    const accounts = await (await fetch(`http://127.0.0.1:${controlPort}/accounts`)).json();
    const pass = accounts.accounts[NUMBER].pass;
    assert.match(pass, /^[0-9a-f]{32}$/, 'the back end holds the derived pass');
    await shot('e2e-pin-02-dashboard');
    await driver.executeScript(`[...document.querySelectorAll('button')].find((b) => b.textContent === 'Logout').click()`);
    await driver.executeScript(`[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Logout').click()`);
    await waitFor(async () => (await step()) === 'Phone', 15000, 'the login page after logout');

    // The same number returns: PIN login, a refused PIN first.
    await prepare();
    await stop();
    await start();
    await waitFor(async () => (await step()) === 'MasterKeyLogin', 20000, 'the PIN login');
    await screen('e2e-pin-02b-login');
    await typePin('mpin', '1357');
    await driver.findElement({ css: '#btnMasterPin' }).click();
    await waitFor(async () => (await snack()) === 'Error code C-001', 15000, 'the refusal');
    assert.equal(await step(), 'MasterKeyLogin', 'a refused PIN stays on the PIN step');
    await waitFor(async () => (await driver.executeScript('return document.activeElement ? document.activeElement.id : null')) === 'mpin1', 5000, 'the focus back in the first PIN box');
    await shot('e2e-pin-03-refused');
    await typePin('mpin', '2468');
    await driver.findElement({ css: '#btnMasterPin' }).click();
    await waitFor(() => exists('[data-testid=dashboard]'), 20000, 'the dashboard after the PIN login');
    await shot('e2e-pin-04-dashboard');

    const logText = output.join('\n');
    const token = (await (await fetch(`http://127.0.0.1:${controlPort}/accounts`)).json()).accounts[NUMBER].token;
    for (const secret of [pass, token]) assert.ok(secret && !logText.includes(secret), 'no pass or token in the log output');
    assert.ok(!/"pin"\s*:\s*"2468"|2468/.test(logText.replace(/\d{5,}/g, '')), 'no PIN in the log output');
    console.log(`pin login: ok, screenshots in ${shots}`);
  } finally {
    if (driver) await stop().catch(() => {});
    demo.stdin.end();
    await removeTempHome(root);
  }
}

runMain('pin login', 170, main, output, { keep: 50 });
