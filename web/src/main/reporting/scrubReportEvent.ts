// What may leave the main window in an error report: errors and warnings
// only, no user and no mobile number, the page's address cut to its origin,
// extras redacted as the logger redacts, and the signed-in account's number,
// pass and token replaced wherever a text holds them (an error message that
// quotes a native answer, say).
import type { ErrorEvent } from '@sentry/browser';
import { REDACTED, redact } from '../../shared/redact';

type Request = NonNullable<ErrorEvent['request']>;

function originOf(address: string): string | undefined {
  try {
    const u = new URL(address);
    // URL.origin is "null" for the program's own scheme
    return u.host === '' ? undefined : `${u.protocol}//${u.host}`;
  } catch {
    return undefined;
  }
}

function scrubRequest(request: Request): Request {
  const out: Request = {};
  const origin = request.url === undefined ? undefined : originOf(request.url);
  if (origin !== undefined) out.url = origin;
  const agent = request.headers?.['User-Agent'];
  if (agent !== undefined) out.headers = { 'User-Agent': agent };
  return out;
}

function replaceTexts(value: unknown, secrets: readonly string[], depth = 0): unknown {
  if (typeof value === 'string') {
    let text = value;
    for (const s of secrets) text = text.split(s).join(REDACTED);
    return text;
  }
  if (value === null || typeof value !== 'object' || depth > 32) return value;
  if (Array.isArray(value)) return value.map((v) => replaceTexts(v, secrets, depth + 1));
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(value)) out[k] = replaceTexts(v, secrets, depth + 1);
  return out;
}

// `secrets` are the values no report may carry; empty ones are ignored.
// Answers null for an event that is not sent.
export function scrubReportEvent(event: ErrorEvent, secrets: readonly (string | null | undefined)[]): ErrorEvent | null {
  if (event.level !== 'error' && event.level !== 'warning') return null;
  const e: ErrorEvent = { ...event };
  delete e.user;
  if (e.tags) {
    const { mobileno: _dropped, ...tags } = e.tags;
    e.tags = tags;
  }
  if (e.request) e.request = scrubRequest(e.request);
  if (e.extra) e.extra = redact(e.extra) as Record<string, unknown>;
  if (e.breadcrumbs) e.breadcrumbs = e.breadcrumbs.map((b) => (b.data ? { ...b, data: redact(b.data) as Record<string, unknown> } : b));
  const live = secrets.filter((s): s is string => typeof s === 'string' && s !== '');
  return live.length ? (replaceTexts(e, live) as ErrorEvent) : e;
}
