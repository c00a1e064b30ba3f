// Login pages written after the markup of real sites (pages/corpus, scripts
// stripped, login fields marked with data-vx-expect): the engine with the
// assisted pass off against a simple baseline, in the same run.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer, launchBrowser, enginePage, NativeStandIn, startFill, credentials, sleep } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const PAGES = readdirSync(join(here, 'pages', 'corpus')).filter((f) => f.endsWith('.html')).sort();
const PASSWORD = 'Pw!corpus-1';

let server, browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// Every field of the page (document, open shadow roots, same-origin frames).
function collectFields() {
  const out = [];
  const visit = (root) => {
    root.querySelectorAll('input, textarea').forEach((e) => {
      const type = (e.getAttribute('type') || 'text').toLowerCase();
      if (['hidden', 'checkbox', 'radio', 'submit', 'button'].includes(type)) return;
      out.push({ id: e.id || e.name, expect: e.getAttribute('data-vx-expect'), type, value: e.value, initial: e.defaultValue });
    });
    root.querySelectorAll('*').forEach((e) => e.shadowRoot && visit(e.shadowRoot));
    root.querySelectorAll('iframe').forEach((f) => {
      try {
        if (f.contentDocument) visit(f.contentDocument);
      } catch (err) {
        /* other origin */
      }
    });
  };
  visit(document);
  return out;
}

// The first password field, and the last text or e-mail field before it in its form.
function baselineFill([username, password]) {
  const inputs = Array.from(document.querySelectorAll('input'));
  const pw = inputs.find((e) => (e.getAttribute('type') || '').toLowerCase() === 'password');
  if (!pw) return;
  pw.value = password;
  const scope = inputs.filter((e) => e.form === pw.form && inputs.indexOf(e) < inputs.indexOf(pw));
  const user = scope.filter((e) => ['', 'text', 'email'].includes((e.getAttribute('type') || '').toLowerCase())).pop();
  if (user && !user.value) user.value = username;
}

function score(fields, username) {
  const leak = fields.some((f) => f.value === PASSWORD && f.type !== 'password');
  const marked = fields.filter((f) => f.expect);
  const correct = (f) => (f.expect === 'username' ? f.value === username : f.expect === 'password' ? f.value === PASSWORD : f.value === f.initial);
  const login = marked.filter((f) => f.expect !== 'keep');
  const extras = fields.filter((f) => !f.expect && f.value !== f.initial && (f.value === username || f.value === PASSWORD));
  if (leak || !login.some(correct)) return { verdict: 'wrong', leak };
  if (marked.every(correct) && extras.length === 0) return { verdict: 'right', leak };
  return { verdict: 'partial', leak };
}

async function usernameOf(page) {
  return page.evaluate(() => document.querySelector('meta[name="vx-username"]')?.content || 'ann.lee');
}

async function runEngine(path) {
  const native = new NativeStandIn('127.0.0.1');
  const { page, context, logs } = await enginePage(browser, { native });
  await page.goto(server.url(path));
  const username = await usernameOf(page);
  await startFill(page, credentials({ username, password: PASSWORD }));
  const until = Date.now() + 4000;
  while (Date.now() < until && !logs.some((l) => l.startsWith('[VX Autofill] Retry fill done') || l.startsWith('[VX Autofill] Manual fill done {filled: 2, unfilled: 0}'))) await sleep(50);
  await sleep(150);
  const fields = await page.evaluate(collectFields);
  await context.close();
  return { fields, username };
}

async function runBaseline(path) {
  const { page, context } = await enginePage(browser, { withEngine: false });
  await page.goto(server.url(path));
  const username = await usernameOf(page);
  await page.evaluate(baselineFill, [username, PASSWORD]);
  const fields = await page.evaluate(collectFields);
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
      rows.push({ page: file, engine: score(engine.fields, engine.username), baseline: score(base.fields, base.username) });
    }
    const tally = (who) => ['right', 'partial', 'wrong'].map((v) => rows.filter((r) => r[who].verdict === v).length);
    const [er, ep, ew] = tally('engine');
    const [br, bp, bw] = tally('baseline');
    const lines = rows.map((r) => `${r.page.padEnd(36)} engine ${r.engine.verdict.padEnd(8)} baseline ${r.baseline.verdict}`);
    lines.push(`engine   right ${er} partial ${ep} wrong ${ew} of ${rows.length}`);
    lines.push(`baseline right ${br} partial ${bp} wrong ${bw} of ${rows.length}`);
    console.log(lines.join('\n'));
    if (process.env.VX_CORPUS_REPORT) writeFileSync(process.env.VX_CORPUS_REPORT, lines.join('\n') + '\n');
    assert.equal(rows.filter((r) => r.engine.leak).length, 0, 'no password outside a password field');
    assert.ok(er >= br, `the engine (${er} right) does at least as well as the baseline (${br} right)`);
  });
});
