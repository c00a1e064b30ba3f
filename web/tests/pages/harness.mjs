// Page-test harness: serves the built pages from 127.0.0.1, drives Debian's
// Chromium through playwright-core, and stands in for the native bridge with
// a script that answers commands from the test, records every call and
// emits events. Any request to another host is refused and recorded. Only
// the native contract's commands are served: a test that answers another
// name fails, and a page that calls one is refused as the program would.
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readFileSync, statSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { chromium } from 'playwright-core';
import { commandWindows, nativeRefusal } from '../support/command_contract.mjs';
import { axeSource, faults, RUN_AXE, SIZES } from '../support/accessibility.mjs';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.woff2': 'font/woff2', '.json': 'application/json', '.ico': 'image/x-icon',
  '.webm': 'video/webm', '.xlsx': 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
};

export const CHROMIUM = process.env.VX_CHROMIUM || '/usr/bin/chromium';

export function serve(root) {
  const base = resolve(root);
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    const file = normalize(join(base, path === '/' ? '/index.html' : path));
    if (!(file === base || file.startsWith(base + sep)) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] || 'application/octet-stream', 'cache-control': 'no-store' });
    res.end(readFileSync(file));
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok({ server, origin: `http://127.0.0.1:${server.address().port}` })));
}

// In the page, before its own scripts.
const STANDIN_BRIDGE = `
(() => {
  const listeners = new Map();
  let nextId = 1;
  window.__vxViolations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__vxReport({ kind: 'csp', directive: e.violatedDirective, blocked: e.blockedURI });
  });
  window.alert = (m) => window.__vxReport({ kind: 'alert', message: String(m) });
  // Every snackbar message as it shows: one may be on screen for less than a
  // poll's time when the hide timer of the one before it runs out.
  window.__vxSnacks = [];
  let lastSnack = null;
  new MutationObserver(() => {
    const m = document.querySelector('[data-testid=snackbar-message]');
    const text = m ? m.textContent : null;
    if (text !== lastSnack && text !== null) window.__vxSnacks.push(text);
    lastSnack = text;
  }).observe(document, { childList: true, subtree: true, characterData: true });
  window.__vormilex__ = {
    label: 'main',
    os: 'linux',
    invoke(cmd, args) {
      return window.__vxInvoke(cmd, args === undefined || args === null ? {} : args, Date.now()).then((r) => {
        if (r.ok) return r.value;
        throw r.error;
      });
    },
    listen(event, handler) {
      const id = nextId++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, handler);
      return Promise.resolve(() => listeners.get(event)?.delete(id));
    },
  };
  window.__vxEmit = (event, payload) => {
    const set = listeners.get(event);
    if (!set) return 0;
    for (const [id, h] of [...set]) h({ event, id, payload });
    return set.size;
  };
})();
`;

export async function launch() {
  if (!existsSync(CHROMIUM)) throw new Error(`no Chromium at ${CHROMIUM}`);
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// One page with a scripted native side. `handlers[cmd](args, ctx)` answers a
// command (its return value) or refuses it (throws the rejection value).
// `init` is a further script run before the page's own; `allow` lists further
// origins (local stand-ins) whose requests go through.
export async function openPage(browser, origin, handlers, { path = '/index.html', viewport = { width: 1280, height: 800 }, init = null, allow = [] } = {}) {
  const windows = commandWindows();
  const unserved = Object.keys(handlers).filter((cmd) => !Object.hasOwn(windows, cmd));
  if (unserved.length) throw new Error(`the stand-in answers names without a native command: ${unserved.join(', ')}`);
  const context = await browser.newContext({ viewport });
  const calls = [];
  const outside = [];
  const reports = [];
  const consoleErrors = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if ([origin, ...allow].some((o) => url.startsWith(o + '/')) || url.startsWith('data:') || url.startsWith('blob:')) return route.continue();
    outside.push(url);
    return route.abort();
  });
  const page = await context.newPage();
  page.on('dialog', (d) => {
    reports.push({ kind: 'dialog', message: d.message() });
    d.dismiss().catch(() => {});
  });
  page.on('console', (m) => {
    if (m.type() === 'error') consoleErrors.push(m.text());
  });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  const ctx = {
    page, calls, outside, reports, consoleErrors,
    emit: (event, payload) => page.evaluate(([e, p]) => window.__vxEmit(e, p), [event, typeof payload === 'string' ? payload : JSON.stringify(payload)]),
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    dbRequests: () => calls.filter((c) => c.cmd === 'handledatabaseoperations').map((c) => JSON.parse(c.args.requestjson)),
    close: () => context.close(),
  };
  await page.exposeFunction('__vxReport', (r) => reports.push(r));
  // `at` is the page's own clock when it made the call.
  await page.exposeFunction('__vxInvoke', async (cmd, args, at) => {
    calls.push({ cmd, args, at: at ?? Date.now() });
    const refusal = nativeRefusal(windows, cmd, 'main');
    if (refusal) return { ok: false, error: refusal };
    const h = handlers[cmd];
    if (!h) return { ok: false, error: `no stand-in answer for ${cmd}` };
    try {
      return { ok: true, value: (await h(args, ctx)) ?? null };
    } catch (error) {
      return { ok: false, error: error instanceof Error ? error.message : error };
    }
  });
  await page.addInitScript(STANDIN_BRIDGE);
  if (init) await page.addInitScript(init);
  await page.goto(origin + path);
  return ctx;
}

// axe-core's script, read on first use.
let axeScript = null;

// axe's serious faults in the page, after the listed exceptions.
export async function accessibilityFaults(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate((axeScript ??= axeSource(import.meta.url)));
  return faults(JSON.parse(await page.evaluate(new Function(RUN_AXE))));
}

export async function assertAccessible(page, name) {
  const found = await accessibilityFaults(page);
  if (found.length) throw new Error(`accessibility faults on the screen ${name}:\n  ${found.join('\n  ')}`);
}

// One screen as a person meets it: axe finds no serious fault in it, and
// when `shots` is set it is saved at each window size (then the first again).
export async function checkScreen(ctx, name, shots) {
  const { page } = ctx;
  const found = await accessibilityFaults(page);
  if (shots) {
    mkdirSync(shots, { recursive: true });
    const first = page.viewportSize();
    for (const size of SIZES) {
      await page.setViewportSize(size);
      // Two frames for the page to lay itself out again (a page on a test's
      // stopped clock draws none: the screenshot then waits for its own).
      await Promise.race([page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))), new Promise((r) => setTimeout(r, 500))]);
      await page.screenshot({ path: join(shots, `${name}-${size.width}x${size.height}.png`) });
    }
    await page.setViewportSize(first);
  }
  if (found.length) throw new Error(`accessibility faults on the screen ${name}:\n  ${found.join('\n  ')}`);
}

export async function waitFor(fn, what, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Ends a page-test program without Chromium: skipped (77), or failed under CI.
export function requireChromium() {
  if (!existsSync(CHROMIUM)) {
    const msg = `page tests need Chromium at ${CHROMIUM} (Debian package "chromium")`;
    if (process.env.CI) {
      console.error(`FAIL: ${msg}`);
      process.exit(1);
    }
    console.log(`SKIP: ${msg}`);
    process.exit(77);
  }
}

// The command line of a page-test program: --dist <built pages>, --shots
// <folder>, --only <part of a test name>. Exits 77 (skipped) when Chromium
// or the pages are missing, or 1 for Chromium under CI.
export function pageTestOptions(defaultDist) {
  const arg = (name, def) => {
    const i = process.argv.indexOf(name);
    return i > 0 ? process.argv[i + 1] : def;
  };
  const dist = resolve(arg('--dist', defaultDist));
  requireChromium();
  if (!existsSync(join(dist, 'index.html'))) {
    console.error(`FAIL: no built pages in ${dist} (npm run build)`);
    process.exit(1);
  }
  const artefacts = process.env.VX_TEST_ARTIFACTS ? join(process.env.VX_TEST_ARTIFACTS, 'pages') : null;
  return { dist, shots: arg('--shots', artefacts), only: arg('--only', null) };
}

// Runs each test (browser, origin, options) in turn and exits with the result.
export async function runPageTests(tests, options) {
  const { server, origin } = await serve(options.dist);
  const browser = await launch();
  let failed = 0;
  try {
    for (const [name, run] of Object.entries(tests)) {
      if (options.only && !name.includes(options.only)) continue;
      const t0 = Date.now();
      try {
        await run(browser, origin, options);
        console.log(`ok - ${name} (${Date.now() - t0} ms)`);
      } catch (e) {
        failed++;
        console.log(`not ok - ${name}\n${e && e.stack ? e.stack : e}`);
      }
    }
  } finally {
    await browser.close();
    server.close();
  }
  console.log(failed ? `${failed} page test(s) failed` : 'all page tests passed');
  process.exit(failed ? 1 : 0);
}
