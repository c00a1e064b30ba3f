// The main window's error reporting in Chromium. The test builds the pages
// with a reporting DSN that points at a local stand-in of the ingest endpoint
// (into a temporary folder; the program's own pages stay without it), signs in
// with a PIN, opens records, and throws one error in the page: exactly that
// error arrives, and no envelope holds the mobile number, the PIN, the pass,
// the token, record content or the page's address beyond its origin.
//   node tests/pages/error_reporting_pages.test.mjs [--shots <folder>]
// Exit 77 (skipped) when Chromium is missing, unless CI is set: then it fails.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startErrorIngest } from '../../../tests/fakes/error_ingest/error_ingest.mjs';
import { checkReportingBundle } from '../bundle/reporting_bundle.mjs';
import { nodeDerivePass, nodeSeal } from '../support/node_seal.mjs';
import { launch, openPage, requireChromium, serve, waitFor } from './harness.mjs';
import { makeNative, PHONE, SALT, storedAccount } from './native_standin.mjs';

const webRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const shotsAt = process.argv.indexOf('--shots');
const shots = shotsAt > 0 ? process.argv[shotsAt + 1] : null;

requireChromium();

// What the page holds and no report may carry.
const PIN = '5807';
const PASS = nodeDerivePass(PIN, SALT);
const TOKEN = 'TOKEN-PIN';
const t = '2026-01-01T10:00:00.000Z';
const record = (uid, kind, name, fields) => JSON.stringify({ version: 1, uid, name, typeofmaindata: kind, fields, onlyble: false, createdate: t, updatedate: t });
const CONTENT = ['Reporting Forge', 'forge.example.net', 'forge-user-77', 'F0rge!Secret#77', 'Rhea Reporter', 'rhea@example.org', '5500 0000 0000 0004'];
const records = [
  { uid: '51', credentials: nodeSeal(record('l-51', 'credentials', CONTENT[0], { website: CONTENT[1], servicename: CONTENT[0], onlyble: false, additionalFields: { username: CONTENT[2], password: CONTENT[3] }, additionalUrls: [] }), PASS) },
  { uid: '52', credentials: nodeSeal(record('l-52', 'credit_cards', CONTENT[4], { cardholdername: CONTENT[4], cardnumber: CONTENT[6], expirydate: '11/31', cvv: '909', cardtype: 'Credit' }), PASS) },
  { uid: '53', credentials: nodeSeal(record('l-53', 'personal_information', 'Personal Information', { name: CONTENT[4], email: CONTENT[5], phone: PHONE, additionalFields: {} }), PASS) },
];
const THROWN = 'vault view failed in the reporting test';
const RELEASE = 'vormilex-desktop@2.1.0-release.20260402.33-0033';

function buildWithDsn(outDir, dsn) {
  const vite = join(webRoot, 'node_modules', 'vite', 'bin', 'vite.js');
  const r = spawnSync(process.execPath, [vite, 'build', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'error'], {
    cwd: webRoot,
    env: { ...process.env, VX_ERROR_REPORTING_DSN: dsn },
    encoding: 'utf8',
  });
  if (r.status !== 0) throw new Error(`the page build with a DSN failed:\n${r.stdout}\n${r.stderr}`);
}

// Every text an envelope request carried: its address, headers and body.
const carried = (req) => [req.path, JSON.stringify(req.query), JSON.stringify(req.headers), req.body].join('\n');

async function thrownErrorArrivesClean(browser, origin, ingest) {
  const native = makeNative({ appData: storedAccount({ token: '', pass: null }), records, rightPin: PIN });
  const ctx = await openPage(browser, origin, native.handlers, { allow: [ingest.origin] });
  const { page } = ctx;
  // Sign in with the PIN; the dashboard opens the records with the pass.
  await page.locator('#mpin1').waitFor();
  for (const [i, d] of [...PIN].entries()) await page.locator(`#mpin${i + 1}`).fill(d);
  await page.locator('#btnMasterPin').click();
  await page.getByTestId('dashboard').waitFor();
  await waitFor(async () => (await page.getByTestId('card-name').allTextContents()).includes(CONTENT[0]), 'the record shown');
  await page.getByTestId('password-card').first().getByRole('button', { name: 'View' }).click();
  await waitFor(async () => (await page.getByTestId('view-username').textContent()) === CONTENT[2], 'the record opened');
  await page.getByRole('dialog').getByRole('button', { name: /close/i }).first().click();
  await page.getByRole('dialog').waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Payment Cards' }).click();
  await page.getByRole('button', { name: 'Personal Info' }).click();
  await page.getByTestId('personal-panel').waitFor();
  if (shots) {
    mkdirSync(shots, { recursive: true });
    await page.screenshot({ path: join(shots, 'error-reporting-dashboard.png') });
  }

  await page.evaluate((message) => {
    setTimeout(() => {
      throw new Error(message);
    }, 0);
  }, THROWN);
  const thrown = () => ingest.events().filter((e) => e.exception?.values?.some((v) => v.value === THROWN));
  await ingest.waitFor(() => thrown().length > 0, 'the thrown error at the ingest endpoint');
  // A logged error whose text quotes what the native side sent (the JSON
  // reader's message repeats the start of a bad payload: here the token).
  await ctx.emit('bluetoothevent', `${TOKEN} ${PHONE}`);
  const parseError = () => ingest.events().find((e) => e.message === 'useBluetoothEvents Error parsing event payload');
  await ingest.waitFor(parseError, 'the logged error at the ingest endpoint');

  assert.equal(thrown().length, 1, 'the thrown error arrives once');
  const event = thrown()[0];
  const [value] = event.exception.values;
  assert.equal(value.type, 'Error');
  assert.equal(value.mechanism?.handled, false);
  assert.equal(event.level, 'error');
  assert.equal(event.release, RELEASE);
  assert.equal(event.environment, 'production');
  assert.deepEqual(event.tags, { clienttype: 'mainwindow' });
  assert.equal(event.user, undefined, 'no user');
  assert.equal(event.request?.url, origin, 'the page address cut to its origin');
  assert.deepEqual(Object.keys(event.request?.headers ?? {}), ['User-Agent']);
  for (const e of ingest.events()) {
    const categories = (e.breadcrumbs ?? []).map((b) => b.category);
    assert.ok(categories.every((c) => typeof c === 'string' && c.startsWith('sentry.')), `no console, click, navigation or request breadcrumbs: ${categories}`);
  }

  const logged = parseError();
  assert.equal(logged.level, 'error');
  assert.equal(logged.extra.cachedVersionName, '2.1.0-release.20260402.33-0033');
  assert.match(String(logged.extra.object), /^SyntaxError: .*\[redacted\]/);

  // Nothing of the account, its secrets, the records or the page's address,
  // in any request the endpoint received.
  assert.ok(ingest.requests.length > 0);
  const pinAlone = new RegExp(`(?<![0-9A-Za-z])${PIN}(?![0-9A-Za-z])`);
  for (const req of ingest.requests) {
    assert.equal(req.path, '/api/4242/envelope/');
    assert.ok(req.envelope, `an envelope: ${req.error}`);
    const text = carried(req);
    for (const secret of [PHONE, PASS, TOKEN, ...CONTENT, ...records.map((r) => r.credentials.slice(0, 24))]) {
      assert.ok(!text.includes(secret), `no envelope holds "${secret.slice(0, 6)}…"`);
    }
    assert.ok(!pinAlone.test(text), 'no envelope holds the PIN');
    for (const address of [`${origin}/index.html`, '#/dashboard', '/dashboard']) assert.ok(!text.includes(address), `no envelope holds ${address}`);
  }
  assert.deepEqual(ctx.outside, [], 'no request left 127.0.0.1');
  assert.deepEqual(ctx.reports, [], 'no policy violation, alert or dialog');
  await ctx.close();
}

const tmp = mkdtempSync(join(tmpdir(), 'vx-reporting-pages-'));
const ingest = await startErrorIngest();
let failed = 0;
const step = async (name, run) => {
  const t0 = Date.now();
  try {
    await run();
    console.log(`ok - ${name} (${Date.now() - t0} ms)`);
  } catch (e) {
    failed++;
    console.log(`not ok - ${name}\n${e && e.stack ? e.stack : e}`);
  }
};
try {
  const dist = join(tmp, 'pages');
  let built = false;
  await step('the pages built with a DSN carry the reporting chunk and widen the main window\'s connect-src only', () => {
    buildWithDsn(dist, ingest.dsn);
    built = true;
    checkReportingBundle({ dist, webRoot, dsn: ingest.dsn });
  });
  if (built) {
    const { server, origin } = await serve(dist);
    const browser = await launch();
    try {
      await step('one thrown error reaches the ingest endpoint, without the account, its secrets, records or the page address', () =>
        thrownErrorArrivesClean(browser, origin, ingest));
    } finally {
      await browser.close();
      server.close();
    }
  }
} finally {
  await ingest.close();
  rmSync(tmp, { recursive: true, force: true });
}
console.log(failed ? `${failed} page test(s) failed` : 'all page tests passed');
process.exit(failed ? 1 : 0);
