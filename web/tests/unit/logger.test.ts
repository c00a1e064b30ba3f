import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { log, setErrorReporter } from '../../src/shared/logger';
import { installFakeBridge, type FakeBridge } from './fake_bridge';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => setErrorReporter(null));

const sent = () => bridge.calls.filter((c) => c.cmd === 'loggerfront').map((c) => (c.args as { options: unknown }).options);

describe('native records', () => {
  it.each([
    [{ message: 'm' }, { message: 'm', level: 'Info', file: 'unknown', lineno: 0, is_prod: true, is_console: false }],
    [{ message: 'm', level: 'debug' }, { message: 'm', level: 'Info', file: 'unknown', lineno: 0, is_prod: true, is_console: false }],
    [{ message: 'm', level: 'error', file: '', line: 7 }, { message: 'm', level: 'Error', file: 'unknown file', lineno: 7, is_prod: true, is_console: false }],
    [{ message: 'm', level: 'warning', object: 'plain text' }, { message: 'm', level: 'Warning', file: 'unknown', lineno: 0, is_prod: true, is_console: false, object: 'plain text' }],
    [{ message: 'm', level: 'success', object: { id: 3 } }, { message: 'm', level: 'Success', file: 'unknown', lineno: 0, is_prod: true, is_console: false, object: '{"id":3}' }],
  ])('%j is sent as %j', (options, record) => {
    log(options);
    expect(sent()).toEqual([record]);
    expect(Object.keys(sent()[0] as object)).toEqual(Object.keys(record));
  });

  it('redacts secret members at any depth, keeping field names', () => {
    log({
      message: 'm',
      object: { phone: '91x', pass: 'p', nested: [{ token: 't', otp: '1', keep: 1 }], newState: { a: 1 }, data: 'sealed', Fields: 'kept' },
    });
    const obj = JSON.parse((sent()[0] as { object: string }).object);
    expect(obj).toEqual({
      phone: '91x', pass: '[redacted]', nested: [{ token: '[redacted]', otp: '[redacted]', keep: 1 }],
      newState: '[redacted]', data: '[redacted]', Fields: 'kept',
    });
  });

  it('a cycle sends a serialization error text', () => {
    const o: Record<string, unknown> = { a: 1 };
    o.self = o;
    log({ message: 'm', object: o });
    expect((sent()[0] as { object: string }).object).toMatch(/^Serialization error: /);
  });

  it('toNative false sends nothing; a rejected loggerfront never reaches the caller', async () => {
    log({ message: 'quiet', toNative: false });
    expect(sent()).toEqual([]);
    bridge.answer('loggerfront', () => Promise.reject({ InternalError: 'down' }));
    const captured: unknown[] = [];
    setErrorReporter({ capture: (...a) => captured.push(a) });
    expect(() => log({ message: 'x' })).not.toThrow();
    await new Promise((r) => setTimeout(r, 0));
    expect(captured).toEqual([['logger invoke loggerfront catch error', 'error', expect.objectContaining({ object: { InternalError: 'down' } })]]);
  });

  it.each([
    ['info', '#0092CC'],
    ['error', '#FF3333'],
    ['warning', '#DCD427'],
    ['success', '#F0F0F0'],
    ['debug', ''],
  ])('console line of %s uses %j', (level, colour) => {
    log({ message: 'hello', level, timestamp: 'T', toNative: false });
    const [line, style] = vi.mocked(console.log).mock.calls[0];
    expect(line).toBe(`%c T 2.1.0-release.20260402.33-0033 ${level} : hello`);
    expect(style).toBe(colour ? `color:${colour}` : '');
  });

  it('warnings and errors go to a reporter with redacted extras', () => {
    const captured: unknown[][] = [];
    setErrorReporter({ capture: (...a) => captured.push(a) });
    log({ message: 'w', level: 'warning', object: { pin: '1234', step: 2 }, toNative: false });
    log({ message: 'i', level: 'info', toNative: false });
    log({ message: 'e', level: 'error', toNative: false, isProd: false });
    expect(captured).toEqual([
      ['w', 'warning', { object: { pin: '[redacted]', step: 2 }, cachedVersionName: '2.1.0-release.20260402.33-0033' }],
    ]);
  });
});
