import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadVault, makeSerialLoader, type VaultLists } from '../../src/main/vault/loadRecords';
import { nodeOpen, nodeSeal } from '../support/node_seal.mjs';
import { installFakeBridge, type FakeBridge } from './fake_bridge';

const PASS = '85af0557a8dc21936a74850debcdb34b';
let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

const record = (uid: string, kind: string, name: string, fields: object, onlyble = false) => ({
  version: 1, uid: `local-${uid}`, name, typeofmaindata: kind, fields, onlyble,
  createdate: '2026-01-01T00:00:00.000Z', updatedate: '2026-01-01T00:00:00.000Z',
});
const items = [
  { uid: 'a', credentials: nodeSeal(JSON.stringify(record('a', 'credentials', 'Mail', { website: 'mail.example.com', servicename: 'Mail', onlyble: false, additionalFields: { username: 'u', password: 'p' } })), PASS) },
  { uid: 'b', credentials: nodeSeal(JSON.stringify({ website: 'legacy.example.com', servicename: 'Legacy', username: 'lu', password: 'lp', onlyble: 'true' }), PASS) },
  { uid: 'c', credentials: nodeSeal(JSON.stringify({ ...record('c', 'credentials', 'Future', {}), version: 2 }), PASS) },
  { uid: 'd', credentials: 'U2FsdGVkX1 damaged text' },
  { uid: 'e', credentials: nodeSeal(JSON.stringify(record('e', 'address', 'Home', { name: 'Home' })), PASS) },
  { uid: 'f', credentials: nodeSeal(JSON.stringify(record('f', 'credit_cards', 'A', { cardnumber: '4111' })), PASS) },
  { uid: 'g', credentials: nodeSeal(JSON.stringify(record('g', 'personal_information', 'Personal Information', { name: 'P' })), PASS) },
];

// The native side: a "db-event" reply for the clear, after it arrived.
function answerDatabase(replyToClear: boolean) {
  bridge.answer('handledatabaseoperations', (a) => {
    const req = JSON.parse(a.requestjson as string);
    if (req.purpose === 'delete' && replyToClear) {
      setTimeout(() => bridge.emit('db-event', { model: 'Pass', purpose: 'delete', result: 'ok' }), 5);
    }
    return null;
  });
}
const order = () => bridge.calls.filter((c) => c.cmd !== 'loggerfront').map((c) => (c.cmd === 'handledatabaseoperations' ? JSON.parse(c.args.requestjson as string).purpose : c.cmd));

describe('vault load', () => {
  it('fetches first, then clears the mirror while the records are opened, waits for its reply and adds the password rows', async () => {
    bridge.answer('getcredentials', () => ({ hascredentials: true, credentials: items }));
    answerDatabase(true);
    const lists = await loadVault({ phone: '91', pass: PASS, onLogout: async () => {} });
    expect(order()).toEqual(['getcredentials', 'delete', 'sendpersonalinfotoutility', 'bulkadd']);
    expect(lists!.passwords.map((r) => r.name)).toEqual(['Mail', 'Legacy']);
    expect(lists!.passwords.map((r) => r.uid)).toEqual(['a', 'b']);
    expect(lists!.passwords[1].onlyble).toBe(true);
    expect(lists!.addresses.map((r) => r.uid)).toEqual(['e']);
    expect(lists!.cards.map((r) => r.uid)).toEqual(['f']);
    expect(lists!.personal!.uid).toBe('g');
    const bulk = JSON.parse(bridge.calls.find((c) => c.cmd === 'handledatabaseoperations' && c.args.requestjson!.toString().includes('bulkadd'))!.args.requestjson as string);
    expect(bulk.data.map((r: { uid: string; url: string }) => [r.uid, r.url])).toEqual([['a', 'https://mail.example.com'], ['b', 'https://legacy.example.com']]);
    const inner = JSON.parse(nodeOpen(bulk.data[1].data, PASS));
    expect(JSON.parse(nodeOpen(inner.fields, PASS))).toEqual({
      website: 'https://legacy.example.com', servicename: 'Legacy', onlyble: true, additionalFields: { username: 'lu', password: 'lp' },
    });
    const personal = bridge.calls.find((c) => c.cmd === 'sendpersonalinfotoutility')!.args.personalinfojson as string;
    expect(JSON.parse(nodeOpen(JSON.parse(personal).fields, PASS))).toEqual({ name: 'P' });
    expect(bridge.listeners('db-event')).toBe(0);
  });

  it('hands the lists over before any mirror row is sealed', async () => {
    bridge.answer('getcredentials', () => ({ hascredentials: true, credentials: items }));
    answerDatabase(true);
    const encrypt = vi.spyOn(globalThis.crypto.subtle, 'encrypt');
    let sealedWhenListed = -1;
    await loadVault({ phone: '91', pass: PASS, onLogout: async () => {}, onLists: () => (sealedWhenListed = encrypt.mock.calls.length) });
    // Listed: the fields of the five records that open, sealed again; then
    // the two password rows.
    expect(sealedWhenListed).toBe(5);
    expect(encrypt.mock.calls.length).toBe(7);
    expect(order()).toEqual(['getcredentials', 'delete', 'sendpersonalinfotoutility', 'bulkadd']);
  });

  it('a row that cannot be sealed after the list is shown adds no row at all and is logged', async () => {
    bridge.answer('getcredentials', () => ({ hascredentials: true, credentials: items }));
    answerDatabase(true);
    const real = globalThis.crypto.subtle.encrypt.bind(globalThis.crypto.subtle);
    let listed = false;
    let sealedAfter = 0;
    vi.spyOn(globalThis.crypto.subtle, 'encrypt').mockImplementation((...a: Parameters<SubtleCrypto['encrypt']>) => {
      if (listed && ++sealedAfter === 2) return Promise.reject(new Error('cipher failed'));
      return real(...a);
    });
    let shown: VaultLists | null = null;
    const onLists = (l: VaultLists) => {
      listed = true;
      shown = l;
    };
    expect(await loadVault({ phone: '91', pass: PASS, onLogout: async () => {}, onLists })).toBeNull();
    expect(shown!.passwords.map((r) => r.uid)).toEqual(['a', 'b']);
    expect(order()).toEqual(['getcredentials', 'delete', 'sendpersonalinfotoutility']);
    const errors = bridge.calls.filter((c) => c.cmd === 'loggerfront').map((c) => c.args.options as { message: string; level: string }).filter((o) => o.level === 'Error');
    expect(errors.map((e) => e.message)).toContain('dashboard getCredentialsCallApi error');
  });

  it.each([
    ['a rejected fetch', () => { throw { NetworkError: 'down' }; }],
  ])('%s leaves the lists and the mirror as they were', async (_n, answer) => {
    bridge.answer('getcredentials', answer);
    answerDatabase(true);
    const onLists = vi.fn();
    expect(await loadVault({ phone: '91', pass: PASS, onLogout: async () => {}, onLists })).toBeNull();
    expect(order()).toEqual(['getcredentials']);
    expect(onLists).not.toHaveBeenCalled();
  });

  it('no records empties the lists and clears the mirror without adding', async () => {
    bridge.answer('getcredentials', () => ({ hascredentials: false, credentials: [] }));
    answerDatabase(true);
    const lists = await loadVault({ phone: '91', pass: PASS, onLogout: async () => {} });
    expect(lists).toEqual({ passwords: [], addresses: [], cards: [], personal: null });
    expect(order()).toEqual(['getcredentials', 'delete']);
  });

  it('without a reply to the clear within 10 s the bulk add is skipped and logged', async () => {
    vi.useFakeTimers();
    bridge.answer('getcredentials', () => ({ hascredentials: true, credentials: items.slice(0, 1) }));
    answerDatabase(false);
    const done = loadVault({ phone: '91', pass: PASS, onLogout: async () => {} });
    await vi.advanceTimersByTimeAsync(9_999);
    expect(order()).toEqual(['getcredentials', 'delete']);
    await vi.advanceTimersByTimeAsync(2);
    // The records open on the cipher's own clock; the fake one moves meanwhile.
    let finished = false;
    void done.then(() => (finished = true));
    await vi.waitFor(() => expect(finished).toBe(true));
    expect(order()).toEqual(['getcredentials', 'delete']);
    const errors = bridge.calls.filter((c) => c.cmd === 'loggerfront').map((c) => c.args.options as { message: string; level: string }).filter((o) => o.level === 'Error');
    expect(errors.map((e) => e.message)).toContain('dashboard getCredentialsCallApi clearPassInNative got no reply, bulk add skipped');
  });

  it('without a pass it logs out; without a phone it stops', async () => {
    const onLogout = vi.fn(async () => {});
    expect(await loadVault({ phone: '91', pass: null, onLogout })).toBeNull();
    expect(onLogout).toHaveBeenCalledOnce();
    expect(await loadVault({ phone: null, pass: PASS, onLogout })).toBeNull();
    expect(order()).toEqual([]);
  });

  it('a reload asked for during a load runs once after it', async () => {
    let running = 0;
    let max = 0;
    let runs = 0;
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const load = makeSerialLoader(async () => {
      runs++;
      running++;
      max = Math.max(max, running);
      if (runs === 1) await gate;
      running--;
    });
    const first = load();
    load();
    load();
    release();
    await first;
    await load();
    expect(max).toBe(1);
    expect(runs).toBe(3);
  });
});
