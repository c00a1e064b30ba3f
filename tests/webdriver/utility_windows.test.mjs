// Drives the real program's utility windows through WebKitWebDriver against
// the loopback demo back end: after a phone login the utility button is a
// 52 px square 50 px in from the bottom-right corner of the 1280 x 800
// screen (read from the X server), its menu opens the form window on the
// mirror's list, and a credential added there shows up in the main window's
// vault. Each step is saved as a shot of the whole X screen.
//   node utility_windows.test.mjs --app <vormilex-desktop> --driver <WebKitWebDriver> [--shots <folder>]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  accessibilityFaults, arg, control, invoke as invokeIn, programEnv, sleep, startDemoBackend, startProgram, switchToLabel, tempHome,
  waitFor as waitUntil, runMain, removeTempHome,
} from './harness.mjs';

const waitFor = (check, ms, what) => waitUntil(check, ms, what, { log: 'utility windows', retryErrors: true, every: 150 });
const output = [];
const SECRET = 'Utility-E2e-Pass!9';

// Transparent windows show only on a shot of the whole screen.
function shootScreen(file) {
  try {
    execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'x11grab', '-i', process.env.DISPLAY, '-frames:v', '1', file], { timeout: 15000 });
  } catch (e) {
    console.log(`utility windows: no screen shot ${file}: ${e.message}`);
  }
}

// Every top-level X window of the program with its geometry. The display is
// shared with other tests: a window that closes between the search and its
// geometry is left out.
function xWindows() {
  const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'Vormilex'], { encoding: 'utf8' }).trim().split('\n').filter(Boolean);
  return ids.flatMap((id) => {
    let shell;
    try {
      shell = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    } catch {
      return [];
    }
    const g = Object.fromEntries(shell.trim().split('\n').map((l) => l.split('=')));
    return [{ id, x: Number(g.X), y: Number(g.Y), width: Number(g.WIDTH), height: Number(g.HEIGHT) }];
  });
}

async function main() {
  const app = fs.realpathSync(arg('--app'));
  const driverPath = arg('--driver');
  const shots = arg('--shots', path.join(os.tmpdir(), 'vx-utility-shots'));
  fs.mkdirSync(shots, { recursive: true });
  for (const tool of ['xdotool', 'ffmpeg']) {
    try {
      execFileSync('sh', ['-c', `command -v ${tool}`]);
    } catch {
      throw new Error(`${tool} is needed (scripts/deps.sh installs it)`);
    }
  }
  const screen = execFileSync('xdotool', ['getdisplaygeometry'], { encoding: 'utf8' }).trim();
  assert.equal(screen, '1280 800', 'the test screen is 1280 x 800 (xvfb-run -s "-screen 0 1280x800x24")');

  const { root, dirs } = tempHome('vx-utility-');
  const demoRun = await startDemoBackend(output);
  const demo = { ...demoRun, stop: () => demoRun.demo.stdin.end() };
  let program;
  try {
    const env = programEnv({ ...dirs, ...demo.env, SPDLOG_LEVEL: 'info', ASAN_OPTIONS: 'detect_leaks=0' });
    program = await startProgram({ app, driverPath, env, cwd: dirs.HOME, output });
    const { driver } = program;
    const exists = (css) => driver.executeScript('return document.querySelector(arguments[0]) !== null', css);
    const texts = (css) => driver.executeScript('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)', css);
    const clickButton = async (label) => {
      const done = await driver.executeScript(`
        const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0] || x.getAttribute('aria-label') === arguments[0]);
        if (!b) return false; b.click(); return true;`, label);
      assert.ok(done, `button ${label}`);
    };
    const to = (label) => waitFor(() => switchToLabel(driver, label), 30000, `the ${label} window`);
    // The current window's page passes axe-core's check.
    const accessible = async (name) => assert.deepEqual(await accessibilityFaults(driver), [], `accessibility faults on ${name}`);

    // Phone login in the main window (the demo back end approves by itself).
    await to('main');
    await waitFor(async () => (await exists('#phone')) && !(await exists('[data-testid=white-cover]')), 60000, 'the login page');
    await driver.findElement({ css: '#phone' }).sendKeys('9999999999');
    await clickButton('Login with mobile');
    await waitFor(() => exists('[data-testid=dashboard]'), 30000, 'the dashboard');
    await waitFor(async () => (await texts('[data-testid=card-name]')).length === 3, 15000, 'the demo records');

    // The utility button: 52 px at (1178, 698), by the X server and by the shell.
    await to('utilitybutton');
    await waitFor(() => exists('[data-testid=orb]'), 15000, 'the orb');
    const orbWindow = await waitFor(() => xWindows().find((w) => w.width === 52 && w.height === 52), 15000, 'a 52 px X window').catch(async (e) => {
      console.log('utility windows: X windows', JSON.stringify(xWindows()), 'shell', JSON.stringify(await invokeIn(driver, 'plugin:window|outer_size')));
      throw e;
    });
    assert.deepEqual({ x: orbWindow.x, y: orbWindow.y }, { x: 1178, y: 698 }, JSON.stringify(xWindows()));
    assert.deepEqual(await invokeIn(driver, 'plugin:window|outer_position'), { ok: true, v: { x: 1178, y: 698 } });
    shootScreen(path.join(shots, 'utility-01-button.png'));
    await accessible('the utility button');

    // Its menu: the click zone, then "List Credentials".
    await waitFor(() => driver.executeScript('return window.__vormilex__ !== undefined'), 5000, 'the bridge');
    await sleep(800); // past the first-state guard of the page
    const clickOrb = () => driver.executeScript(`
      const o = document.querySelector('[data-testid=orb]');
      const r = o.getBoundingClientRect();
      const at = { bubbles: true, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, button: 0 };
      o.dispatchEvent(new PointerEvent('pointerdown', at));
      o.dispatchEvent(new MouseEvent('click', at));`);
    const openScreen = async (entry) => {
      await to('utilitybutton');
      await clickOrb();
      await waitFor(() => exists(`[data-entry=${entry}]`), 5000, `the menu entry ${entry}`);
      shootScreen(path.join(shots, `utility-02-menu-${entry}.png`));
      await accessible('the utility menu');
      await driver.executeScript('document.querySelector(`[data-entry=${arguments[0]}]`).click()', entry);
    };
    await openScreen('listCredentials');
    await to('utilitybuttonform');
    await waitFor(async () => (await texts('h2')).includes('List of credentials'), 15000, 'the list screen');
    const listed = await waitFor(async () => {
      const names = await driver.executeScript(`return [...document.querySelectorAll('li[data-entry]')].map((e) => e.getAttribute('data-entry'))`);
      return names.length > 0 ? names : null;
    }, 15000, 'the mirror rows in the list');
    const vault = ['Example Mail', 'Code Host', 'Bank (demo)'];
    for (const n of listed) assert.ok(vault.includes(n), `listed ${n} is a vault record`);
    await sleep(500);
    const formWindow = xWindows().find((w) => w.width === 360 && w.height === 360);
    assert.ok(formWindow, `a 360 x 360 form window: ${JSON.stringify(xWindows())}`);
    assert.deepEqual({ x: formWindow.x, y: formWindow.y }, { x: 460, y: 220 }, 'centred on the screen');
    shootScreen(path.join(shots, 'utility-03-form-list.png'));
    await accessible('the list form');

    // Add a credential from the form window; the main window's vault shows it.
    await openScreen('addNewCredential');
    await to('utilitybuttonform');
    await waitFor(async () => (await texts('h2')).includes('Add New Credential'), 15000, 'the add screen');
    const type = async (name, value) => driver.findElement({ css: `input[name="${name}"]` }).sendKeys(value);
    await type('servicename', 'Utility Forum');
    await type('website', 'forum.utility.example');
    await type('username', 'utility-user');
    await type('password', SECRET);
    shootScreen(path.join(shots, 'utility-04-form-add.png'));
    await accessible('the add form');
    await clickButton('Save');
    await waitFor(async () => (await switchToLabel(driver, 'utilitybuttonform')) === null, 20000, 'the form window to close');
    await to('main');
    await waitFor(async () => (await texts('[data-testid=card-name]')).includes('Utility Forum'), 30000, 'the new record in the vault');
    shootScreen(path.join(shots, 'utility-05-vault.png'));
    const acc = (await control(demo.controlPort, 'GET', '/accounts')).accounts['919999999999'];
    for (const c of acc.credentials) assert.match(c.credentials, /^U2FsdGVkX1/);
    assert.ok(!JSON.stringify(acc.credentials).includes(SECRET), 'the back end got it sealed');

    const logText = output.join('\n');
    for (const secret of [acc.pass, acc.token, SECRET]) {
      assert.ok(secret && !logText.includes(secret), `the log output holds no ${String(secret).slice(0, 4)}…`);
    }
    console.log(`utility windows: ok, screen shots in ${shots}`);
  } finally {
    console.log('utility windows: stopping');
    if (program) await program.stop();
    demo.stop();
    await removeTempHome(root);
  }
}

runMain('utility windows', 170, main, output, { exit: true });
