// Where each process's PSS goes, from the maps that shell_figures.mjs keeps
// with --smaps: per process kind, the median over rounds of each share
// (the binary, WebKit, the libraries libcurl brings, other libraries, heap
// and anonymous pages, shared memory). The program's rounds are the odd
// ones, the bare program's the even ones (shell_figures measures them in
// turn).
//   node pss_table.mjs <smaps folder> [--libs] [--smaps-pss]
// Where the run kept them, the shares are those with other WebKit programs
// left out (see bench/common/tree_pss.mjs). --libs also lists the libraries
// mapped in the program's UI process and in no process of the bare program,
// with their PSS and private dirty pages.
import fs from 'node:fs';
import path from 'node:path';

const folder = process.argv[2];
if (!folder) {
  console.error('usage: node pss_table.mjs <smaps folder> [--libs] [--smaps-pss]');
  process.exit(2);
}
const listLibs = process.argv.includes('--libs');
// --smaps-pss: the PSS of the kept smaps even where the run also kept the
// figures with other WebKit programs left out (the .own.json files).
const useOwn = !process.argv.includes('--smaps-pss');

// The HTTP client's own libraries and what they pull in.
const httpStack = /\/lib(curl|ssl|crypto|gnutls|nettle|hogweed|gmp|p11-kit|tasn1|ldap|lber|sasl2|ssh2|rtmp|krb5|k5crypto|krb5support|gssapi_krb5|com_err|keyutils|psl|nghttp2|idn2|unistring|brotli\w*|zstd)[-.]/;

function classify(name, binary) {
  if (!name) return 'heap and anonymous';
  if (name === '[heap]' || name === '[stack]' || name.startsWith('[anon')) return 'heap and anonymous';
  if (name.startsWith('[')) return 'other';
  if (name.endsWith(binary)) return 'own binary';
  if (/libwebkit2gtk|libjavascriptcoregtk/.test(name)) return 'WebKit and JSC code';
  if (httpStack.test(name)) return 'libcurl and its TLS stack';
  if (/^\/(SYSV|memfd:|dev\/shm|dev\/dri)/.test(name) || name.startsWith('/memfd')) return 'shared memory';
  if (/\.so(\.|$)/.test(name)) return 'other libraries';
  return 'other files';
}

// One entry per mapping: name, Pss and Private_Dirty in kB.
function mappings(file) {
  const out = [];
  let cur = null;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const head = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/);
    if (head) {
      cur = { name: head[1].trim(), pss: 0, dirty: 0 };
      out.push(cur);
      continue;
    }
    const f = line.match(/^(Pss|Private_Dirty):\s+(\d+) kB/);
    if (f && cur) cur[f[1] === 'Pss' ? 'pss' : 'dirty'] += Number(f[2]);
  }
  return out;
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor((v.length - 1) / 2)];

// round -> kind -> category -> kB
const rounds = new Map();
const libsOf = { program: new Map(), bare: new Set() };
for (const file of fs.readdirSync(folder)) {
  const m = file.match(/^(\d+)-(.+)-(\d+)\.smaps$/);
  if (!m) continue;
  const round = Number(m[1]);
  const side = round % 2 === 1 ? 'program' : 'bare';
  const comm = m[2];
  const kind = /WebProces/.test(comm) ? 'web process' : /NetworkPr/.test(comm) ? 'network process'
    : /^(vormilex|bare_webkit)/.test(comm) ? 'UI process' : comm;
  const binary = side === 'program' ? '/vormilex-desktop' : '/bare_webkit';
  if (!rounds.has(round)) rounds.set(round, { side, kinds: new Map() });
  const kinds = rounds.get(round).kinds;
  if (!kinds.has(kind)) kinds.set(kind, new Map());
  const cats = kinds.get(kind);
  // With the PSS of other WebKit programs left out, when the run kept it.
  const ownFile = path.join(folder, file.replace(/\.smaps$/, '.own.json'));
  let list = mappings(path.join(folder, file));
  if (useOwn && fs.existsSync(ownFile)) {
    const dirty = new Map();
    for (const map of list) dirty.set(map.name, (dirty.get(map.name) ?? 0) + map.dirty);
    list = Object.entries(JSON.parse(fs.readFileSync(ownFile, 'utf8')))
      .map(([name, pss]) => ({ name, pss, dirty: dirty.get(name) ?? 0 }));
  }
  for (const map of list) {
    const cat = classify(map.name, binary);
    cats.set(cat, (cats.get(cat) ?? 0) + map.pss);
    cats.set('total', (cats.get('total') ?? 0) + map.pss);
    if (side === 'bare') libsOf.bare.add(map.name);
    if (side === 'program' && kind === 'UI process' && /\.so/.test(map.name)) {
      const e = libsOf.program.get(map.name) ?? new Map();
      const r = e.get(round) ?? { pss: 0, dirty: 0 };
      r.pss += map.pss;
      r.dirty += map.dirty;
      e.set(round, r);
      libsOf.program.set(map.name, e);
    }
  }
}

const sides = ['program', 'bare'];
const kinds = ['UI process', 'web process', 'network process'];
const cats = ['total', 'own binary', 'libcurl and its TLS stack', 'WebKit and JSC code', 'other libraries',
              'heap and anonymous', 'shared memory', 'other files', 'other'];
const mb = (kb) => (kb / 1024).toFixed(1);
const sideRounds = (side) => [...rounds.values()].filter((r) => r.side === side);
console.log(`rounds: program ${sideRounds('program').length}, bare ${sideRounds('bare').length}; medians in MB`);
console.log(`| process | share | program | bare |`);
console.log(`|---|---|---|---|`);
const totals = { program: [], bare: [] };
for (const side of sides) {
  for (const r of sideRounds(side)) {
    let t = 0;
    for (const c of r.kinds.values()) t += c.get('total') ?? 0;
    totals[side].push(t);
  }
}
console.log(`| all | total | ${mb(median(totals.program))} | ${mb(median(totals.bare))} |`);
for (const kind of kinds) {
  for (const cat of cats) {
    const v = sides.map((side) => {
      const vals = sideRounds(side).map((r) => {
        const c = r.kinds.get(kind);
        if (!c) return 0;
        // Two web processes (one per view) in a round: summed.
        return c.get(cat) ?? 0;
      });
      return vals.length ? median(vals) : 0;
    });
    if (cat !== 'total' && v[0] < 50 && v[1] < 50) continue;
    console.log(`| ${kind} | ${cat} | ${mb(v[0])} | ${mb(v[1])} |`);
  }
}

if (listLibs) {
  console.log('\nlibraries in the program\'s UI process and in no bare process (median kB):');
  let pss = 0;
  let dirty = 0;
  const rows = [];
  for (const [name, byRound] of libsOf.program) {
    if (libsOf.bare.has(name)) continue;
    const p = median([...byRound.values()].map((r) => r.pss));
    const d = median([...byRound.values()].map((r) => r.dirty));
    rows.push([name, p, d]);
    if (httpStack.test(name)) { pss += p; dirty += d; }
  }
  rows.sort((a, b) => b[1] - a[1]);
  for (const [name, p, d] of rows) {
    console.log(`  ${String(Math.round(p)).padStart(6)} pss ${String(d).padStart(5)} dirty  ${httpStack.test(name) ? '[http] ' : ''}${name}`);
  }
  console.log(`  libcurl and its TLS stack, not in the bare program: PSS ${Math.round(pss)} kB, private dirty ${dirty} kB`);
}
