// Loads the splash page from a local server in Debian's chromium and checks
// that it asks for nothing but its own three files, that its content sits in
// the middle of the window at any size, that the background repeats and the
// drawing moves. Saves a screenshot at 1024 x 768.
//   node splash_page.test.mjs --root <page folder> --out <screenshot folder>
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { chromium } from 'playwright-core';

const CHROMIUM = '/usr/bin/chromium';

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  if (i < 0 || i + 1 >= process.argv.length) {
    if (fallback !== undefined) return fallback;
    throw new Error(`missing ${name}`);
  }
  return process.argv[i + 1];
}

const TYPES = { '.html': 'text/html', '.css': 'text/css', '.png': 'image/png', '.js': 'text/javascript' };

// Serves the page folder on 127.0.0.1; records every request path.
function serve(root) {
  const seen = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    seen.push(url.pathname);
    const file = path.normalize(path.join(root, decodeURIComponent(url.pathname)));
    if (!file.startsWith(path.normalize(root) + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, seen, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}

// Reads PNG pixels through a canvas in a blank page; `work` runs there with
// the decoded RGBA arrays and its result comes back.
async function inCanvas(browser, pngs, work, extra) {
  const page = await browser.newPage();
  const result = await page.evaluate(async ({ images, body, extra }) => {
    const decoded = [];
    for (const b64 of images) {
      const img = new Image();
      img.src = `data:image/png;base64,${b64}`;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      decoded.push({ width: img.width, height: img.height, rgba: ctx.getImageData(0, 0, img.width, img.height).data });
    }
    return new Function('images', 'extra', body)(decoded, extra);
  }, { images: pngs.map((p) => p.toString('base64')), body: work, extra });
  await page.close();
  return result;
}

// The RGB of each [x, y] point.
const SAMPLE = `
  const [img] = images;
  return extra.map(([x, y]) => { const i = (y * img.width + x) * 4; return [img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]]; });`;

// How many pixels of the first image are the stroke's blue, and how many
// differ between the two.
const BLUE_AND_CHANGED = `
  const [a, b] = images;
  let blue = 0, changed = 0;
  for (let i = 0; i < a.rgba.length; i += 4) {
    const r = a.rgba[i], g = a.rgba[i + 1], bl = a.rgba[i + 2];
    if (bl > 200 && r < 80 && g > 60 && g < 140) blue++;
    if (Math.abs(r - b.rgba[i]) + Math.abs(g - b.rgba[i + 1]) + Math.abs(bl - b.rgba[i + 2]) > 60) changed++;
  }
  return { blue, changed };`;

async function layout(page) {
  return page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height, cx: r.left + r.width / 2, bottom: r.bottom };
    };
    const logo = document.getElementById('vormilexlogo');
    const tagline = document.querySelector('h4');
    const loader = document.querySelector('svg').parentElement;
    const back = getComputedStyle(document.querySelector('.bg-splash'));
    const t = getComputedStyle(tagline);
    const l = getComputedStyle(logo);
    return {
      viewport: { width: innerWidth, height: innerHeight },
      logo: box(logo),
      logoNatural: { width: logo.naturalWidth, height: logo.naturalHeight },
      logoPadding: [l.paddingTop, l.paddingRight, l.paddingBottom, l.paddingLeft],
      logoAlt: logo.alt,
      tagline: box(tagline),
      taglineText: tagline.textContent,
      taglineStyle: { size: t.fontSize, weight: t.fontWeight, color: t.color, align: t.textAlign },
      loader: box(loader),
      loaderGap: loader.getBoundingClientRect().top - tagline.getBoundingClientRect().bottom,
      background: { image: back.backgroundImage, repeat: back.backgroundRepeat, size: back.backgroundSize },
      scrollWidth: document.documentElement.scrollWidth,
      scripts: document.scripts.length,
      forms: document.forms.length,
      links: document.links.length,
    };
  });
}

function assertCentred(l, what) {
  const mid = l.viewport.width / 2;
  for (const k of ['logo', 'tagline', 'loader']) {
    assert.ok(Math.abs(l[k].cx - mid) <= 1, `${what}: ${k} centre ${l[k].cx}, window middle ${mid}`);
  }
  const contentMid = (l.logo.top + l.loader.bottom) / 2;
  assert.ok(Math.abs(contentMid - l.viewport.height / 2) <= 1,
    `${what}: content from ${l.logo.top} to ${l.loader.bottom}, window middle ${l.viewport.height / 2}`);
  assert.ok(l.scrollWidth <= l.viewport.width, `${what}: no horizontal scrolling`);
}

async function main() {
  const root = path.resolve(arg('--root'));
  const out = path.resolve(arg('--out'));
  assert.ok(fs.existsSync(CHROMIUM), `${CHROMIUM} is missing (Debian package chromium)`);
  const { server, seen, origin } = await serve(root);
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox'] });
  try {
    const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
    const page = await context.newPage();
    const requests = [];
    const problems = [];
    page.on('request', (r) => requests.push(r.url()));
    page.on('requestfailed', (r) => problems.push(`failed: ${r.url()}`));
    page.on('console', (m) => {
      // Chromium asks for /favicon.ico by itself; the page does not.
      if (m.location().url?.endsWith('/favicon.ico')) return;
      if (m.type() === 'error' || m.type() === 'warning') problems.push(`console: ${m.text()} (${m.location().url})`);
    });
    page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));

    await page.goto(`${origin}/splashscreen.html`, { waitUntil: 'load' });
    await page.waitForTimeout(300);

    // Only its own files, from its own origin; no script, form or link.
    const own = [...new Set(requests)].sort();
    assert.deepEqual(own, [
      `${origin}/assets/splashscreen-CpPGGpIz.css`,
      `${origin}/bg-vector.png`,
      `${origin}/splashscreen.html`,
      `${origin}/vormilexlogo.png`,
    ]);
    assert.deepEqual(problems, [], 'no failed request, no policy violation, no error');
    assert.equal(await page.title(), 'Vormilex: Password Manager');
    const csp = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
    assert.match(csp, /default-src 'none'; script-src 'self'; style-src 'self'/);

    const l = await layout(page);
    assert.equal(l.scripts, 0);
    assert.equal(l.forms, 0);
    assert.equal(l.links, 0);
    assert.deepEqual(l.logoNatural, { width: 339, height: 42 });
    assert.deepEqual(l.logoPadding, ['120px', '120px', '120px', '120px']);
    assert.equal(l.logoAlt, 'logo');
    assert.equal(l.logo.width, 339 + 240);
    assert.equal(l.taglineText, 'One tap access to all your accounts');
    assert.deepEqual(l.taglineStyle, { size: '16px', weight: '600', color: 'rgb(255, 255, 255)', align: 'center' });
    assert.equal(l.loader.width, 150);
    assert.equal(l.loader.height, 75);
    assert.ok(Math.abs(l.loaderGap - 32) < 0.5, `2rem below the tagline, not ${l.loaderGap}`);
    assert.match(l.background.image, /bg-vector\.png/);
    assert.equal(l.background.repeat, 'repeat');
    assert.equal(l.background.size, 'auto');
    assertCentred(l, '1024 x 768');

    fs.mkdirSync(out, { recursive: true });
    const shot = await page.screenshot({ path: path.join(out, 'splash-1024x768.png') });
    // The 720-pixel picture repeats to the right: the strip above the logo
    // looks the same 720 pixels further on.
    const points = [[10, 5], [100, 40], [250, 70], [300, 20], [5, 5]];
    const sampled = await inCanvas(browser, [shot], SAMPLE, [...points, ...points.map(([x, y]) => [x + 720, y])]);
    for (let i = 0; i < points.length; i++) {
      assert.deepEqual(sampled[i + points.length], sampled[i], `repeat at (${points[i]})`);
    }
    // Near-black ground.
    const [r, g, b] = sampled[4];
    assert.ok(r < 60 && g < 60 && b < 80, `dark background, not ${[r, g, b]}`);

    // The drawing: blue, and moving.
    const clip = { x: l.loader.left, y: l.loader.top, width: l.loader.width, height: l.loader.height };
    const first = await page.screenshot({ clip });
    await page.waitForTimeout(450);
    const second = await page.screenshot({ clip });
    const { blue, changed } = await inCanvas(browser, [first, second], BLUE_AND_CHANGED);
    assert.ok(blue > 200, `the stroke is #1F62FF blue (${blue} pixels)`);
    assert.ok(changed > 100, `the stroke moves (${changed} pixels changed)`);

    // Other sizes keep it centred, below and above 40rem of width.
    for (const size of [{ width: 1400, height: 900 }, { width: 600, height: 700 }, { width: 800, height: 500 }]) {
      await page.setViewportSize(size);
      await page.waitForTimeout(100);
      assertCentred(await layout(page), `${size.width} x ${size.height}`);
      await page.screenshot({ path: path.join(out, `splash-${size.width}x${size.height}.png`) });
    }
    assert.ok(seen.every((p) => ['/favicon.ico', '/splashscreen.html', '/assets/splashscreen-CpPGGpIz.css', '/bg-vector.png', '/vormilexlogo.png'].includes(p)),
      `the server saw only the page's files: ${seen}`);
    console.log(`splash page: ok; screenshots in ${out}`);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
