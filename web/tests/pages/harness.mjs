// Page-test harness: serves the built pages from 127.0.0.1, drives Debian's
// Chromium through playwright-core, and stands in for the native bridge with
// a script that answers commands from the test, records every call and
// emits events. Any request to another host is refused and recorded.
import { createServer } from 'node:http';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { chromium } from 'playwright-core';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.woff2': 'font/woff2', '.json': 'application/json', '.ico': 'image/x-icon',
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
export async function openPage(browser, origin, handlers, { path = '/index.html', viewport = { width: 1280, height: 800 } } = {}) {
  const context = await browser.newContext({ viewport });
  const calls = [];
  const outside = [];
  const reports = [];
  const consoleErrors = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(origin + '/') || url.startsWith('data:') || url.startsWith('blob:')) return route.continue();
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
    const h = handlers[cmd];
    if (!h) return { ok: false, error: `unknown command ${cmd}` };
    try {
      return { ok: true, value: (await h(args, ctx)) ?? null };
    } catch (error) {
      return { ok: false, error: error instanceof Error ? error.message : error };
    }
  });
  await page.addInitScript(STANDIN_BRIDGE);
  await page.goto(origin + path);
  return ctx;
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

// Runs every test of a table (those whose name holds `only`, when given)
// against the served pages in one Chromium, and exits 1 when one failed.
export async function runTests(tests, dist, only) {
  const { server, origin } = await serve(dist);
  const browser = await launch();
  let failed = 0;
  try {
    for (const [name, run] of Object.entries(tests)) {
      if (only && !name.includes(only)) continue;
      const t0 = Date.now();
      try {
        await run(browser, origin);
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
