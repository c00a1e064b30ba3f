// The autofill benchmark's page and timing loop, run inside a page that has
// the engine (plain functions, no module): the Chromium driver
// (engine_bench.mjs) and the WebKitGTK program (autofill_webkit_bench) both
// evaluate this text, so both browsers run the same work.
//
// Collection plus one manual pass with 10 keys on a generated page of N
// fields, against a baseline in the same page and run: one computed style and
// one bounding box per input, then the 10 writes with their events.

const VX_BENCH_KEYS = ['username', 'password', 'email', 'mobileno', 'firstname', 'lastname', 'address', 'city', 'zipcode', 'country'];

// N fields: the 10 that the keys belong to, spread over the page, and filler
// fields of many kinds around them.
function vxBenchPageHtml(n) {
  const filler = ['text', 'email', 'tel', 'number', 'search', 'date'];
  const parts = [];
  const at = new Map(VX_BENCH_KEYS.map((k, i) => [Math.floor(((i + 1) * n) / (VX_BENCH_KEYS.length + 1)), k]));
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

function vxBenchData() {
  return Object.fromEntries(VX_BENCH_KEYS.map((k) => [k, k === 'email' ? 'ann@example.org' : k === 'mobileno' ? '9876543210' : `v-${k}`]));
}

function vxBenchBaseline(root, data) {
  const inputs = root.querySelectorAll('input');
  let sink = 0;
  for (const el of inputs) sink += getComputedStyle(el).display.length + el.getBoundingClientRect().width;
  for (const k of Object.keys(data)) {
    const el = document.getElementById('k_' + k);
    el.focus();
    el.value = data[k];
    el.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: data[k] }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
    el.blur();
  }
  return sink;
}

// Milliseconds per pass, one figure per round. Each round times `batch`
// passes together, each on a fresh copy of the page, and takes off the time
// of `batch` bare page resets (browsers that round their clock to 1 ms then
// still give sub-millisecond figures).
function vxBenchRun(n, rounds, batch) {
  const root = document.getElementById('root');
  const html = vxBenchPageHtml(n);
  const data = vxBenchData();
  const timed = (work) => {
    const t = performance.now();
    for (let i = 0; i < batch; i++) {
      root.innerHTML = html;
      if (work) work();
    }
    return performance.now() - t;
  };
  const engine = [];
  const baseline = [];
  let filledKeys = 0;
  let sink = 0;
  for (let r = 0; r < rounds; r++) {
    const reset = timed(null);
    engine.push((timed(() => { filledKeys = vxDiscoverAndFillFieldsManually(data, false).filled.length; }) - reset) / batch);
    baseline.push((timed(() => { sink += vxBenchBaseline(root, data); }) - reset) / batch);
  }
  return { fields: n, engine, baseline, filledKeys, sink: sink > 0 };
}

function vxBenchMedian(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// The figures of both page sizes.
function vxBenchAll(rounds, batch100, batch1000) {
  return [vxBenchRun(100, rounds, batch100), vxBenchRun(1000, rounds, batch1000)].map((r) => {
    const e = vxBenchMedian(r.engine);
    const b = vxBenchMedian(r.baseline);
    return { fields: r.fields, engine_ms: Number(e.toFixed(3)), baseline_ms: Number(b.toFixed(3)), ratio: Number((e / b).toFixed(1)), filled: `${r.filledKeys}/10` };
  });
}
