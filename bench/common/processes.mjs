// What the benchmarks read of running processes in /proc.
import fs from 'node:fs';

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
