// Collection plus one manual pass with 10 keys on generated pages of 100 and
// 1,000 fields, against a baseline in the same page and run: one computed
// style and one bounding box per input, then the 10 writes with their events.
// Chromium (Debian's chromium through playwright-core). Run by hand:
//   (cd tests/autofill_engine && npm ci) && node bench/autofill_engine/engine_bench.mjs
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const testDir = join(here, '..', '..', 'tests', 'autofill_engine');
const { startServer, launchBrowser, enginePage } = await import(join(testDir, 'harness.mjs'));

const KEYS = ['username', 'password', 'email', 'mobileno', 'firstname', 'lastname', 'address', 'city', 'zipcode', 'country'];
const ROUNDS = Number(process.env.VX_BENCH_ROUNDS || 15);

// N fields: the 10 that the keys belong to, spread over the page, and filler
// fields of many kinds around them.
function pageHtml(n) {
  const filler = ['text', 'email', 'tel', 'number', 'search', 'date'];
  const parts = [];
  const at = new Map(KEYS.map((k, i) => [Math.floor(((i + 1) * n) / (KEYS.length + 1)), k]));
  for (let i = 0; i < n; i++) {
    if (at.has(i)) {
      const k = at.get(i);
      const type = k === 'password' ? 'password' : k === 'email' ? 'email' : k === 'mobileno' ? 'tel' : 'text';
      parts.push(`<div class="field"><label for="k_${k}">${k}</label><input id="k_${k}" name="${k}" type="${type}"></div>`);
    } else {
      parts.push(`<div class="field"><label for="f${i}">Item ${i} note</label><input id="f${i}" name="item_${i}" type="${filler[i % filler.length]}"></div>`);
    }
  }
  return `<form>${parts.join('')}</form>`;
}

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const server = await startServer();
const browser = await launchBrowser();
server.route('/bench', '<!doctype html><body><div id="root"></div></body>');
const { page } = await enginePage(browser);
await page.goto(server.url('/bench'));
await page.evaluate(() => window.__vormilexAutofill__({}, 'none', '', location.hostname));
const data = Object.fromEntries(KEYS.map((k) => [k, k === 'email' ? 'ann@example.org' : k === 'mobileno' ? '9876543210' : `v-${k}`]));

const rows = [];
for (const n of [100, 1000]) {
  const html = pageHtml(n);
  const times = await page.evaluate(([h, d, rounds]) => {
    const root = document.getElementById('root');
    const engine = [];
    const baseline = [];
    let filledKeys = 0;
    for (let r = 0; r < rounds; r++) {
      root.innerHTML = h;
      let t = performance.now();
      const result = vxDiscoverAndFillFieldsManually(d, false);
      engine.push(performance.now() - t);
      filledKeys = result.filled.length;
      root.innerHTML = h;
      t = performance.now();
      const inputs = root.querySelectorAll('input');
      let sink = 0;
      for (const el of inputs) {
        sink += getComputedStyle(el).display.length + el.getBoundingClientRect().width;
      }
      for (const k of Object.keys(d)) {
        const el = document.getElementById('k_' + k);
        el.focus();
        el.value = d[k];
        el.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: d[k] }));
        el.dispatchEvent(new Event('change', { bubbles: true }));
        el.blur();
      }
      baseline.push(performance.now() - t + (sink < 0 ? 1 : 0));
    }
    return { engine, baseline, filledKeys };
  }, [html, data, ROUNDS]);
  const e = median(times.engine);
  const b = median(times.baseline);
  rows.push({ fields: n, engine_ms: e.toFixed(2), baseline_ms: b.toFixed(2), ratio: (e / b).toFixed(1), filled: `${times.filledKeys}/10` });
}
console.table(rows);
await browser.close();
await server.close();
