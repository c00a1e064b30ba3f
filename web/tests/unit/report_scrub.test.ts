import type { ErrorEvent } from '@sentry/browser';
import { describe, expect, it } from 'vitest';
import { scrubReportEvent } from '../../src/main/reporting/scrubReportEvent';

const PHONE = '919876543210';
const TOKEN = 'TOKEN-abc123';
const PASS = 'c2VjcmV0cGFzcw==';

const event = (over: Partial<ErrorEvent> = {}): ErrorEvent =>
  ({
    type: undefined,
    level: 'error',
    message: 'Dashboard getBleDevice error',
    user: { username: PHONE },
    tags: { clienttype: 'mainwindow', mobileno: PHONE },
    request: { url: 'vormilex://localhost/index.html#/dashboard?x=1', headers: { Referer: 'vormilex://localhost/index.html#/login', 'User-Agent': 'UA' } },
    extra: { object: { reply: { token: TOKEN, nested: [{ pin: '1234', pass: PASS }] }, uid: '7' }, cachedVersionName: 'v' },
    exception: { values: [{ type: 'Error', value: `no account for ${PHONE} (${TOKEN})` }] },
    breadcrumbs: [{ category: 'sentry.event', message: `no account for ${PHONE}`, data: { credentials: 'U2FsdGVk...' } }],
    ...over,
  }) as ErrorEvent;

describe('what an error report may carry', () => {
  it.each([['info'], ['debug'], ['log'], ['fatal'], [undefined]])('an event of level %j is not sent', (level) => {
    expect(scrubReportEvent(event({ level: level as ErrorEvent['level'] }), [])).toBeNull();
  });

  it('keeps errors and warnings, without the user, the number, the address, secret members or live secrets', () => {
    for (const level of ['error', 'warning'] as const) {
      const out = scrubReportEvent(event({ level }), [PHONE, PASS, TOKEN, null, undefined, ''])!;
      expect(out.level).toBe(level);
      expect(out.user).toBeUndefined();
      expect(out.tags).toEqual({ clienttype: 'mainwindow' });
      expect(out.request).toEqual({ url: 'vormilex://localhost', headers: { 'User-Agent': 'UA' } });
      expect(out.extra).toEqual({ object: { reply: { token: '[redacted]', nested: [{ pin: '[redacted]', pass: '[redacted]' }] }, uid: '7' }, cachedVersionName: 'v' });
      expect(out.exception?.values?.[0].value).toBe('no account for [redacted] ([redacted])');
      expect(out.breadcrumbs).toEqual([{ category: 'sentry.event', message: 'no account for [redacted]', data: { credentials: '[redacted]' } }]);
      const text = JSON.stringify(out);
      for (const s of [PHONE, PASS, TOKEN, '#/', 'index.html']) expect(text).not.toContain(s);
    }
  });

  it('drops an address it cannot read and leaves an event without one alone', () => {
    expect(scrubReportEvent(event({ request: { url: 'not an address' } }), [])!.request).toEqual({});
    const bare = scrubReportEvent({ level: 'warning', message: 'm' } as ErrorEvent, [PHONE])!;
    expect(bare).toEqual({ level: 'warning', message: 'm' });
  });
});
