// A vault of 1,000 password records through the stand-in bridge in Chromium:
// the time from the fetch's answer to the listed cards and the mirror's bulk
// add, p50 of 5 loads. Goal: under 1 s. The list draws the cards in view, so
// "listed" is the list holding all 1,000 records with its first screenful
// drawn; scrolling to the end (the last record's card drawn) and the longest
// task of the page during the load are reported beside it.
//   node bench/web/vault_1000.mjs [built page folder, default web/dist] [--shots <folder>]
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, openPage, serve, waitFor } from '../../web/tests/pages/harness.mjs';
import { makeNative, PASS, storedAccount } from '../../web/tests/pages/native_standin.mjs';
import { nodeSeal } from '../../web/tests/support/node_seal.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const args = process.argv.slice(2);
const shotsAt = args.indexOf('--shots');
const shots = shotsAt >= 0 ? resolve(args.splice(shotsAt, 2)[1]) : null;
const dist = resolve(args[0] || join(here, '..', '..', 'web', 'dist'));
const t = new Date().toISOString();
const records = Array.from({ length: 1000 }, (_, i) => ({
  uid: String(i + 1),
  credentials: nodeSeal(JSON.stringify({
    version: 1, uid: `l-${i}`, name: `Site ${i}`, typeofmaindata: 'credentials', onlyble: false, createdate: t, updatedate: t,
    fields: { website: `site${i}.example.com`, servicename: `Site ${i}`, onlyble: false, additionalFields: { username: `user${i}`, password: `Pw-${i}-x!` }, additionalUrls: [] },
  }), PASS),
}));

// From the page's first script on: its long main-thread tasks, and the
// moment the list holds the 1,000 records with its first cards drawn.
const WATCH = `
window.__vxTasks = [];
new PerformanceObserver((l) => { for (const e of l.getEntries()) window.__vxTasks.push([e.startTime, e.duration]); }).observe({ type: 'longtask', buffered: true });
new MutationObserver((_, o) => {
  if (document.querySelector('[data-testid=record-list][data-count="1000"] [data-testid=password-card]')) {
    window.__vxListed = performance.now();
    o.disconnect();
  }
}).observe(document, { childList: true, subtree: true });`;

const { server, origin } = await serve(dist);
const browser = await launch();
const times = [];
try {
  for (let run = 0; run < 5; run++) {
    const native = makeNative({ appData: storedAccount(), records });
    const ctx = await openPage(browser, origin, native.handlers, { init: WATCH });
    // The page's clock: from its fetch to its mirror's bulk add.
    await waitFor(() => ctx.calls.some((c) => c.cmd === 'handledatabaseoperations' && c.args.requestjson.includes('"bulkadd"')), 'bulk add', 30000);
    const bulkAt = ctx.calls.find((c) => c.cmd === 'handledatabaseoperations' && c.args.requestjson.includes('"bulkadd"')).at;
    const answeredAt = ctx.calls.find((c) => c.cmd === 'getcredentials').at;
    // Listed: the list holds the 1,000 records and draws its first cards
    // (the page's clock when it saw that, watched from the page's start).
    const allListed = await waitFor(() => ctx.page.evaluate(() => window.__vxListed ?? null), 'listed', 30000);
    const rows = JSON.parse(ctx.calls.find((c) => c.args.requestjson?.includes('"bulkadd"')).args.requestjson).data.length;
    if (rows !== 1000) throw new Error(`${rows} mirror rows`);
    // The page's own marks: fetched, listed (records opened, sealed again,
    // lists set), mirrored (clear answered, bulk add sent).
    await waitFor(() => ctx.page.evaluate(() => performance.getEntriesByName('vault-mirrored').length > 0), 'marks');
    const m = await ctx.page.evaluate(() => Object.fromEntries(['vault-fetched', 'vault-listed', 'vault-rows', 'vault-cleared', 'vault-mirrored'].map((n) => [n, performance.getEntriesByName(n)[0].startTime])));
    const total = Math.round(Math.max(m['vault-mirrored'], allListed) - m['vault-fetched']);
    // The longest task from the fetch's answer to the bulk add.
    const longest = await ctx.page.evaluate(([from, to]) => Math.round(Math.max(0, ...window.__vxTasks.filter(([at, d]) => at + d > from && at < to).map(([, d]) => d))), [m['vault-fetched'], m['vault-mirrored']]);
    if (shots && run === 0) await ctx.page.screenshot({ path: join(shots, 'vault_1000_top.png') });
    // To the end of the list: the last record's card drawn after one scroll.
    const toEnd = await ctx.page.evaluate(() => new Promise((done) => {
      const area = document.querySelector('[data-testid=dashboard]');
      const t0 = performance.now();
      const last = () => [...document.querySelectorAll('[data-testid=card-name]')].some((e) => e.textContent === 'Site 999');
      const check = () => (last() ? done(Math.round(performance.now() - t0)) : requestAnimationFrame(check));
      area.scrollTop = area.scrollHeight;
      requestAnimationFrame(check);
    }));
    if (shots && run === 0) await ctx.page.screenshot({ path: join(shots, 'vault_1000_end.png') });
    console.log(`  run ${run + 1}: listed ${Math.round(allListed - m['vault-fetched'])} ms, scrolled to the end and drawn in ${toEnd} ms, longest task meanwhile ${longest} ms; records opened ${Math.round(m['vault-listed'] - m['vault-fetched'])} ms, rows sealed ${Math.round(m['vault-rows'] - m['vault-listed'])} ms, clear reply waited for ${Math.round(m['vault-cleared'] - m['vault-rows'])} ms, bulk add handed over ${Math.round(m['vault-mirrored'] - m['vault-cleared'])} ms; bridge round trips ${bulkAt - answeredAt} ms in all`);
    times.push(total);
    await ctx.close();
  }
} finally {
  await browser.close();
  server.close();
}
times.sort((a, b) => a - b);
const p50 = times[Math.floor(times.length / 2)];
console.log(`1,000 records opened, listed and mirrored: p50 ${p50} ms (runs ${times.join(', ')} ms); goal < 1000 ms: ${p50 < 1000 ? 'met' : 'MISSED'}`);
process.exit(p50 < 1000 ? 0 : 1);
