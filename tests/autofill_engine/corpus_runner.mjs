// Runs a login page corpus in Chromium: each page once with the engine (the
// assisted pass off) and once with the baseline, in fresh contexts, scored by
// corpus_scoring.js. The engine's diagnostic trace of a page (asked for with
// the trace option) says what each pass saw of its fields.
import { readdirSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { enginePage, NativeStandIn, startFill, credentials, sleep, TRACE_TAG } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const PASSWORD = 'Pw!corpus-1';
const SCORING = readFileSync(join(here, 'corpus_scoring.js'), 'utf8');
const inPage = (page, call) => page.evaluate(`(() => { ${SCORING}\n return ${call}; })()`);
const scoring = new Function(`${SCORING}\n return { vxCorpusScore, vxCorpusExpected, vxCorpusReport };`)();

// The corpus's pages: the .html files of pages/<dir> (its subfolders hold
// the documents that pages load, not pages).
export function corpusPages(dir) {
  return readdirSync(join(here, 'pages', dir)).filter((f) => f.endsWith('.html')).sort();
}

async function runEngine(browser, url) {
  const native = new NativeStandIn('127.0.0.1');
  const { page, context, logs } = await enginePage(browser, { native, shipped: true });
  await page.goto(url);
  const username = await inPage(page, 'vxCorpusUsername()');
  await startFill(page, credentials({ username, password: PASSWORD }), { trace: true });
  const until = Date.now() + 4000;
  while (Date.now() < until && !logs.some((l) => l.startsWith('[VX Autofill] Retry fill done') || l.startsWith('[VX Autofill] Manual fill done {filled: 2, unfilled: 0}'))) await sleep(50);
  await sleep(150);
  const fields = await inPage(page, 'vxCorpusFields()');
  await context.close();
  return { fields, username, trace: logs.filter((l) => l.startsWith(TRACE_TAG)).map((l) => l.slice(TRACE_TAG.length)) };
}

async function runBaseline(browser, url) {
  const { page, context } = await enginePage(browser, { withEngine: false });
  await page.goto(url);
  const username = await inPage(page, 'vxCorpusUsername()');
  await inPage(page, `vxCorpusBaselineFill(${JSON.stringify(username)}, ${JSON.stringify(PASSWORD)})`);
  const fields = await inPage(page, 'vxCorpusFields()');
  await context.close();
  return { fields, username };
}

// Pages scored at the same time, each in contexts of its own: the waits are
// the engine's own timers, so a few pages side by side keep the run short.
const PARALLEL = 4;

async function scorePage(browser, server, dir, file) {
  const url = server.url(`/${dir}/${file}`);
  const engine = await runEngine(browser, url);
  const base = await runBaseline(browser, url);
  return {
    page: file,
    expected: scoring.vxCorpusExpected(engine.fields),
    engine: scoring.vxCorpusScore(engine.fields, engine.username, PASSWORD),
    baseline: scoring.vxCorpusScore(base.fields, base.username, PASSWORD),
    trace: engine.trace,
  };
}

// Scores every page of pages/<dir>, prints the report and writes it to
// $VX_CORPUS_REPORT_DIR/<dir>_chromium.txt when that is set. Gives the rows
// (in page order) and the tally per filler.
export async function scoreCorpus({ browser, server, dir, title }) {
  const files = corpusPages(dir);
  const rows = new Array(files.length);
  let next = 0;
  const worker = async () => {
    while (next < files.length) {
      const i = next++;
      rows[i] = await scorePage(browser, server, dir, files[i]);
    }
  };
  await Promise.all(Array.from({ length: PARALLEL }, worker));
  const { text, tally } = scoring.vxCorpusReport(`${title}, Chromium`, rows);
  console.log(text);
  if (process.env.VX_CORPUS_REPORT_DIR) {
    mkdirSync(process.env.VX_CORPUS_REPORT_DIR, { recursive: true });
    writeFileSync(join(process.env.VX_CORPUS_REPORT_DIR, `${dir}_chromium.txt`), text + '\n');
  }
  return { rows, tally };
}
