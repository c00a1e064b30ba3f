import { afterEach, describe, expect, it, vi } from 'vitest';
import { HELPERS_FROM, readVaultItems } from '../../src/main/vault/readInWorkers';
import { knownFields, readBackendItems, readBackendItemsApart, type BackendItem } from '../../src/shared/sealing';
import { nodeSeal } from '../support/node_seal.mjs';

const PASS = '85af0557a8dc21936a74850debcdb34b';

// Stand-in helper threads: each reads its share as the real helper does,
// after a turn of the event loop; `broken` helpers fail to load instead.
function installHelpers(broken: (n: number) => boolean) {
  const started: number[] = [];
  class Helper {
    onmessage: ((e: { data: unknown }) => void) | null = null;
    onerror: (() => void) | null = null;
    onmessageerror: (() => void) | null = null;
    terminated = false;
    readonly n = started.length;
    constructor() {
      started.push(this.n);
    }
    postMessage(data: { items: BackendItem[]; pass: string }) {
      setTimeout(async () => {
        if (broken(this.n)) return this.onerror?.();
        const done = await readBackendItemsApart(structuredClone(data.items), data.pass);
        this.onmessage?.({ data: structuredClone(done) });
      }, 0);
    }
    terminate() {
      this.terminated = true;
    }
  }
  vi.stubGlobal('Worker', Helper);
  return started;
}
afterEach(() => vi.unstubAllGlobals());

const record = (i: number) => ({
  version: 1, uid: `l${i}`, name: `N${i}`, typeofmaindata: 'credentials',
  fields: { website: `s${i}.example.com`, servicename: 'S', onlyble: false, additionalFields: { password: `p${i}` } },
  onlyble: false, createdate: 'c', updatedate: 'u',
});
// A large vault with an item that does not open every hundredth place.
const items: BackendItem[] = Array.from({ length: HELPERS_FROM + 7 }, (_, i) => ({
  uid: String(i),
  sealed: i % 100 === 5 ? 'U2FsdGVkX19garbage' : nodeSeal(JSON.stringify(record(i)), PASS),
}));
const shape = (r: Awaited<ReturnType<typeof readBackendItems>>[number]) =>
  'error' in r ? 'error' : r.ok ? [r.record.uid, r.record.name] : r.reason;

describe('a large vault on helper threads', () => {
  it.each([
    ['every helper reads its share', () => false],
    ['a helper that fails leaves its share to the page', (n: number) => n === 1],
  ])('%s: the outcomes are those of the page, in order, and their fields are known', async (_n, broken) => {
    const started = installHelpers(broken);
    const read = await readVaultItems(items, PASS);
    expect(started.length).toBeGreaterThan(1);
    expect(read.map(shape)).toEqual((await readBackendItems(items, PASS)).map(shape));
    for (const r of read) {
      if ('ok' in r && r.ok) expect(knownFields(r.record, PASS)).toEqual(record(Number(r.record.uid)).fields);
    }
  });

  it('a small vault is read on the page alone', async () => {
    const started = installHelpers(() => false);
    const read = await readVaultItems(items.slice(0, 10), PASS);
    expect(started).toEqual([]);
    expect(read.map(shape)).toEqual((await readBackendItems(items.slice(0, 10), PASS)).map(shape));
  });
});
