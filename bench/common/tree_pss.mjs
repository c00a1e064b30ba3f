// PSS of a process tree with other WebKit programs on the machine left out:
// each resident page of the tree is divided among all its mappings on the
// machine (as PSS does) except those of processes outside the tree that map
// WebKit, so another WebKit test or a browser running meanwhile does not
// lower it.
// Needs the page frame numbers of /proc/<pid>/pagemap and /proc/kpagecount,
// which only a process with CAP_SYS_ADMIN reads; without them it is null.
import fs from 'node:fs';

const PAGE = 4096;
const ZERO_PAGE_FLAG = 1n << 24n;

// The address ranges (in pages) of a process that hold resident pages; with
// `files`, only those that map one of these files. Every file name seen is
// added to `seen` when given.
function residentRanges(pid, files, seen) {
  const out = [];
  let range = null;
  let file = '';
  for (const line of fs.readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = line.match(/^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \d+\s*(.*)$/);
    if (head) {
      file = head[3].trim();
      if (seen && file.startsWith('/')) seen.add(file);
      range = files && !files.has(file) ? null
        : [parseInt(head[1], 16) / PAGE, parseInt(head[2], 16) / PAGE, file];
      continue;
    }
    const rss = line.match(/^Rss:\s+(\d+) kB/);
    if (rss && range && Number(rss[1]) > 0) out.push(range);
  }
  return out;
}

// Frame numbers of every present page of a process, one per mapping of it;
// `names` (when given) gets the mapped file's name of each, in step.
function frames(pid, files, seen, names) {
  const out = [];
  const fd = fs.openSync(`/proc/${pid}/pagemap`, 'r');
  const chunk = 1 << 16;
  const buf = Buffer.alloc(chunk * 8);
  const words = new Uint32Array(buf.buffer, buf.byteOffset, chunk * 2);
  try {
    for (const [start, end, file] of residentRanges(pid, files, seen)) {
      for (let first = start; first < end; first += chunk) {
        const n = Math.min(chunk, end - first);
        const got = fs.readSync(fd, buf, 0, n * 8, first * 8) >> 3;
        for (let i = 0; i < got; i++) {
          const hi = words[2 * i + 1];
          // Bit 63 present; bits 0-54 the frame number.
          if (hi & 0x80000000) {
            out.push((hi & 0x7fffff) * 4294967296 + words[2 * i]);
            if (names) names.push(file);
          }
        }
      }
    }
  } finally {
    fs.closeSync(fd);
  }
  return out;
}

// Processes of other WebKit programs: every process outside the tree that
// maps WebKit's or JavaScriptCore's library (a web or network process, the
// program that started it, a test program linked with WebKit).
function otherWebKitProcesses(tree) {
  const mine = new Set(tree);
  const out = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || mine.has(Number(name))) continue;
    let maps = '';
    try { maps = fs.readFileSync(`/proc/${name}/maps`, 'utf8'); } catch { continue; }
    if (/libwebkit2gtk|libjavascriptcoregtk/.test(maps)) out.push(Number(name));
  }
  return out;
}

function readEntry(fd, pfn, buf) {
  return fs.readSync(fd, buf, 0, 8, pfn * 8) === 8 ? buf.readBigUInt64LE(0) : null;
}

// { total_kb, by_pid, by_pid_file } in kB (by_pid_file: for each process, the
// share of each mapped file, '' for anonymous memory), or null when the frame
// numbers are hidden.
export function treePss(tree) {
  const perPid = new Map();
  const namesOf = new Map();
  const files = new Set();
  for (const pid of tree) {
    const names = [];
    try {
      perPid.set(pid, frames(pid, null, files, names));
      namesOf.set(pid, names);
    } catch { /* ended meanwhile */ }
  }
  const ours = new Set();
  for (const list of perPid.values()) for (const f of list) ours.add(f);
  if (![...ours].some((f) => f !== 0)) return null;
  const others = new Map();
  for (const pid of otherWebKitProcesses(tree)) {
    let list = [];
    // Only file pages can be shared with another program.
    try { list = frames(pid, files); } catch { /* ended meanwhile */ }
    for (const f of list) if (ours.has(f)) others.set(f, (others.get(f) ?? 0) + 1);
  }
  const counts = fs.openSync('/proc/kpagecount', 'r');
  const flags = fs.openSync('/proc/kpageflags', 'r');
  const buf = Buffer.alloc(8);
  const share = new Map();
  try {
    for (const f of ours) {
      // The kernel's shared zero page is not memory of ours (smaps leaves it out).
      const fl = readEntry(flags, f, buf);
      if (fl === null || (fl & ZERO_PAGE_FLAG)) continue;
      const mapped = Number(readEntry(counts, f, buf) ?? 1n);
      share.set(f, 4 / Math.max(1, mapped - (others.get(f) ?? 0)));
    }
  } finally {
    fs.closeSync(counts);
    fs.closeSync(flags);
  }
  const byPid = new Map();
  const byPidFile = new Map();
  let total = 0;
  for (const [pid, list] of perPid) {
    const names = namesOf.get(pid);
    const byFile = new Map();
    let kb = 0;
    list.forEach((f, i) => {
      const part = share.get(f) ?? 0;
      kb += part;
      byFile.set(names[i], (byFile.get(names[i]) ?? 0) + part);
    });
    byPid.set(pid, kb);
    byPidFile.set(pid, byFile);
    total += kb;
  }
  return { total_kb: total, by_pid: byPid, by_pid_file: byPidFile };
}
