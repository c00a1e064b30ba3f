// The accessibility check every screen passes, in Chromium and in WebKitGTK:
// axe-core runs in the page and no serious or critical violation may remain,
// colour contrast included, beyond the exceptions listed here with their reason.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

// Each exception names the rule, the element (a part of axe's selector for
// it) and why it stands. Keep this the one list.
export const ALLOWED = [];

// axe's script, from the node_modules next to the calling file.
export function axeSource(callerUrl) {
  return readFileSync(createRequire(callerUrl).resolve('axe-core/axe.min.js'), 'utf8');
}

// In the page (axe loaded): the violations, cut to what a report needs.
export const RUN_AXE = `
  const cut = (list, kind) => list.map((v) => ({
    kind, id: v.id, impact: v.impact, help: v.help,
    nodes: v.nodes.map((n) => ({
      target: n.target.join(' '), html: n.html.slice(0, 160),
      why: (n.failureSummary || '').split('\\n').slice(1, 3).join(' '),
      keys: [...n.any, ...n.all, ...n.none].map((c) => (c.data && c.data.messageKey) || c.id),
    })),
  }));
  return axe.run(document, { resultTypes: ['violations', 'incomplete'] })
    .then((r) => JSON.stringify([...cut(r.violations, 'violation'), ...cut(r.incomplete, 'incomplete')]));
`;

const allowed = (rule, target) => ALLOWED.some((a) => a.rule === rule && target.includes(a.target));

// axe leaves text in the colour of its background to a person's review (it
// may be hidden on purpose); on our screens it is text nobody can read.
const unreadable = (v, n) => v.id === 'color-contrast' && n.keys.includes('equalRatio');

// The serious and critical faults left after the exceptions, one line each.
export function faults(results) {
  const out = [];
  for (const v of results) {
    if (v.impact !== 'serious' && v.impact !== 'critical') continue;
    for (const n of v.nodes) {
      if (v.kind === 'incomplete' && !unreadable(v, n)) continue;
      const what = v.kind === 'incomplete' ? 'text in its background\'s colour' : n.why;
      if (!allowed(v.id, n.target)) out.push(`${v.impact} ${v.id} (${v.help}) at ${n.target}: ${n.html} ${what}`.trim());
    }
  }
  return out;
}

export const SIZES = [{ width: 1280, height: 800 }, { width: 1366, height: 768 }];
