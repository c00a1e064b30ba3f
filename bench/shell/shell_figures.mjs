// The shell's figures in one run, beside a bare WebKitGTK program:
//   - bridge round trip of 1000 sequential page commands (shell_bench, native),
//     beside the floor of WebKit's script-message round trip (bare program);
//   - exec to the splash page's load (the program) / to the first page's load
//     (the bare program);
//   - PSS of the program and all its WebKit processes once the main window
//     and the utility button are shown (the fake back end answers the key
//     exchange), and of the bare program with its two windows;
//   - CPU ticks (utime + stime) of the same processes over 20 s idle.
// Run by hand through shell_figures.sh (it provides the display and bus).
//   node shell_figures.mjs --build <release build dir> [--runs N] [--idle S]
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { freePort } from '../common/free_port.mjs';
import { freshHome } from '../common/fresh_home.mjs';
import { stopChild } from '../common/stop_child.mjs';
import { commOf, findOnPath, otherWebProcesses } from '../common/processes.mjs';
import { treePss } from '../common/tree_pss.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.resolve(here, '..', '..');

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const build = path.resolve(option('--build', path.join(source, 'build-accept-rel')));
const runs = Number(option('--runs', '5'));
const idleSeconds = Number(option('--idle', '20'));
// Rounds of the windows-shown figures (PSS, idle CPU), each the program then
// the bare program; the figures are the medians. --shown-only skips the rest.
const shownRuns = Number(option('--shown-runs', '1'));
const shownOnly = process.argv.includes('--shown-only');
// Seconds after the windows have loaded before PSS and the idle window: the
// pages' own start-up work (scripts, layout, the script engine's first
// collections) is over well within 30 s.
const settleSeconds = Number(option('--settle', '3'));
// A folder to keep each measured process's /proc/<pid>/smaps in, for a look
// at where the memory goes (one file per round and process).
const smapsFolder = option('--smaps', '');
if (smapsFolder) fs.mkdirSync(smapsFolder, { recursive: true });
let smapsRound = 0;
const program = path.join(build, 'app', 'vormilex-desktop');
const bare = path.join(build, 'bench', 'bare_webkit', 'bare_webkit');
const shellBench = path.join(build, 'bench', 'shell', 'shell_bench');
const fakeBackend = path.join(source, 'tests', 'fakes', 'backend', 'fake_backend.py');
const clockTicks = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function statFields(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return text.slice(text.lastIndexOf(')') + 2).split(' ');
  } catch (e) { return null; }
}

// The process and every process below it.
function processTree(root) {
  const parents = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const f = statFields(name);
    if (f) parents.set(Number(name), Number(f[1]));
  }
  const tree = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, ppid] of parents) {
      if (tree.has(ppid) && !tree.has(pid)) { tree.add(pid); grew = true; }
    }
  }
  return [...tree];
}

// Pss, Rss and the private pages (USS) of one process, in kB. PSS divides
// each shared page among every process on the machine that maps it, so other
// WebKit programs running meanwhile lower it; USS does not move with them.
function memoryKb(pid) {
  const out = { pss: 0, rss: 0, uss: 0 };
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const get = (key) => Number((text.match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm')) || [0, 0])[1]);
    out.pss = get('Pss');
    out.rss = get('Rss');
    out.uss = get('Private_Clean') + get('Private_Dirty');
  } catch (e) { /* gone */ }
  return out;
}

function cpuTicks(pid) {
  const f = statFields(pid);
  // utime and stime are fields 14 and 15 of the whole line.
  return f ? Number(f[11]) + Number(f[12]) : null;
}

// CPU ticks of each thread of one process: where its wake-ups are.
function threadTicks(pid) {
  const out = new Map();
  let tids = [];
  try { tids = fs.readdirSync(`/proc/${pid}/task`); } catch (e) { return out; }
  for (const tid of tids) {
    try {
      const text = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
      const name = text.slice(text.indexOf('(') + 1, text.lastIndexOf(')'));
      const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
      out.set(tid, { name, ticks: Number(f[11]) + Number(f[12]) });
    } catch (e) { /* gone */ }
  }
  return out;
}


function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.floor((v.length - 1) / 2)];
}

// Starts `file`, resolves once every label in `labels` has reported its load.
function startMeasured(file, args, env, labels) {
  const t0 = process.hrtime.bigint();
  const child = spawn(file, args, { env, cwd: env.HOME, stdio: ['pipe', 'pipe', 'pipe'] });
  const seen = new Map();
  const tail = [];
  const loaded = new Promise((resolve, reject) => {
    const rl = readline.createInterface({ input: child.stdout });
    rl.on('line', (line) => {
      tail.push(line);
      if (tail.length > 40) tail.shift();
      const m = line.match(/^page-loaded (\S+)$/);
      if (!m || seen.has(m[1])) return;
      seen.set(m[1], Number(process.hrtime.bigint() - t0) / 1e6);
      if (labels.every((l) => seen.has(l))) resolve(seen);
    });
    child.stderr.on('data', (d) => { tail.push(String(d).trimEnd()); if (tail.length > 40) tail.shift(); });
    child.once('exit', (code, sig) => reject(new Error(
      `${path.basename(file)} ended (${sig || code}) before loading ${labels.join(', ')}:\n${tail.join('\n')}`)));
  });
  return { child, loaded };
}

// Exec to the first visible window of a program (xdotool waits for it).
async function firstWindow(file, env) {
  const t0 = process.hrtime.bigint();
  const child = spawn(file, [], { env, cwd: env.HOME, stdio: 'ignore' });
  await new Promise((resolve, reject) => {
    const w = spawn('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(child.pid)],
                    { env, stdio: 'ignore' });
    w.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`xdotool ended with ${code}`))));
  });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  await stopChild(child);
  return ms;
}

// A session bus of our own, so that no running instance takes our starts over.
async function startBus(root) {
  const dir = fs.mkdtempSync(path.join(root, 'bus-'));
  const config = path.join(dir, 'session.conf');
  fs.writeFileSync(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=${dir}</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
`);
  const bus = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'],
                    { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await new Promise((resolve, reject) => {
    bus.once('exit', (c) => reject(new Error(`dbus-daemon ended with ${c}`)));
    readline.createInterface({ input: bus.stdout }).once('line', resolve);
  });
  return { bus, address: address.trim() };
}

async function startFakeBackend(root) {
  const dir = fs.mkdtempSync(path.join(root, 'backend-'));
  const fb = spawn('/usr/bin/python3', [fakeBackend, '--dir', dir], { stdio: ['pipe', 'pipe', 'inherit'] });
  const info = await new Promise((resolve, reject) => {
    fb.once('exit', (c) => reject(new Error(`the fake back end ended with ${c}`)));
    readline.createInterface({ input: fb.stdout }).once('line', (l) => resolve(JSON.parse(l)));
  });
  return { fb, info };
}

function bridgeFigures(env) {
  const out = execFileSync(shellBench, ['--benchmark_filter=BM_BridgeRoundTrip', '--benchmark_format=json'],
                           { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const b = JSON.parse(out.toString()).benchmarks[0];
  if (b.error_occurred) throw new Error(`bridge round trip: ${b.error_message}`);
  return { p50_ms: b.p50_us / 1000, p99_ms: b.p99_us / 1000 };
}

// PSS and idle CPU of a running tree, after its windows have loaded.
async function memoryAndIdle(child) {
  await sleep(settleSeconds * 1000);  // let start-up settle
  const tree = processTree(child.pid);
  let pss = 0;
  let uss = 0;
  let rss = 0;
  const parts = [];
  smapsRound += 1;
  for (const pid of tree) {
    if (smapsFolder) {
      try {
        // (/proc files report no size, so they are read, not copied)
        fs.writeFileSync(path.join(smapsFolder, `${smapsRound}-${commOf(pid)}-${pid}.smaps`), fs.readFileSync(`/proc/${pid}/smaps`));
      } catch {
        // the process ended meanwhile
      }
    }
    const kb = memoryKb(pid);
    pss += kb.pss;
    uss += kb.uss;
    rss += kb.rss;
    parts.push(`${commOf(pid)} ${(kb.pss / 1024).toFixed(0)}`);
  }
  const others = otherWebProcesses(tree);
  // The same PSS with other WebKit programs left out (null without the rights).
  const own = treePss(tree);
  if (own && smapsFolder) {
    for (const [pid, byFile] of own.by_pid_file) {
      fs.writeFileSync(path.join(smapsFolder, `${smapsRound}-${commOf(pid)}-${pid}.own.json`),
                       JSON.stringify(Object.fromEntries(byFile)));
    }
  }
  const ownParts = own ? tree.map((pid) => `${commOf(pid)} ${((own.by_pid.get(pid) ?? 0) / 1024).toFixed(0)}`).join(', ') : '';
  const before = new Map(tree.map((pid) => [pid, cpuTicks(pid)]));
  const threadsBefore = threadTicks(child.pid);
  await sleep(idleSeconds * 1000);
  const threadParts = [];
  for (const [tid, { name, ticks: now }] of threadTicks(child.pid)) {
    const used = now - (threadsBefore.get(tid)?.ticks ?? 0);
    if (used > 0) threadParts.push(`${name}:${tid} ${used}`);
  }
  let ticks = 0;
  const tickParts = [];
  for (const pid of processTree(child.pid)) {
    const now = cpuTicks(pid);
    if (now === null) continue;
    const used = now - (before.get(pid) ?? 0);
    ticks += used;
    tickParts.push(`${commOf(pid)} ${used}`);
  }
  return { pss_mb: pss / 1024, own_pss_mb: own ? own.total_kb / 1024 : NaN, own_parts: ownParts, uss_mb: uss / 1024, rss_mb: rss / 1024, others,
           processes: tree.length, parts: parts.join(', '), idle_ticks: ticks,
           tick_parts: tickParts.join(', '), thread_parts: threadParts.join(', ') };
}

async function main() {
  for (const f of [program, bare, shellBench]) {
    if (!fs.existsSync(f)) throw new Error(`missing ${f}: build the release folder first`);
  }
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vx-shell-figures-'));
  const started = [];
  try {
    const { bus, address } = await startBus(root);
    started.push(bus);
    const inherited = Object.fromEntries(
      Object.entries(process.env).filter(([k]) => !k.startsWith('VORMILEX_')));
    const base = { ...inherited, DBUS_SESSION_BUS_ADDRESS: address };
    delete base.WEBKIT_DISABLE_DMABUF_RENDERER;

    let bridge = { p50_ms: NaN, p99_ms: NaN };
    let bareBridge = { p50_ms: NaN, p99_ms: NaN };
    if (!shownOnly) {
      bridge = bridgeFigures(base);
      // WebKit's own floor: the same loop answered at once by a bare program.
      const floor = execFileSync(bare, ['--round-trip', '1000'], { env: base, stdio: ['ignore', 'pipe', 'ignore'] })
        .toString().match(/p50_us ([\d.]+) p99_us ([\d.]+)/);
      bareBridge = { p50_ms: Number(floor[1]) / 1000, p99_ms: Number(floor[2]) / 1000 };
    }

    // Exec to the first page's load: the splash page of the program (its
    // back end out of reach), the first window of the bare program.
    const closed = await freePort();
    const programLoad = [];
    const bareLoad = [];
    // A desktop program of the same kind, started with an empty home.
    const keepassxc = findOnPath('keepassxc');
    const keepassLoad = [];
    for (let i = 0; i < (shownOnly ? 0 : runs); i++) {
      const env = { ...base, ...freshHome(root, 'splash'), VORMILEX_REPORT_PAGE_LOADS: '1',
                    VORMILEX_BACKEND_URL: `https://127.0.0.1:${closed}/` };
      const p = startMeasured(program, [], env, ['splashscreen']);
      programLoad.push((await p.loaded).get('splashscreen'));
      await stopChild(p.child);
      const b = startMeasured(bare, [], { ...base, ...freshHome(root, 'bare') }, ['main']);
      bareLoad.push((await b.loaded).get('main'));
      await stopChild(b.child);
      if (keepassxc) keepassLoad.push(await firstWindow(keepassxc, { ...base, ...freshHome(root, 'keepassxc') }));
    }

    // Memory and idle CPU with both windows shown.
    const { fb, info } = await startFakeBackend(root);
    started.push(fb);
    const local = `https://127.0.0.1:${info.port}`;
    const env = {
      ...base, ...freshHome(root, 'shown'), VORMILEX_REPORT_PAGE_LOADS: '1',
      VORMILEX_BACKEND_URL: `${local}/`, VORMILEX_CA_BUNDLE: info.ca_file,
      VORMILEX_IP_ECHO_URL: `${local}/ipecho`, VORMILEX_FAVICON_URL: `${local}/favicon/`,
      VORMILEX_UPDATE_HOST: `127.0.0.1:${info.port}`, VORMILEX_CHAT_URL: `${local}/chat`,
    };
    const programRounds = [];
    const bareRounds = [];
    let shownAt;
    for (let i = 0; i < shownRuns; i++) {
      const p = startMeasured(program, [], { ...env, ...freshHome(root, 'shown') }, ['main', 'utilitybutton']);
      started.push(p.child);
      shownAt = await p.loaded;
      programRounds.push(await memoryAndIdle(p.child));
      await stopChild(p.child);

      const b = startMeasured(bare, [], { ...base, ...freshHome(root, 'bare-shown') }, ['main', 'utilitybutton']);
      started.push(b.child);
      await b.loaded;
      bareRounds.push(await memoryAndIdle(b.child));
      await stopChild(b.child);
    }
    // The round whose figure is the median stands for the rest.
    const medianOf = (rounds, key) => {
      const sorted = [...rounds].sort((x, y) => x[key] - y[key]);
      return sorted[Math.floor((sorted.length - 1) / 2)];
    };
    const programShown = { ...medianOf(programRounds, 'pss_mb') };
    const bareShown = { ...medianOf(bareRounds, 'pss_mb') };
    for (const [into, rounds] of [[programShown, programRounds], [bareShown, bareRounds]]) {
      const t = medianOf(rounds, 'idle_ticks');
      into.idle_ticks = t.idle_ticks;
      into.tick_parts = t.tick_parts;
    }

    const f = (x, d = 2) => x.toFixed(d);
    console.log('figure                                  program        bare WebKitGTK   target');
    if (!shownOnly) {
      console.log(`bridge round trip p50 (ms)              ${f(bridge.p50_ms, 3).padEnd(14)} ${f(bareBridge.p50_ms, 3).padEnd(16)} <= 0.15`);
      console.log(`bridge round trip p99 (ms)              ${f(bridge.p99_ms, 3).padEnd(14)} ${f(bareBridge.p99_ms, 3).padEnd(16)} <= 1`);
      console.log(`exec to first page load, median (ms)    ${f(median(programLoad), 0).padEnd(14)} ${f(median(bareLoad), 0).padEnd(16)} -`);
      console.log(`  runs (ms)                             ${programLoad.map((x) => f(x, 0)).join(' ')} | ${bareLoad.map((x) => f(x, 0)).join(' ')}`);
      if (keepassLoad.length) {
        const kp = median(keepassLoad);
        console.log(`exec to KeePassXC's first window (ms)    ${f(kp, 0).padEnd(14)} -                program <= ${f(1000 + 1.5 * kp, 0)} (1 s + 1.5x)`);
        console.log(`  runs (ms)                             ${keepassLoad.map((x) => f(x, 0)).join(' ')}`);
      }
    }
    console.log(`exec to main + button shown (ms)        ${f(Math.max(...shownAt.values()), 0).padEnd(14)} -                -`);
    console.log(`PSS, windows shown (MB)                 ${f(programShown.pss_mb, 1).padEnd(14)} ${f(bareShown.pss_mb, 1).padEnd(16)} <= ${f(1.1 * bareShown.pss_mb, 1)} (1.1x)`);
    console.log(`  by process (PSS MB)                   ${programShown.parts} | ${bareShown.parts}`);
    console.log(`  other WebKit web processes running    ${String(programShown.others).padEnd(14)} ${bareShown.others}`);
    // PSS with other WebKit programs' processes left out of each page's sharers.
    const programOwn = medianOf(programRounds, 'own_pss_mb');
    const bareOwn = medianOf(bareRounds, 'own_pss_mb');
    console.log(`PSS, other WebKit programs left out (MB) ${f(programOwn.own_pss_mb, 1).padEnd(14)} ${f(bareOwn.own_pss_mb, 1).padEnd(16)} ${f(programOwn.own_pss_mb / bareOwn.own_pss_mb, 3)}x`);
    console.log(`  by process (MB)                       ${programOwn.own_parts} | ${bareOwn.own_parts}`);
    console.log(`USS, windows shown (MB)                 ${f(programShown.uss_mb, 1).padEnd(14)} ${f(bareShown.uss_mb, 1).padEnd(16)} -`);
    console.log(`RSS, windows shown (MB)                 ${f(programShown.rss_mb, 1).padEnd(14)} ${f(bareShown.rss_mb, 1).padEnd(16)} -`);
    console.log(`CPU ticks in ${idleSeconds} s idle, ${settleSeconds} s after load (${clockTicks}/s) ${String(programShown.idle_ticks).padEnd(14)} ${String(bareShown.idle_ticks).padEnd(16)} <= ${bareShown.idle_ticks}`);
    console.log(`  by process                            ${programShown.tick_parts} | ${bareShown.tick_parts}`);
    const verdict = [
      ...(shownOnly ? [] : [bridge.p50_ms <= 0.15, bridge.p99_ms <= 1]), programShown.pss_mb <= 1.1 * bareShown.pss_mb,
      programShown.idle_ticks <= bareShown.idle_ticks,
    ];
    if (shownRuns > 1) {
      const list = (rounds, key, d) => rounds.map((r) => f(r[key], d)).join(' ');
      console.log(`  PSS runs (MB)                         ${list(programRounds, 'pss_mb', 1)} | ${list(bareRounds, 'pss_mb', 1)}`);
      console.log(`  PSS runs, others left out (MB)        ${list(programRounds, 'own_pss_mb', 1)} | ${list(bareRounds, 'own_pss_mb', 1)}`);
      console.log(`  idle tick runs                        ${list(programRounds, 'idle_ticks', 0)} | ${list(bareRounds, 'idle_ticks', 0)}`);
      for (const r of programRounds) console.log(`  program ticks by process              ${r.tick_parts}`);
      for (const r of programRounds) console.log(`  program ticks by thread               ${r.thread_parts}`);
    }
    console.log(`targets met: ${verdict.filter(Boolean).length} of ${verdict.length}`);
  } finally {
    for (const c of started.reverse()) await stopChild(c);
    fs.rmSync(root, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0), (e) => {
  console.error(e && e.stack ? e.stack : String(e));
  process.exit(1);
});
