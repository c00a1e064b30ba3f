// First-load scripts and styles of the two utility pages, compressed with
// gzip (-9) and Brotli (quality 11), against 1.0 x the Brotli bytes of the
// pages this build replaces (90,528 and 117,572).
//   node bench/web/utility_bundle_size.mjs [built page folder, default web/dist]
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const dist = resolve(process.argv[2] || join(new URL('.', import.meta.url).pathname, '..', '..', 'web', 'dist'));
const PAGES = { 'utilityButton.html': 90528, 'utilityButtonForms.html': 117572 };

let missed = 0;
for (const [page, budget] of Object.entries(PAGES)) {
  const html = readFileSync(join(dist, page), 'utf8');
  const refs = [...new Set([...html.matchAll(/<(?:script[^>]*\ssrc|link[^>]*\shref)="(\/assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]))];
  let plain = 0, gz = 0, br = 0;
  console.log(page);
  for (const ref of refs) {
    const bytes = readFileSync(join(dist, ref));
    const g = gzipSync(bytes, { level: 9 }).length;
    const b = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    plain += bytes.length; gz += g; br += b;
    console.log(`  ${ref.padEnd(44)} ${String(bytes.length).padStart(8)} plain ${String(g).padStart(7)} gzip ${String(b).padStart(7)} brotli`);
  }
  const met = br <= budget;
  if (!met) missed++;
  console.log(`  total: ${plain} plain, ${gz} gzip, ${br} Brotli; budget ${budget} Brotli: ${met ? 'met' : 'MISSED'} (${(br / budget).toFixed(2)}x)`);
}
process.exit(missed ? 1 : 0);
