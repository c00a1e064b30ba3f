// Checks a built page folder against the reporting setting it was built
// with: without a DSN no file holds any of the reporting SDK's own strings
// and every page keeps its source policy; with one the SDK is in one chunk
// that only the main window's entry loads, and only the main window's
// connect-src names the DSN's host.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { basename, join, relative } from 'node:path';

// Texts of the SDK's own code (its global carrier and the ingest address's
// query), absent from everything else we ship.
export const SDK_MARKERS = ['__SENTRY__', 'sentry_key', 'sentry_client', 'sentry_version'];

// Source page -> built page name.
const PAGES = { 'index.html': 'index.html', 'utilityButton.html': 'utilityButton.html', 'utilityButtonForms.html': 'utilityButtonForms.html', 'public/splashscreen.html': 'splashscreen.html' };
const REPORTING_PAGE = 'index.html';

function files(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? files(join(dir, e.name)) : [join(dir, e.name)]));
}

export function policyOf(html) {
  const m = /<meta\s+http-equiv="Content-Security-Policy"\s+content="([^"]*)"/i.exec(html);
  return m ? m[1] : null;
}

const connectSrc = (policy) => policy.split(';').map((d) => d.trim()).find((d) => d.startsWith('connect-src'));

// The markers must be the SDK's: each is found in its installed code, so a
// bundle without them is truly without the SDK.
export function checkMarkersAreTheSdks(webRoot) {
  const sdk = join(webRoot, 'node_modules', '@sentry');
  assert.ok(existsSync(join(sdk, 'browser', 'package.json')), `the reporting SDK is not installed in ${sdk} (npm ci)`);
  const code = files(sdk).filter((f) => f.endsWith('.js') && f.includes(`${join('build', '')}`)).map((f) => readFileSync(f));
  for (const m of SDK_MARKERS) assert.ok(code.some((c) => c.includes(m)), `"${m}" is not in the SDK's code`);
}

function scriptsOf(html) {
  return [...html.matchAll(/<(?:script|link)\b[^>]*(?:src|href)="\/([^"]+\.js)"/g)].map((m) => m[1]);
}

// dsn: the setting the folder was built with ('' for none).
export function checkReportingBundle({ dist, webRoot, dsn = '' }) {
  checkMarkersAreTheSdks(webRoot);
  const holders = files(dist)
    .filter((f) => {
      const bytes = readFileSync(f);
      return SDK_MARKERS.some((m) => bytes.includes(m));
    })
    .map((f) => relative(dist, f));
  const origin = dsn ? (() => { const u = new URL(dsn); return `${u.protocol}//${u.host}`; })() : null;

  for (const [source, built] of Object.entries(PAGES)) {
    const want = policyOf(readFileSync(join(webRoot, source), 'utf8'));
    const got = policyOf(readFileSync(join(dist, built), 'utf8'));
    assert.ok(want && got, `${built} has a policy`);
    const widened = origin && built === REPORTING_PAGE ? want.replace("connect-src 'self'", `connect-src 'self' ${origin}`) : want;
    assert.equal(got, widened, `${built}: its policy`);
    assert.equal(connectSrc(got), origin && built === REPORTING_PAGE ? `connect-src 'self' ${origin}` : "connect-src 'self'", `${built}: connect-src`);
  }

  if (!dsn) {
    assert.deepEqual(holders, [], 'no file of the default build holds the reporting SDK');
    return;
  }
  assert.equal(holders.length, 1, `the SDK is in one chunk of its own, not in ${holders.join(', ')}`);
  const chunk = basename(holders[0]);
  assert.match(chunk, /^errorReporting-[\w-]+\.js$/);
  for (const built of Object.values(PAGES)) {
    const html = readFileSync(join(dist, built), 'utf8');
    assert.ok(!html.includes(chunk), `${built} does not load the reporting chunk itself`);
  }
  const entry = scriptsOf(readFileSync(join(dist, REPORTING_PAGE), 'utf8'));
  const loaders = files(dist).filter((f) => f.endsWith('.js') && readFileSync(f, 'utf8').includes(chunk)).map((f) => relative(dist, f));
  assert.ok(loaders.length > 0 && loaders.every((f) => entry.includes(f)), `only the main window's scripts load the chunk (${loaders.join(', ')})`);
  for (const built of Object.values(PAGES).filter((p) => p !== REPORTING_PAGE)) {
    for (const s of scriptsOf(readFileSync(join(dist, built), 'utf8'))) assert.ok(!loaders.includes(s), `${built} loads ${s}, which loads the reporting chunk`);
  }
}
