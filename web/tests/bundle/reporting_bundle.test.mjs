// The built pages against their reporting setting (see reporting_bundle.mjs).
//   node tests/bundle/reporting_bundle.test.mjs --dist <built pages> [--dsn <the DSN they were built with>]
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { checkReportingBundle } from './reporting_bundle.mjs';

const webRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const arg = (name, def) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] ?? '' : def;
};
const dist = resolve(arg('--dist', join(webRoot, 'dist')));
const dsn = arg('--dsn', '').trim();
if (!existsSync(join(dist, 'index.html'))) {
  console.error(`FAIL: no built pages in ${dist} (npm run build)`);
  process.exit(1);
}
try {
  checkReportingBundle({ dist, webRoot, dsn });
  console.log(`ok - the pages in ${dist} match the reporting setting (${dsn ? 'a DSN' : 'none'})`);
} catch (e) {
  console.log(`not ok - ${e && e.stack ? e.stack : e}`);
  process.exit(1);
}
