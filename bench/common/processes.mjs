// What the benchmarks read of processes: running ones in /proc, and programs on PATH.
import fs from 'node:fs';
import path from 'node:path';

export function commOf(pid) {
  try { return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch (e) { return '?'; }
}

// WebKit web processes on the machine outside `tree`: each shares the WebKit
// libraries' pages, so the more there are, the lower every PSS reads.
export function otherWebProcesses(tree) {
  let n = 0;
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || tree.includes(Number(name))) continue;
    if (commOf(name).startsWith('WebKitWebProces')) n++;
  }
  return n;
}

// The first executable of that name on PATH, or null.
export function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const f = path.join(dir, name);
    try { fs.accessSync(f, fs.constants.X_OK); return f; } catch (e) { /* not here */ }
  }
  return null;
}
