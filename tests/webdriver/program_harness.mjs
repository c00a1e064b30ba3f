// Shared pieces of the real-program WebDriver scripts that run against the
// loopback demo back end: arguments, waits, child output, a private folder
// tree and the demo back end itself.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

// The value after `name` on the command line, or `def` when it is absent.
export function arg(name, def) {
  const i = process.argv.indexOf(name);
  if (i < 0) {
    if (def !== undefined) return def;
    throw new Error(`missing ${name}`);
  }
  return process.argv[i + 1];
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// Polls until check() gives a truthy value (a throw counts as not yet);
// `tag` names the script in the progress line.
export async function waitFor(check, ms, what, tag) {
  console.log(`${tag}: waiting for ${what}`);
  const end = Date.now() + ms;
  for (;;) {
    let v;
    try { v = await check(); } catch (e) { v = null; }
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(150);
  }
}

export function keepOutput(stream, lines, prefix) {
  readline.createInterface({ input: stream }).on('line', (l) => lines.push(prefix + l));
}

// A folder tree of its own for the program's XDG folders and HOME.
export function privateDirs(prefix) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const dirs = {
    XDG_DATA_HOME: path.join(root, 'data'), XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_CACHE_HOME: path.join(root, 'cache'), XDG_STATE_HOME: path.join(root, 'state'), HOME: path.join(root, 'home'),
  };
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true });
  return { root, dirs };
}

// The demo back end (scripts/demo_backend.py): its process, the settings that
// point the program at it, and its control port. It ends when its stdin closes.
export async function startDemoBackend(lines) {
  const demo = spawn('python3', [path.join(repo, 'scripts', 'demo_backend.py')], { stdio: ['pipe', 'pipe', 'pipe'] });
  keepOutput(demo.stderr, lines, '[demo] ');
  const line = await new Promise((resolve, reject) => {
    demo.once('exit', (c) => reject(new Error(`demo back end ended with ${c}`)));
    readline.createInterface({ input: demo.stdout }).once('line', resolve);
  });
  const env = Object.fromEntries(line.trim().split(' ').map((kv) => kv.split(/=(.*)/s).slice(0, 2)));
  const controlPort = Number(env.VX_DEMO_CONTROL_PORT);
  delete env.VX_DEMO_CONTROL_PORT;
  return { demo, env, controlPort };
}
