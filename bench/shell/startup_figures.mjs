// Start-up where a person waits: exec to the login page interactive, on a
// fresh profile and on a later start of the same profile, beside exec to
// KeePassXC's first window, in two kinds of session:
//   A  a private session bus with no Secret Service at all;
//   B  a private session bus with a private gnome-keyring that has no
//      keyring yet (no default collection), and a stand-in for the desktop's
//      password dialog that counts the prompts the keyring would show.
// Each round runs the three starts one after the other, in an order that
// turns from round to round, so all three see the same load.
//
// Interactive: the main window's phone field (the first input a person
// types into) is enabled, nothing lies over it, and it takes a key. The
// program is started by WebKitWebDriver (as the WebDriver tests do) through a
// two-line wrapper that notes the wall clock just before it execs the
// program; WebDriver polls the windows every 20 ms until the field is the
// element at its own centre, types a digit into it and reads the digit back.
// The figure is the moment the digit was read back. Beside it: the moment the
// poll first saw the field (the figure less the key's round trip), and the
// page's own "phone-ready" mark (its time origin plus the mark, on the same
// wall clock), set when the field is first drawn, under the white cover the
// main page keeps until its start-up answers are in.
//
// Back end: the demo back end (scripts/demo_backend.py, loopback only).
// Run by hand through startup_figures.sh (it provides the display):
//   node startup_figures.mjs --build <release build dir> [--runs N] [--kinds A,B] [--shots DIR]
import { execFile, execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { freePort } from '../common/free_port.mjs';
import { freshHome } from '../common/fresh_home.mjs';
import { stopChild } from '../common/stop_child.mjs';
import { findOnPath } from '../common/processes.mjs';
import { By, Capabilities, WebDriver } from '../../tests/webdriver/node_modules/selenium-webdriver/index.js';
import { Executor, HttpClient } from '../../tests/webdriver/node_modules/selenium-webdriver/http/index.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.resolve(here, '..', '..');

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const build = path.resolve(option('--build', path.join(source, 'build', 'bench')));
const runs = Number(option('--runs', '5'));
const kinds = option('--kinds', 'A,B').split(',');
const driverFile = option('--driver', '/usr/bin/WebKitWebDriver');
const program = path.join(build, 'app', 'vormilex-desktop');
const busConfig = path.join(source, 'tests', 'session-bus.conf');
const prompterScript = path.join(source, 'tests', 'fakes', 'secret_service', 'system_prompter.py');
const demoScript = path.join(source, 'scripts', 'demo_backend.py');
// A folder for a screenshot of the main window at each start's figure.
const shotsFolder = option('--shots', '');
const verbose = process.argv.includes('--verbose');
const step = (text) => { if (verbose) console.error(`[${new Date().toISOString()}] ${text}`); };
const goalMs = 3000;
// Longest wait for one start before the run is called failed.
const startLimitMs = 60000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

async function until(what, f, ms) {
  const end = Date.now() + ms;
  for (;;) {
    try { const v = await f(); if (v) return v; } catch (e) { /* not yet */ }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.floor((v.length - 1) / 2)];
}

// A process that is gone or only waits to be reaped.
function ended(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) === 'Z';
  } catch (e) { return true; }
}

function filesNamed(dir, name) {
  const out = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (e.isFile() && e.name === name) out.push(path.join(e.parentPath ?? e.path, e.name));
  }
  return out;
}

function lineOf(child, what) {
  return new Promise((resolve, reject) => {
    child.once('exit', (c) => reject(new Error(`${what} ended with ${c}`)));
    readline.createInterface({ input: child.stdout }).once('line', (l) => resolve(l.trim()));
  });
}

async function startDemoBackend() {
  const demo = spawn('/usr/bin/python3', [demoScript], { stdio: ['pipe', 'pipe', 'ignore'] });
  const line = await lineOf(demo, 'the demo back end');
  const env = Object.fromEntries(line.split(' ').map((kv) => kv.split(/=(.*)/s).slice(0, 2)));
  delete env.VX_DEMO_CONTROL_PORT;
  // Nothing of the start leaves loopback.
  env.VORMILEX_UPDATE_HOST = new URL(env.VORMILEX_BACKEND_URL).origin;
  env.VORMILEX_CHAT_URL = `${env.VORMILEX_BACKEND_URL}chat`;
  return { demo, env };
}

// A session bus that activates nothing: the only services on it are the ones
// started here.
async function startBus() {
  const bus = spawn('dbus-daemon', [`--config-file=${busConfig}`, '--nofork', '--print-address=1'],
                    { stdio: ['ignore', 'pipe', 'inherit'] });
  return { bus, address: await lineOf(bus, 'dbus-daemon') };
}

function defaultAlias(env) {
  const out = execFileSync('dbus-send', [
    '--session', '--print-reply', '--dest=org.freedesktop.secrets', '/org/freedesktop/secrets',
    'org.freedesktop.Secret.Service.ReadAlias', 'string:default'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  return String(out).match(/object path "([^"]*)"/)[1];
}

// gnome-keyring on the bus with no keyring yet, as on a first login, and the
// stand-in dialog it would ask through.
async function startKeyring(root, busEnv) {
  const home = fs.mkdtempSync(path.join(root, 'keyring-'));
  fs.mkdirSync(path.join(home, 'run'), { mode: 0o700 });
  const env = { ...busEnv, HOME: home, XDG_DATA_HOME: path.join(home, 'share'),
                XDG_RUNTIME_DIR: path.join(home, 'run') };
  const prompter = spawn('/usr/bin/python3', [prompterScript], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: prompter.stdout })[Symbol.asyncIterator]();
  if ((await lines.next()).value !== 'ready') throw new Error('the stand-in prompter did not start');
  const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--components=secrets'],
                        { env, stdio: ['ignore', 'ignore', 'ignore'] });
  const alias = await until('gnome-keyring on the bus', () => defaultAlias(busEnv), 10000);
  if (alias !== '/') throw new Error(`the private keyring has a default collection (${alias})`);
  return {
    children: [keyring, prompter],
    prompts: async () => {
      prompter.stdin.write('report\n');
      return (await lines.next()).value;
    },
  };
}

// Exec to the phone field taking a key, for one start of the program.
async function programStart(root, env, profile, n) {
  const stamp = path.join(root, `exec-${n}`);
  const port = await freePort();
  const runEnv = { ...env, ...profile, VX_BENCH_EXEC_STAMP: stamp, VX_BENCH_PROGRAM: program };
  step(`program start ${n}`);
  const driverProc = spawn(driverFile, [`--port=${port}`, '--host=127.0.0.1'], { env: runEnv, stdio: 'ignore' });
  let pid = 0;
  try {
    await until('WebKitWebDriver', async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok, 10000);
    const caps = new Capabilities();
    caps.set('pageLoadStrategy', 'none');
    caps.set('webkitgtk:browserOptions', { binary: path.join(root, 'exec-stamp.sh'), args: ['--automation'] });
    const driver = await WebDriver.createSession(new Executor(new HttpClient(`http://127.0.0.1:${port}`)), caps);
    step('session made');
    try {
      // The field is enabled and nothing lies over it (the page keeps a white
      // cover over its routes until its start-up answers are in).
      const ready = `
        if (!window.__vormilex__ || window.__vormilex__.label !== 'main') return null;
        const f = document.getElementById('phone');
        if (!f || f.disabled) return null;
        const r = f.getBoundingClientRect();
        if (document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) !== f) return null;
        const m = performance.getEntriesByName('phone-ready')[0];
        return m ? performance.timeOrigin + m.startTime : -1;`;
      let mark = null;
      await until('the phone field', async () => {
        for (const h of await driver.getAllWindowHandles()) {
          try {
            await driver.switchTo().window(h);
            mark = await driver.executeScript(ready);
            if (mark) return true;
          } catch (e) { /* the splash closed meanwhile */ }
        }
        return false;
      }, startLimitMs);
      const seenAt = Date.now();
      step('field seen');
      await driver.findElement(By.id('phone')).sendKeys('9');
      const value = await driver.executeScript("return document.getElementById('phone').value");
      const takenAt = Date.now();
      if (value !== '9') throw new Error(`the phone field holds "${value}" after a key`);
      if (shotsFolder) {
        fs.mkdirSync(shotsFolder, { recursive: true });
        // The display as a person sees it (WebDriver's own screenshot waits on a
        // paint the program's views do not ask for).
        execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'x11grab', '-i', process.env.DISPLAY,
                                '-frames:v', '1', path.join(shotsFolder, `${n}.png`)], { stdio: 'ignore' });
      }
      const [pidText, execNs] = fs.readFileSync(stamp, 'utf8').trim().split(' ');
      pid = Number(pidText);
      const execMs = Number(BigInt(execNs) / 1000n) / 1000;
      return { interactive: takenAt - execMs, seen: seenAt - execMs, mark: mark > 0 ? mark - execMs : NaN };
    } finally {
      // The program ends the way a person's Quit ends it, so that the later
      // start finds what a closed program leaves.
      if (!pid) pid = Number((fs.existsSync(stamp) ? fs.readFileSync(stamp, 'utf8') : '0').split(' ')[0]);
      step(`program ${pid} stops`);
      if (pid) {
        try { process.kill(pid, 'SIGTERM'); } catch (e) { /* gone */ }
        try { await until('the program to end', () => ended(pid), 10000); } catch (e) { process.kill(pid, 'SIGKILL'); }
      }
      try { await driver.quit(); } catch (e) { /* the browser is gone */ }
    }
  } finally {
    await stopChild(driverProc);
    fs.rmSync(stamp, { force: true });
  }
}

// Exec to KeePassXC's first visible window (polled every 10 ms; xdotool's own
// --sync looks only every half second).
async function keepassStart(file, env) {
  step('KeePassXC start');
  const t0 = nowMs();
  const child = spawn(file, [], { env, cwd: env.HOME, stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (d) => { errors += d; });
  try {
    const shown = () => new Promise((resolve) => {
      execFile('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid)], { env },
               (error) => resolve(!error));
    });
    const end = t0 + startLimitMs;
    for (;;) {
      if (await shown()) return nowMs() - t0;
      if (nowMs() > end || child.exitCode !== null) throw new Error(`KeePassXC showed no window (${child.exitCode}): ${errors}`);
      await sleep(10);
    }
  } finally {
    await stopChild(child);
  }
}

const loadAverage = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

async function runKind(kind, root, base, keepassxc) {
  const { bus, address } = await startBus();
  const children = [bus];
  const out = { kind, fresh: [], later: [], keepass: [], freshMark: [], laterMark: [], freshSeen: [], laterSeen: [], loads: [], notes: [] };
  try {
    const env = { ...base, DBUS_SESSION_BUS_ADDRESS: address };
    let keyring = null;
    if (kind === 'B') {
      step('keyring start');
      keyring = await startKeyring(root, env);
      step('keyring up');
      children.push(...keyring.children);
    }
    const profiles = [];
    for (let i = 0; i < runs; i++) {
      out.loads.push(loadAverage());
      const profile = freshHome(root, `program-${kind}`);
      profiles.push(profile);
      const program = async () => {
        const fresh = await programStart(root, env, profile, `${kind}${i}f`);
        out.fresh.push(fresh.interactive);
        out.freshMark.push(fresh.mark);
        out.freshSeen.push(fresh.seen);
        const later = await programStart(root, env, profile, `${kind}${i}l`);
        out.later.push(later.interactive);
        out.laterMark.push(later.mark);
        out.laterSeen.push(later.seen);
      };
      const keepass = async () => {
        if (keepassxc) out.keepass.push(await keepassStart(keepassxc, { ...env, ...freshHome(root, 'keepassxc') }));
      };
      // Even rounds the program's two starts come first, odd rounds KeePassXC.
      if (i % 2 === 0) { await program(); await keepass(); } else { await keepass(); await program(); }
    }
    const keyFiles = profiles.filter((p) => filesNamed(p.XDG_CONFIG_HOME, 'installation-key.key').length === 1);
    out.notes.push(`profiles with the key in the key file: ${keyFiles.length} of ${profiles.length}`);
    if (keyring) {
      out.notes.push(`keyring prompts shown: ${(await keyring.prompts()).replace('asked ', '')}`);
      out.notes.push(`keyring default collection afterwards: ${defaultAlias(env) === '/' ? 'none' : 'made'}`);
    }
  } finally {
    for (const c of children.reverse()) await stopChild(c);
  }
  return out;
}

async function main() {
  for (const f of [program, driverFile]) {
    if (!fs.existsSync(f)) throw new Error(`missing ${f}: build the release folder first`);
  }
  if (kinds.includes('B') && !findOnPath('gnome-keyring-daemon')) throw new Error('gnome-keyring-daemon is missing');
  const keepassxc = findOnPath('keepassxc');
  if (!keepassxc) console.log('(keepassxc is not installed: no peer figures)');
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vx-startup-figures-'));
  fs.writeFileSync(path.join(root, 'exec-stamp.sh'),
                   '#!/bin/sh\necho "$$ $(date +%s%N)" > "$VX_BENCH_EXEC_STAMP"\nexec "$VX_BENCH_PROGRAM" "$@"\n',
                   { mode: 0o755 });
  const { demo, env: demoEnv } = await startDemoBackend();
  try {
    const inherited = Object.fromEntries(
      Object.entries(process.env).filter(([k]) => !k.startsWith('VORMILEX_') && k !== 'DBUS_SESSION_BUS_ADDRESS'));
    const base = { ...inherited, ...demoEnv };
    delete base.WEBKIT_DISABLE_DMABUF_RENDERER;
    const uptimeBefore = execFileSync('uptime').toString().trim();
    const results = [];
    for (const kind of kinds) results.push(await runKind(kind, root, base, keepassxc));
    const uptimeAfter = execFileSync('uptime').toString().trim();

    const f = (x) => x.toFixed(0).padStart(5);
    const row = (name, v) => `  ${name.padEnd(38)} ${v.map(f).join(' ')}   p50 ${f(median(v))}`;
    const describe = { A: 'no Secret Service', B: 'gnome-keyring without a default collection' };
    let met = true;
    console.log(`exec to the login page interactive (ms), ${runs} runs; goal at most ${goalMs} ms on every start`);
    for (const r of results) {
      console.log(`session ${r.kind}: private session bus, ${describe[r.kind]}`);
      console.log(row('program, fresh profile', r.fresh));
      console.log(row('  field first seen by the poll', r.freshSeen));
      console.log(row('  "phone-ready" mark, under the cover', r.freshMark));
      console.log(row('program, later start', r.later));
      console.log(row('  field first seen by the poll', r.laterSeen));
      console.log(row('  "phone-ready" mark, under the cover', r.laterMark));
      if (r.keepass.length) console.log(row("KeePassXC's first window", r.keepass));
      console.log(`  load average at each round          ${r.loads.join(' | ')}`);
      for (const n of r.notes) console.log(`  ${n}`);
      met = met && [...r.fresh, ...r.later].every((x) => x <= goalMs);
    }
    console.log(`uptime before: ${uptimeBefore}`);
    console.log(`uptime after:  ${uptimeAfter}`);
    console.log(`goal (every start at most ${goalMs} ms): ${met ? 'met' : 'MISSED'}`);
    process.exitCode = met ? 0 : 1;
  } finally {
    demo.stdin.end();
    await stopChild(demo);
    fs.rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

main().then(() => process.exit(process.exitCode ?? 0), (e) => {
  console.error(e && e.stack ? e.stack : String(e));
  process.exit(1);
});
