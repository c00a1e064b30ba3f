// Our own login pages after the markup families of real sites (pages/families:
// CMS blocks, forum header logins, WebForms names, tables, sign-in beside
// sign-up and password change, other languages, hint values, e-mail as user
// name, autocomplete tokens, odd ids, frames, shadow roots, two-step logins),
// never copied from a site: the engine with the assisted pass off against the
// baseline on the same pages. The safety rule holds now; the comparison with
// the baseline is printed and becomes a check once the engine is reworked.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { useServerAndBrowser } from './harness.mjs';
import { corpusPages, scoreCorpus } from './corpus_runner.mjs';

const PAGES = corpusPages('families');
let server, browser;

useServerAndBrowser((s, b) => {
  server = s;
  browser = b;
});

describe('login page families', () => {
  it(`scores the engine and the baseline on ${PAGES.length} pages`, async () => {
    assert.ok(PAGES.length >= 120, 'at least 120 pages');
    const { tally } = await scoreCorpus({ browser, server, dir: 'families', title: 'login page families' });
    assert.equal(tally.engine.leaks, 0, 'no password outside a password field');
    assert.equal(tally.engine.crossForm, 0, 'no user name in another form than the password\'s');
    assert.ok(tally.engine.right >= tally.baseline.right, `the engine (${tally.engine.right} right) does at least as well as the baseline (${tally.baseline.right} right)`);
    assert.ok(tally.engine.partial < tally.baseline.partial, `the engine (${tally.engine.partial} partial) half-fills fewer pages than the baseline (${tally.baseline.partial} partial)`);
  });
});
