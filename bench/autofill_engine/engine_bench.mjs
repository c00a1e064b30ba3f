// The autofill engine against its baseline in Chromium (Debian's chromium
// through playwright-core); the work itself is bench_page.js. Run by hand:
//   (cd tests/autofill_engine && npm ci) && npm --prefix web run build:autofill &&
//   node bench/autofill_engine/engine_bench.mjs
// It runs the engine's page-test bundle (VX_AUTOFILL_ENGINE_SURFACE names
// another, for example the program build's generated/autofill one).
// The WebKitGTK half is bench/autofill_engine/autofill_webkit_bench.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const testDir = join(here, '..', '..', 'tests', 'autofill_engine');
const { startServer, launchBrowser, enginePage } = await import(join(testDir, 'harness.mjs'));

const ROUNDS = Number(process.env.VX_BENCH_ROUNDS || 15);
const BENCH = readFileSync(join(here, 'bench_page.js'), 'utf8');

const server = await startServer();
const browser = await launchBrowser();
server.route('/bench', '<!doctype html><body><div id="root"></div></body>');
const { page } = await enginePage(browser);
await page.goto(server.url('/bench'));
await page.evaluate(() => window.__vormilexAutofill__({}, 'none', '', location.hostname));
const rows = await page.evaluate(`(() => { ${BENCH}\n return vxBenchAll(${ROUNDS}, 5, 1); })()`);
console.table(rows);
await browser.close();
await server.close();
