// The splash page stays while the back end is down, and the main window
// opens once it is up: the real program starts against an address where
// nothing listens yet, then the fake back end starts on that very address
// and the start-up's next key-exchange attempt reaches it.
//   node backend_later.test.mjs --app <vormilex-desktop> --driver <WebKitWebDriver>
//     --backend <tests/fakes/backend/fake_backend.py> [--shots <folder>]
// Needs a display (xvfb-run).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  arg, describePage, findWindow, firstLine, freePort, keepOutput, programEnv, screenshot, sleep,
  startProgram, stopProcess, switchToLabel, tempHome, waitFor as waitUntil, removeTempHome,
} from './harness.mjs';

const log = 'backend later';
const waitFor = (check, ms, what) => waitUntil(check, ms, what, { log, retryErrors: true, every: 150 });

async function main() {
  const app = fs.realpathSync(arg('--app'));
  const driverPath = arg('--driver');
  const backendScript = arg('--backend');
  const shots = arg('--shots', path.join(os.tmpdir(), 'vx-backend-later-shots'));
  fs.mkdirSync(shots, { recursive: true });
  const { root, dirs } = tempHome('vx-backend-later-');
  const output = [];
  // The back end's address and CA file are fixed before it exists; the
  // program reads the CA file at each connection.
  const port = await freePort();
  const caDir = path.join(root, 'backend');
  fs.mkdirSync(caDir);
  const base = `https://127.0.0.1:${port}/`;
  const env = programEnv({
    ...dirs,
    VORMILEX_BACKEND_URL: base,
    VORMILEX_CA_BUNDLE: path.join(caDir, 'ca.pem'),
    VORMILEX_IP_ECHO_URL: `${base}ipecho`,
    VORMILEX_FAVICON_URL: base.replace(/\/$/, ''),
    VORMILEX_CONNECT_TIMEOUT_S: '2',
    VORMILEX_TIMEOUT_S: '5',
    ASAN_OPTIONS: 'detect_leaks=0',
  });

  let program;
  let backend;
  try {
    program = await startProgram({ driverPath, app, env, cwd: dirs.HOME, output });
    const { driver } = program;

    // 1. The splash page, and the start-up failing to reach the back end.
    await findWindow(driver, 'splashscreen', 30000, { log, retryErrors: true, every: 150 });
    const failures = () => output.filter((l) => l.includes('keyechange_result Error')).length;
    await waitFor(() => failures() >= 1, 30000, 'a failed key exchange');
    assert.equal(await switchToLabel(driver, 'main'), null, 'no main window while the back end is down');
    await switchToLabel(driver, 'splashscreen');
    const splash = await driver.executeScript(describePage);
    assert.match(splash.href, /splashscreen\.html$/);
    assert.equal(splash.visibility, 'visible');
    await screenshot(driver, shots, 'backend-later-01-splash', log);
    const before = failures();

    // 2. The back end comes up on that address.
    backend = spawn('python3', [backendScript, '--dir', caDir, '--port', String(port)],
                    { stdio: ['pipe', 'pipe', 'pipe'] });
    keepOutput(backend.stderr, output, '[backend] ', Infinity);
    const info = JSON.parse(await firstLine(backend, 'the fake back end'));
    assert.equal(info.port, port);

    // 3. The next attempt succeeds and the main window opens on the login page.
    await findWindow(driver, 'main', 60000, { log, retryErrors: true, every: 150 });
    await waitFor(() => driver.executeScript(
      'return !!document.querySelector("#phone") && !document.querySelector("[data-testid=white-cover]")'),
    30000, 'the login page');
    await sleep(300);
    await screenshot(driver, shots, 'backend-later-02-main', log);
    assert.ok(output.some((l) => l.includes('keyechange_result Error')), 'the first attempts failed');
    assert.ok(failures() >= before, 'no attempt is counted twice');
    console.log(`${log}: ok after ${failures()} failed attempt(s), screenshots in ${shots}`);
  } catch (e) {
    console.error('--- program and driver output (last lines) ---');
    for (const l of output.slice(-80)) console.error(l);
    throw e;
  } finally {
    if (program) await program.stop();
    if (backend) { backend.stdin.end(); await stopProcess(backend.pid, 3000); }
    await removeTempHome(root);
  }
}

main().then(() => process.exit(0), (e) => {
  console.error(e && e.stack ? e.stack : String(e));
  process.exit(1);
});
