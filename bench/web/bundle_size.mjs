// First-load scripts and styles of the main page, compressed with gzip (-9)
// and Brotli (quality 11), against 0.8 x the 325,366 Brotli bytes of the
// page this build replaces.
//   node bench/web/bundle_size.mjs [built page folder, default web/dist]
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const dist = resolve(process.argv[2] || join(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '..', '..', 'web', 'dist'));
const html = readFileSync(join(dist, 'index.html'), 'utf8');
const refs = [...html.matchAll(/<(?:script[^>]*\ssrc|link[^>]*\shref)="(\/assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]);
const BUDGET = Math.floor(325366 * 0.8);
let plain = 0, gz = 0, br = 0;
for (const ref of refs) {
  const bytes = readFileSync(join(dist, ref));
  const g = gzipSync(bytes, { level: 9 }).length;
  const b = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  plain += bytes.length; gz += g; br += b;
  console.log(`${ref.padEnd(40)} ${String(bytes.length).padStart(8)} plain ${String(g).padStart(7)} gzip ${String(b).padStart(7)} brotli`);
}
console.log(`total: ${plain} plain, ${gz} gzip, ${br} Brotli; budget ${BUDGET} Brotli (0.8 x 325,366): ${br <= BUDGET ? 'met' : 'MISSED'} (${(br / 325366).toFixed(2)}x)`);
process.exit(br <= BUDGET ? 0 : 1);
