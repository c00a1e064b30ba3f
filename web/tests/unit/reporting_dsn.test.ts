import { describe, expect, it } from 'vitest';
import { parseReportingDsn } from '../../vite.reporting';

const KEY = '0123456789abcdef0123456789abcdef';

describe('the build-time reporting setting', () => {
  it.each([
    [undefined, null],
    ['', null],
    ['   ', null],
    [`https://${KEY}@o1.ingest.example.io/42`, 'https://o1.ingest.example.io'],
    [` https://${KEY}@o1.ingest.example.io/42\n`, 'https://o1.ingest.example.io'],
    [`https://${KEY}@reports.example.org:8443/relay/7`, 'https://reports.example.org:8443'],
    [`http://${KEY}@127.0.0.1:5123/4242`, 'http://127.0.0.1:5123'],
  ])('%j allows %j', (text, origin) => {
    expect(parseReportingDsn(text)?.origin ?? null).toBe(origin);
  });

  it.each([
    ['not a url'],
    ['https://o1.ingest.example.io/42'],
    [`https://abc@o1.ingest.example.io/42`],
    [`https://${KEY.toUpperCase()}@o1.ingest.example.io/42`],
    [`https://${KEY}:secret@o1.ingest.example.io/42`],
    [`https://${KEY}@o1.ingest.example.io/`],
    [`https://${KEY}@o1.ingest.example.io/project`],
    [`https://${KEY}@o1.ingest.example.io/42?x=1`],
    [`https://${KEY}@o1.ingest.example.io/42#f`],
    [`ftp://${KEY}@o1.ingest.example.io/42`],
    [`javascript://${KEY}@x/42`],
  ])('%j stops the build', (text) => {
    expect(() => parseReportingDsn(text)).toThrow(/VX_ERROR_REPORTING_DSN/);
  });
});
