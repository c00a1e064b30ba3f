// Shared set-up of the engine's page tests: a static server on 127.0.0.1, one
// Chromium, and a stand-in for the native side of the credential view (the
// script message handler that answers chat requests and keeps saved state).
import { createServer } from 'node:http';
import { readFileSync, existsSync } from 'node:fs';
import { join, dirname, extname, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { before, after } from 'node:test';

const here = dirname(fileURLToPath(import.meta.url));
// The engine's bundles: the shipped one, and the page tests' variant (the
// same engine with its functions reachable from the page). The program's
// build names them; by hand, `npm --prefix web run build:autofill` makes them.
const bundleDir = join(here, '..', '..', 'web', 'dist-autofill');

function bundle(variable, file) {
  const path = process.env[variable] || join(bundleDir, file);
  if (!existsSync(path)) throw new Error(`the built engine ${path} is missing (npm --prefix web run build:autofill)`);
  return readFileSync(path, 'utf8');
}

// The engine as the program ships it, or (surface) with its functions exposed.
export function engineSource({ surface = true } = {}) {
  return surface ? bundle('VX_AUTOFILL_ENGINE_SURFACE', 'autofill_engine_surface.js') : bundle('VX_AUTOFILL_ENGINE', 'autofill_engine.js');
}

const CHROMIUM = process.env.VX_CHROMIUM || '/usr/bin/chromium';

// Pages: files under pages/, or bodies registered by a test under a path.
export async function startServer() {
  const routes = new Map();
  const root = join(here, 'pages');
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (routes.has(url.pathname)) {
      const r = routes.get(url.pathname);
      res.writeHead(r.status || 200, Object.assign({ 'content-type': 'text/html; charset=utf-8' }, r.headers || {}));
      res.end(r.body);
      return;
    }
    const file = normalize(join(root, url.pathname));
    if (!file.startsWith(root) || !existsSync(file)) {
      res.writeHead(404);
      res.end('not found');
      return;
    }
    const type = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript' }[extname(file)] || 'application/octet-stream';
    res.writeHead(200, { 'content-type': type });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  return {
    port,
    origin: `http://127.0.0.1:${port}`,
    url: (path) => `http://127.0.0.1:${port}${path}`,
    route: (path, body, extra = {}) => routes.set(path, Object.assign({ body }, extra)),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

export async function launchBrowser() {
  if (!existsSync(CHROMIUM)) {
    throw new Error(`chromium not found at ${CHROMIUM} (Debian package chromium)`);
  }
  return chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox', '--disable-gpu'] });
}

// The native side of one credential view: saved state per origin, handed
// back with the expected host; chat requests answered from a script.
export class NativeStandIn {
  constructor(expectedHost) {
    this.expectedHost = expectedHost;
    this.states = new Map();
    this.chatRequests = [];
    this.chatReplies = [];
    this.messages = [];
  }
  replyWith(...replies) {
    this.chatReplies.push(...replies);
  }
  async handle(origin, message) {
    this.messages.push({ origin, message });
    switch (message && message.kind) {
      case 'chat': {
        this.chatRequests.push(message.request);
        const next = this.chatReplies.shift();
        if (!next) throw new Error('chat service refused');
        if (next.delayMs) await new Promise((r) => setTimeout(r, next.delayMs));
        if (next.fail) throw new Error(next.fail);
        return { status: next.status ?? 200, statusText: next.statusText ?? 'OK', body: next.body };
      }
      case 'state_save':
        this.states.set(origin, message.state);
        return null;
      case 'state_load':
        return { state: this.states.get(origin) ?? null, host: this.expectedHost };
      case 'state_clear':
        this.states.delete(origin);
        return null;
      default:
        throw new Error('unknown message');
    }
  }
}

// A chat-completions reply body whose message content is `content`.
export function chatBody(content) {
  return JSON.stringify({ choices: [{ message: { role: 'assistant', content } }] });
}

// A page with the stand-in handler and the engine injected into every document.
export async function enginePage(browser, { native, clock = false, withEngine = true, shipped = false } = {}) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const logs = [];
  page.on('console', (m) => logs.push(m.text()));
  page.on('pageerror', (e) => logs.push('pageerror ' + e.message));
  if (native) {
    await page.exposeBinding('__vxTestNative', (source, message) => native.handle(new URL(source.frame.url()).origin, message));
    await page.addInitScript(() => {
      const call = window.__vxTestNative;
      window.webkit = { messageHandlers: { vormilexAutofill: { postMessage: (m) => call(JSON.parse(JSON.stringify(m))) } } };
    });
  }
  if (clock) await page.clock.install({ time: new Date('2026-01-01T00:00:00Z') });
  // Playwright wraps init scripts in a function; an indirect eval gives the
  // engine's functions the global scope they have as a user script.
  if (withEngine) await page.addInitScript({ content: `(0, eval)(${JSON.stringify(engineSource({ surface: !shipped }))});` });
  return { context, page, logs };
}

// Starts the entry with the credential's fields.
// Starts the entry with the credential's fields (trace: with the engine's
// diagnostic trace on, which it writes to the console).
export async function startFill(page, fields, { passtype = 'credentials', key = '', host = '127.0.0.1', trace = false } = {}) {
  if (trace) await page.evaluate(([f, t, k, h]) => window.__vormilexAutofill__(f, t, k, h, { trace: true }), [fields, passtype, key, host]);
  else await page.evaluate(([f, t, k, h]) => window.__vormilexAutofill__(f, t, k, h), [fields, passtype, key, host]);
}

export const TRACE_TAG = '[VX Autofill] trace ';

export function credentials(additionalFields) {
  return { additionalFields };
}

export async function values(page, selector = 'input, textarea, select') {
  return page.$$eval(selector, (els) => els.map((e) => [e.id || e.name, e.value]));
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(fn, timeoutMs = 5000, stepMs = 50) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > until) return v;
    await sleep(stepMs);
  }
}

// A test file's page server and browser: started before its tests, closed
// after them; `use` gets both once they are up.
export function useServerAndBrowser(use) {
  let server, browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    use(server, browser);
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
}
