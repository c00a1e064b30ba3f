// A stand-in for the error-reporting service's ingest endpoint, for page tests
// in Node: HTTP on 127.0.0.1, `POST /api/<project>/envelope/?sentry_key=<key>`
// with an envelope body (a header line, then item-header and payload pairs),
// answered 200 {"id": <event id>} with the CORS headers the browser needs.
// A wrong path answers 404, a wrong key 401; every request is kept.
import { createServer } from 'node:http';

// Splits an envelope: a JSON header line, then for each item a JSON header
// line and a payload of `length` bytes or up to the next line break.
export function parseEnvelope(body) {
  let at = 0;
  const line = () => {
    let end = body.indexOf(0x0a, at);
    if (end < 0) end = body.length;
    const text = body.subarray(at, end).toString('utf8');
    at = end + 1;
    return text;
  };
  const header = JSON.parse(line());
  const items = [];
  while (at < body.length) {
    const text = line();
    if (text.trim() === '') continue;
    const itemHeader = JSON.parse(text);
    let raw;
    if (typeof itemHeader.length === 'number') {
      raw = body.subarray(at, at + itemHeader.length).toString('utf8');
      at += itemHeader.length + 1;
    } else {
      raw = line();
    }
    let payload = raw;
    try {
      payload = JSON.parse(raw);
    } catch {
      // attachments and the like stay text
    }
    items.push({ header: itemHeader, payload });
  }
  return { header, items };
}

const CORS = {
  'access-control-allow-origin': '*',
  'access-control-allow-methods': 'POST, OPTIONS',
  'access-control-allow-headers': '*',
};

// Resolves to { origin, dsn, requests, envelopes(), events(), waitFor(), close() }.
export function startErrorIngest({ key = '0123456789abcdef0123456789abcdef', project = '4242' } = {}) {
  const requests = [];
  const server = createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const url = new URL(req.url, 'http://127.0.0.1');
      const body = Buffer.concat(chunks);
      const record = { method: req.method, path: url.pathname, query: Object.fromEntries(url.searchParams), headers: req.headers, body: body.toString('utf8'), envelope: null, error: null };
      requests.push(record);
      if (req.method === 'OPTIONS') {
        res.writeHead(204, CORS);
        res.end();
        return;
      }
      if (req.method !== 'POST' || url.pathname !== `/api/${project}/envelope/`) {
        res.writeHead(404, CORS);
        res.end();
        return;
      }
      if (url.searchParams.get('sentry_key') !== key) {
        res.writeHead(401, { ...CORS, 'content-type': 'application/json' });
        res.end('{"detail":"invalid key"}');
        return;
      }
      try {
        record.envelope = parseEnvelope(body);
      } catch (e) {
        record.error = String(e);
        res.writeHead(400, { ...CORS, 'content-type': 'application/json' });
        res.end('{"detail":"bad envelope"}');
        return;
      }
      res.writeHead(200, { ...CORS, 'content-type': 'application/json' });
      res.end(JSON.stringify({ id: record.envelope.header.event_id ?? null }));
    });
  });
  return new Promise((ok) =>
    server.listen(0, '127.0.0.1', () => {
      const origin = `http://127.0.0.1:${server.address().port}`;
      const envelopes = () => requests.filter((r) => r.envelope).map((r) => r.envelope);
      const events = () => envelopes().flatMap((e) => e.items.filter((i) => i.header.type === 'event').map((i) => i.payload));
      ok({
        origin,
        dsn: `http://${key}@127.0.0.1:${server.address().port}/${project}`,
        requests,
        envelopes,
        events,
        async waitFor(pred, what, ms = 15000) {
          const end = Date.now() + ms;
          for (;;) {
            const v = pred();
            if (v) return v;
            if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
            await new Promise((r) => setTimeout(r, 50));
          }
        },
        close: () => new Promise((done) => {
          server.closeAllConnections?.();
          server.close(() => done());
        }),
      });
    }),
  );
}
