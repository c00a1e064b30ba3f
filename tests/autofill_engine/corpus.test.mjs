// Login pages written after the markup of real sites (pages/corpus, scripts
// stripped, login fields marked with data-vx-expect): the engine with the
// assisted pass off against a simple baseline, in the same run.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer, launchBrowser, enginePage, NativeStandIn, startFill, credentials, sleep, TRACE_TAG } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const PAGES = readdirSync(join(here, 'pages', 'corpus')).filter((f) => f.endsWith('.html')).sort();
const PASSWORD = 'Pw!corpus-1';
// The shared scoring functions: evaluated in each page before use; the score
// itself runs here, on the fields read from the page.
const SCORING = readFileSync(join(here, 'corpus_scoring.js'), 'utf8');
const inPage = (page, call) => page.evaluate(`(() => { ${SCORING}\n return ${call}; })()`);
const vxCorpusScore = new Function(`${SCORING}\n return vxCorpusScore;`)();

let server, browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function runEngine(path) {
  const native = new NativeStandIn('127.0.0.1');
  const { page, context, logs } = await enginePage(browser, { native, shipped: true });
  await page.goto(server.url(path));
  const username = await inPage(page, 'vxCorpusUsername()');
  await startFill(page, credentials({ username, password: PASSWORD }), { trace: true });
  const until = Date.now() + 4000;
  while (Date.now() < until && !logs.some((l) => l.startsWith('[VX Autofill] Retry fill done') || l.startsWith('[VX Autofill] Manual fill done {filled: 2, unfilled: 0}'))) await sleep(50);
  await sleep(150);
  const fields = await inPage(page, 'vxCorpusFields()');
  await context.close();
  const trace = logs.filter((l) => l.startsWith(TRACE_TAG)).map((l) => l.slice(TRACE_TAG.length));
  return { fields, username, trace };
}

async function runBaseline(path) {
  const { page, context } = await enginePage(browser, { withEngine: false });
  await page.goto(server.url(path));
  const username = await inPage(page, 'vxCorpusUsername()');
  await inPage(page, `vxCorpusBaselineFill(${JSON.stringify(username)}, ${JSON.stringify(PASSWORD)})`);
  const fields = await inPage(page, 'vxCorpusFields()');
  await context.close();
  return { fields, username };
}

describe('login page corpus', () => {
  it(`scores the engine and the baseline on ${PAGES.length} pages`, async () => {
    assert.ok(PAGES.length >= 30, 'at least 30 pages');
    const rows = [];
    for (const file of PAGES) {
      const path = `/corpus/${file}`;
      const engine = await runEngine(path);
      const base = await runBaseline(path);
      rows.push({ page: file, engine: vxCorpusScore(engine.fields, engine.username, PASSWORD), baseline: vxCorpusScore(base.fields, base.username, PASSWORD), trace: engine.trace });
    }
    const tally = (who) => ['right', 'partial', 'wrong'].map((v) => rows.filter((r) => r[who].verdict === v).length);
    const [er, ep, ew] = tally('engine');
    const [br, bp, bw] = tally('baseline');
    const lines = rows.map((r) => `${r.page.padEnd(36)} engine ${r.engine.verdict.padEnd(8)} baseline ${r.baseline.verdict}`);
    lines.push(`engine   right ${er} partial ${ep} wrong ${ew} of ${rows.length}`);
    lines.push(`baseline right ${br} partial ${bp} wrong ${bw} of ${rows.length}`);
    console.log(lines.join('\n'));
    // What each pass saw of the pages the engine did not get right.
    for (const r of rows.filter((x) => x.engine.verdict !== 'right')) console.log(`trace of ${r.page}:\n  ${r.trace.join('\n  ')}`);
    if (process.env.VX_CORPUS_REPORT) writeFileSync(process.env.VX_CORPUS_REPORT, lines.join('\n') + '\n');
    assert.equal(rows.filter((r) => r.engine.leak).length, 0, 'no password outside a password field');
    assert.ok(er >= br, `the engine (${er} right) does at least as well as the baseline (${br} right)`);
  });
});
