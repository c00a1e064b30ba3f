import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  bulkAddPassToNative, clearPassInNative, createDirectoryToNative, readFirstThreePassToNative, searchPassToNative,
} from '../../src/shared/requests';
import { installFakeBridge, type FakeBridge } from './fake_bridge';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

const db = () => bridge.calls.filter((c) => c.cmd === 'handledatabaseoperations');
const logged = () => bridge.calls.filter((c) => c.cmd === 'loggerfront').map((c) => (c.args.options as { message: string; level: string }));

const row = { uid: 'u', name: 'n', url: 'https://x.y', onlyble: false, data: 'S', passtype: 'credential', passperiod: 'permanent' };

describe('database request builders', () => {
  it.each([
    ['clearPassInNative', () => clearPassInNative(), '{"purpose":"delete","model":"Pass","data":null}'],
    ['readFirstThreePassToNative', () => readFirstThreePassToNative(), '{"purpose":"readfirstthree","model":"Pass","data":null}'],
    ['searchPassToNative', () => searchPassToNative('ma'), '{"purpose":"searchpass","model":"Pass","data":{"text":"ma"}}'],
    ['bulkAddPassToNative', () => bulkAddPassToNative([row]),
      '{"purpose":"bulkadd","model":"Pass","data":[{"uid":"u","name":"n","url":"https://x.y","onlyble":false,"data":"S","passtype":"credential","passperiod":"permanent"}]}'],
  ])('%s sends its request text with the keys in order', async (name, run, text) => {
    await run();
    expect(db().map((c) => c.args)).toEqual([{ requestjson: text }]);
    expect(logged()[0]).toMatchObject({ message: `${name} called`, level: 'Info' });
  });

  it.each([[[]], [null]])('bulkAddPassToNative(%j) sends nothing and only logs its call', async (rows) => {
    await bulkAddPassToNative(rows);
    expect(db()).toEqual([]);
    expect(logged().map((l) => l.message)).toEqual(['bulkAddPassToNative called']);
  });

  it('a rejection is logged as an error and the builder resolves', async () => {
    bridge.answer('handledatabaseoperations', () => { throw { InternalError: 'x' }; });
    await expect(clearPassInNative()).resolves.toBeUndefined();
    expect(logged().map((l) => [l.message, l.level])).toEqual([['clearPassInNative called', 'Info'], ['clearPassInNative error', 'Error']]);
  });

  const dir = (n: number) => ({ dataid: `d${n}`, mobileno: '91', name: `N${n}`, email: `e${n}@x.y` });

  it('directory records go one at a time, 500 ms apart', async () => {
    vi.useFakeTimers();
    const done = createDirectoryToNative([dir(1), dir(2), dir(3)]);
    await vi.advanceTimersByTimeAsync(0);
    expect(db()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(499);
    expect(db()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(db()).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(500);
    await done;
    const sentAt = db().map((c) => c.at);
    expect(sentAt[1] - sentAt[0]).toBe(500);
    expect(sentAt[2] - sentAt[1]).toBe(500);
    expect(JSON.parse(db()[2].args.requestjson as string)).toEqual({ purpose: 'add', model: 'Directory', data: dir(3) });
    expect(Object.keys(JSON.parse(db()[0].args.requestjson as string).data)).toEqual(['dataid', 'mobileno', 'name', 'email']);
  });

  it('the first rejection ends the directory loop', async () => {
    vi.useFakeTimers();
    let n = 0;
    bridge.answer('handledatabaseoperations', () => { if (++n === 2) throw 'refused'; return null; });
    const done = createDirectoryToNative([dir(1), dir(2), dir(3)]);
    await vi.advanceTimersByTimeAsync(5000);
    await done;
    expect(db()).toHaveLength(2);
    expect(logged().filter((l) => l.level === 'Error').map((l) => l.message)).toEqual(['createDirectoryToNative error']);
  });

  it.each([[[]], [undefined]])('createDirectoryToNative(%j) sends nothing', async (list) => {
    await createDirectoryToNative(list);
    expect(db()).toEqual([]);
  });
});
