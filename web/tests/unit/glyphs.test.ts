// @vitest-environment node
// Every character the pages carry must be one the bundled font draws; a sign
// outside it (an arrow, a star, an emoji) falls back to whatever font the
// machine has, or to a box. Such signs are drawn as icons of shared/icons.tsx.
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const web = fileURLToPath(new URL('../..', import.meta.url));

// The code point ranges of the font the pages import, as its style sheet
// declares them: the browser takes nothing else from it.
function bundledRanges(): [number, number][] {
  const css = readFileSync(createRequire(import.meta.url).resolve('@fontsource-variable/inter'), 'utf8');
  const ranges: [number, number][] = [];
  for (const m of css.matchAll(/unicode-range:\s*([^;]+);/g)) {
    for (const part of m[1].split(',')) {
      const [lo, hi] = part.trim().replace(/^U\+/i, '').split('-');
      ranges.push([parseInt(lo, 16), parseInt(hi ?? lo, 16)]);
    }
  }
  return ranges;
}
const RANGES = bundledRanges();
const drawnByBundledFont = (cp: number) => RANGES.some(([lo, hi]) => cp >= lo && cp <= hi);

function pageSources(): string[] {
  const out: string[] = [];
  // The autofill engine's words are read on other sites, never drawn.
  const engine = join(web, 'src', 'autofill');
  const walk = (dir: string) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const p = join(dir, e.name);
      if (e.isDirectory()) {
        if (p !== engine) walk(p);
      } else if (/\.(tsx?|css|html|svg)$/.test(e.name)) out.push(p);
    }
  };
  walk(join(web, 'src'));
  for (const dir of [web, join(web, 'public')]) {
    for (const e of readdirSync(dir, { withFileTypes: true })) if (e.isFile() && e.name.endsWith('.html')) out.push(join(dir, e.name));
  }
  return out;
}

// A character written as an HTML reference or a script escape counts as the
// character itself.
const unescaped = (line: string) =>
  line.replace(/&#x([0-9a-f]+);|&#([0-9]+);|\\u\{([0-9a-f]+)\}|\\u([0-9a-f]{4})/gi, (_m, hex, dec, braced, four) =>
    String.fromCodePoint(dec ? parseInt(dec, 10) : parseInt(hex ?? braced ?? four, 16)),
  );

function foreignCharacters(text: string): string[] {
  const found: string[] = [];
  text.split('\n').map(unescaped).forEach((line, i) => {
    for (const ch of line) {
      const cp = ch.codePointAt(0)!;
      if (cp > 0x7e && !drawnByBundledFont(cp)) found.push(`${i + 1}: U+${cp.toString(16).toUpperCase().padStart(4, '0')} ${ch}`);
    }
  });
  return found;
}

describe('characters of the pages', () => {
  it('the font\'s declared ranges are read', () => {
    expect(RANGES.length).toBeGreaterThan(20);
  });

  it.each([
    ['→', false], ['←', false], ['★', false], ['✓', false], ['✕', false], ['⚠', false], ['⚠️', false], ['🔒', false],
    ['&#x2715;', false], ['\\u274F', false], ['\\u{1F512}', false], ['&#9733;', false],
    ['—', true], ['…', true], ['&#x2013;', true], ['\\u00b7', true], ['–', true], ['•', true], ['·', true], ['×', true], ['©', true], ['−', true], ['ü', true],
  ])('%s is drawn by the bundled font: %s', (ch, drawn) => {
    expect(foreignCharacters(ch).length === 0).toBe(drawn);
  });

  it('no page source holds a character the bundled font does not draw', () => {
    const files = pageSources();
    expect(files.length).toBeGreaterThan(50);
    const found = files.flatMap((f) => foreignCharacters(readFileSync(f, 'utf8')).map((hit) => `${relative(web, f)}:${hit}`));
    expect(found, 'draw these as icons from src/shared/icons.tsx').toEqual([]);
  });
});
