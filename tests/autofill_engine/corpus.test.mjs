// Login pages written after the markup of real sites (pages/corpus, scripts
// stripped, login fields marked with data-vx-expect): the engine with the
// assisted pass off against a simple baseline, in the same run.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { useServerAndBrowser } from './harness.mjs';
import { corpusPages, scoreCorpus } from './corpus_runner.mjs';

const PAGES = corpusPages('corpus');
let server, browser;

useServerAndBrowser((s, b) => {
  server = s;
  browser = b;
});

describe('login page corpus', () => {
  it(`scores the engine and the baseline on ${PAGES.length} pages`, async () => {
    assert.ok(PAGES.length >= 30, 'at least 30 pages');
    const { tally } = await scoreCorpus({ browser, server, dir: 'corpus', title: 'login page corpus' });
    assert.equal(tally.engine.leaks, 0, 'no password outside a password field');
    assert.ok(tally.engine.right >= tally.baseline.right, `the engine (${tally.engine.right} right) does at least as well as the baseline (${tally.baseline.right} right)`);
  });
});
