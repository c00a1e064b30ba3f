// The update banner of the real program's main window, against the update
// host stand-in (tests/fakes/update_server) and the loopback demo back end.
// The program runs as a copy in a temporary folder, so installing replaces
// that copy's executable. Keys and signatures are made by Debian's minisign.
//   node update_banner.test.mjs --app <vormilex-desktop> --driver <WebKitWebDriver>
//     --server <update_server.py> [--shots <folder>]
// Refused updates first (each must leave the executable and the data folder
// as they were and keep the offer), then the good one.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { sleep, startChild, startDemoBackend, startOnMainWindow, waitFor as waitUntil, runMain, tempHome, removeTempHome, endSession } from './harness.mjs';

const waitFor = (check, ms, what) => waitUntil(check, ms, what, { retryErrors: true, every: 150 });

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const arg = (name, def) => {
  const i = process.argv.indexOf(name);
  if (i < 0) {
    if (def !== undefined) return def;
    throw new Error(`missing ${name}`);
  }
  return process.argv[i + 1];
};
const MINISIGN = '/usr/bin/minisign';
const RUNNING = '2.1.0-release.20260402.33';
const output = [];

function minisign(args) {
  const r = spawnSync(MINISIGN, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`minisign ${args.join(' ')}: ${r.stderr}`);
}

function makeKey(folder) {
  fs.mkdirSync(folder, { recursive: true });
  const pub = path.join(folder, 'minisign.pub');
  const key = path.join(folder, 'minisign.key');
  minisign(['-G', '-W', '-f', '-p', pub, '-s', key]);
  return { key, setting: Buffer.from(fs.readFileSync(pub)).toString('base64') };
}

const identity = (file) => {
  const st = fs.statSync(file);
  return { ino: st.ino, mode: st.mode & 0o7777, size: st.size, mtime: st.mtimeMs };
};

async function main() {
  if (!fs.existsSync(MINISIGN)) {
    if (process.env.CI) throw new Error('minisign is not installed');
    console.log('SKIP: minisign is not installed');
    process.exit(77);
  }
  const app = fs.realpathSync(arg('--app'));
  const driverPath = arg('--driver');
  const serverScript = arg('--server');
  const shots = arg('--shots', path.join(os.tmpdir(), 'vx-update-banner-shots'));
  fs.mkdirSync(shots, { recursive: true });
  const { root, dirs } = tempHome('vx-update-banner-');
  const dataFolder = path.join(dirs.XDG_DATA_HOME, 'kastorvin', 'vormilex', 'data');
  // The copy of the program, with a mode of its own so keeping it shows.
  const install = path.join(root, 'install');
  fs.mkdirSync(install);
  const exe = path.join(install, 'vormilex-desktop');
  fs.copyFileSync(app, exe);
  fs.chmodSync(exe, 0o751);
  const site = path.join(root, 'site');
  fs.mkdirSync(path.join(site, 'files'), { recursive: true });
  const key = makeKey(path.join(root, 'key'));
  const otherKey = makeKey(path.join(root, 'other-key'));

  const { demo: demoChild, env: demoEnv } = await startDemoBackend(output);
  const demo = { child: demoChild };
  const host = await startChild('python3', [serverScript, site], output, '[update host] ');
  const { port, ca_file: hostCa } = JSON.parse(host.line);
  const origin = `https://127.0.0.1:${port}`;
  // One bundle trusts both stand-ins' test CAs.
  const bundle = path.join(root, 'ca-bundle.pem');
  fs.writeFileSync(bundle, fs.readFileSync(demoEnv.VORMILEX_CA_BUNDLE, 'utf8') + '\n' + fs.readFileSync(hostCa, 'utf8'));

  let serial = 0;
  // Publishes a file of `bytes` as `version`, signed by `signer` for
  // `signedVersion`; `prefix` is a failure path of the stand-in.
  const publish = ({ version = '2.1.0', signedVersion = version, signer = key, prefix = '', bytes, tamper = false } = {}) => {
    const name = `vormilex-${version}-${++serial}`;
    const file = path.join(site, 'files', name);
    const content = bytes ?? Buffer.from(`\x7fELF not really a program ${version} ${serial}\n`);
    fs.writeFileSync(file, content);
    const sig = `${file}.minisig`;
    minisign(['-S', '-s', signer.key, '-m', file, '-x', sig, '-t', `timestamp:1776000000\tversion:${signedVersion}`]);
    if (tamper) fs.writeFileSync(file, Buffer.concat([content, Buffer.from('x')]));
    fs.writeFileSync(path.join(site, 'update.json'), JSON.stringify({
      version, notes: 'Fixes and improvements', pub_date: '2026-04-20T09:00:00Z',
      url: `${origin}${prefix}/files/${name}`, signature: fs.readFileSync(sig, 'utf8'),
    }));
    return content;
  };
  publish();

  let driverProc;
  let driver;
  const shot = async (name) => {
    let png = null;
    for (let i = 0; i < 3 && !png; i++) {
      png = await Promise.race([driver.takeScreenshot().catch((e) => { console.log(`update banner: screenshot ${name}: ${e.message}`); return null; }), sleep(8000).then(() => null)]);
    }
    if (png) fs.writeFileSync(path.join(shots, `${name}.png`), Buffer.from(png, 'base64'));
  };
  try {
    const inherited = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('VORMILEX_')));
    const env = {
      ...inherited, ...dirs, ...demoEnv, VORMILEX_CA_BUNDLE: bundle,
      VORMILEX_UPDATE_HOST: origin, VORMILEX_UPDATE_PUBKEY: key.setting, VORMILEX_UPDATE_MAX_BYTES: '1048576',
      VORMILEX_TIMEOUT_S: '4', ASAN_OPTIONS: 'detect_leaks=0', SPDLOG_LEVEL: 'info',
    };
    ({ driver, driverProc } = await startOnMainWindow({ driverPath, app: exe, env, cwd: dirs.HOME, output }));

    const banner = () => driver.executeScript(`
      const b = document.querySelector('[data-testid=update-banner]');
      if (!b) return null;
      return { text: b.textContent, buttons: [...b.querySelectorAll('button')].map((x) => [x.textContent, x.disabled]) };`);
    const click = async (label) => {
      const done = await driver.executeScript(`
        const b = [...document.querySelectorAll('[data-testid=update-banner] button')].find((x) => x.textContent === arguments[0]);
        if (!b) return false; b.click(); return true;`, label);
      assert.ok(done, `button ${label}`);
    };
    const offered = { text: 'A new version is available: 2.1.0Install UpdateLater', buttons: [['Install Update', false], ['Later', false]] };
    assert.deepEqual(await waitFor(banner, 30000, 'the update banner'), offered);
    await shot('update-01-offered');
    const before = identity(exe);
    const updateFiles = () => (fs.existsSync(dataFolder) ? fs.readdirSync(dataFolder) : [])
      .filter((n) => n.startsWith('vormilex-update-') || n.endsWith('.part'));

    const refusals = [
      ['a bad signature', { tamper: true }, 'update file signature is not valid'],
      ['another key', { signer: otherKey }, 'update signature was made by another key'],
      ['signed for another version', { signedVersion: '2.0.9' }, 'does not name version 2.1.0'],
      ['a version that is not newer', { version: RUNNING }, 'no newer version'],
      ['a redirect to another host', { prefix: '/redirect' }, 'status 302 Found'],
      ['an oversize file', { prefix: '/oversize' }, 'larger than the limit of 1048576 bytes'],
      ['a hang', { prefix: '/hang' }, 'update download failed: '],
    ];
    // The page's own records reach the log database (flushed every second).
    const logDb = path.join(dataFolder, 'VORMILEX_LOG.db');
    const pageRecords = (message) => {
      if (!fs.existsSync(logDb)) return 0;
      const r = spawnSync('sqlite3', ['-readonly', logDb, `SELECT count(*) FROM logs WHERE message = '${message}'`], { encoding: 'utf8' });
      return r.status === 0 ? Number(r.stdout.trim()) : 0;
    };
    assert.equal(await waitFor(() => pageRecords('App update available'), 10000, 'the offer in the log file'), 1);
    for (const [name, how, error] of refusals) {
      const mark = output.length;
      const failuresBefore = pageRecords('Update install failed');
      publish(how);
      const t0 = Date.now();
      await click('Install Update');
      await waitFor(async () => {
        const b = await banner();
        return b && b.buttons[0][0] === 'Install Update' && !b.buttons[0][1] && pageRecords('Update install failed') === failuresBefore + 1;
      }, 20000, `${name}: the offer back after the failure`);
      console.log(`update banner: ${name} refused in ${Date.now() - t0} ms`);
      assert.deepEqual(await banner(), offered, `${name}: the banner keeps its state`);
      assert.ok(output.slice(mark).some((l) => l.includes(error)), `${name}: the updater's record names "${error}"`);
      assert.deepEqual(identity(exe), before, `${name}: the executable is untouched`);
      assert.deepEqual(fs.readdirSync(install), ['vormilex-desktop'], `${name}: nothing beside the executable`);
      assert.deepEqual(updateFiles(), [], `${name}: no update file kept`);
    }

    const bytes = publish();
    await click('Install Update');
    await waitFor(async () => (await banner())?.text === 'Update installed. Please restart the app to apply it.Dismiss', 30000, 'the restart request');
    await shot('update-02-installed');
    const after = identity(exe);
    assert.ok(fs.readFileSync(exe).equals(bytes), 'the executable is the update file');
    assert.equal(after.mode, 0o751, 'its mode is kept');
    assert.notEqual(after.ino, before.ino, 'replaced by a rename, not written over');
    assert.deepEqual(fs.readdirSync(install), ['vormilex-desktop']);
    assert.deepEqual(updateFiles(), []);
    // The replaced program still runs and answers.
    assert.equal(await driver.executeScript('return window.__vormilex__.label'), 'main');
    await click('Dismiss');
    assert.equal(await banner(), null);

    // The biometric page's demonstration video plays in this web view (VP9
    // WebM through GStreamer), from a blob address as the page plays it.
    const played = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      (async () => {
        const main = [...document.scripts].map((s) => s.src).find((u) => /\\/assets\\/index-/.test(u));
        const text = await (await fetch(main)).text();
        const name = text.match(/demoVideo-[A-Za-z0-9_-]+\\.webm/)[0];
        const v = document.createElement('video');
        v.muted = true;
        const can = ['video/webm; codecs="vp9"', 'video/webm; codecs="vp8"', 'video/mp4; codecs="avc1.42E01E"', 'video/ogg; codecs="theora"'].map((t) => [t, v.canPlayType(t)]);
        v.onerror = () => done({ error: v.error ? v.error.code : 'unknown', message: v.error && v.error.message, can });
        v.ontimeupdate = () => { if (v.currentTime > 0.5) done({ played: v.currentTime, width: v.videoWidth }); };
        // As the page does: WebKitGTK's media player reads no custom scheme.
        const blob = await (await fetch('/assets/' + name)).blob();
        v.src = URL.createObjectURL(blob);
        document.body.appendChild(v);
        await v.play();
      })().catch((e) => done({ error: String(e) }));`);
    console.log(`update banner: the demonstration video in WebKitGTK: ${JSON.stringify(played)}`);
    assert.ok(played.played > 0.5 && played.width === 640, `the video plays: ${JSON.stringify(played)}`);
    console.log(`update banner: ok, screenshots in ${shots}`);
  } finally {
    await endSession(driver, driverProc);
    demo.child.stdin.end();
    host.child.stdin.end();
    await removeTempHome(root);
  }
}

runMain('update banner', 230, main, output);
