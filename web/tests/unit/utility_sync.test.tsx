import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { utilitystore, type UtilityPlainState } from '../../src/shared/utilitystore';
import { mergeNative, stateChanged } from '../../src/utility/syncRules';
import { useUtilityButtonSync } from '../../src/utility/useUtilityButtonSync';
import { syncUtilityState } from '../../src/utility/utilityButtonSync';
import { installFakeBridge, type FakeBridge } from './fake_bridge';

let bridge: FakeBridge;
const store = () => utilitystore.getState();
const plain = () => store().getPlainState();
const sends = () => bridge.calls.filter((c) => c.cmd === 'set_utility_state').map((c) => c.args.newState as UtilityPlainState);

function nativeState(over: Partial<UtilityPlainState> = {}): UtilityPlainState {
  const { currentTabUrl: _t, ...rest } = { ...plain(), ...over };
  return rest as UtilityPlainState;
}

// Lets the fake bridge's promises settle under fake timers.
const flush = async () => {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
};
const advance = async (ms: number) => {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  store().reset();
  bridge = installFakeBridge();
});
// The form window runs the sync as a React hook, the button page as plain code.
let stops: (() => void)[] = [];
type Mount = () => { unmount(): void };
const MOUNTS: [string, Mount][] = [
  ['the form window\'s hook', () => renderHook(() => useUtilityButtonSync())],
  ['the button page\'s plain code', () => {
    const stop = syncUtilityState();
    stops.push(stop);
    return { unmount: stop };
  }],
];

afterEach(() => {
  cleanup();
  for (const stop of stops) stop();
  stops = [];
  vi.useRealTimers();
});

describe.each(MOUNTS)('useUtilityButtonSync, through %s', (_n, mount) => {
  const mountWith = async (native: UtilityPlainState) => {
    bridge.answer('get_utility_state', () => native);
    const hook = mount();
    await flush();
    return hook;
  };

  it('takes the native state and sends nothing when nothing changed locally', async () => {
    await mountWith(nativeState({ phone: '919999999999', pass: 'p1' }));
    expect(plain().phone).toBe('919999999999');
    await advance(2000);
    expect(sends()).toEqual([]);
  });

  it('a local change within the first 500 ms is sent once, after the 500 ms', async () => {
    await mountWith(nativeState({ phone: '91' }));
    await advance(100);
    act(() => store().setUtilityformtoopen('ListCredentials'));
    await advance(350);
    expect(sends()).toEqual([]);
    await advance(60);
    expect(sends()).toHaveLength(1);
    expect(sends()[0].utilityformtoopen).toBe('ListCredentials');
    await advance(2000);
    expect(sends()).toHaveLength(1);
  });

  it('five changes 100 ms apart become one send 300 ms after the last', async () => {
    await mountWith(nativeState());
    await advance(500);
    for (let i = 0; i < 5; i++) {
      act(() => store().setMaxAuthTime(3 + i));
      await advance(100);
    }
    expect(sends()).toEqual([]);
    await advance(199);
    expect(sends()).toEqual([]);
    await advance(1);
    expect(sends()).toHaveLength(1);
    expect(sends()[0].maxAuthTime).toBe(7);
  });

  it('its own state coming back is applied and not sent again', async () => {
    await mountWith(nativeState());
    await advance(500);
    act(() => store().setPhone('915550000000'));
    await advance(300);
    expect(sends()).toHaveLength(1);
    act(() => bridge.emit('utility_state_updated', JSON.stringify(sends()[0])));
    await advance(2000);
    expect(sends()).toHaveLength(1);
    expect(plain().phone).toBe('915550000000');
  });

  it('a change made while a native state is being applied is sent after the 200 ms guard', async () => {
    await mountWith(nativeState());
    await advance(500);
    act(() => bridge.emit('utility_state_updated', JSON.stringify(nativeState({ phone: '91111' }))));
    await advance(50);
    act(() => store().setUtilityformtoopen('BioMetric'));
    await advance(149);
    expect(sends()).toEqual([]);
    // guard ends at 200 ms, then the usual 300 ms send delay
    await advance(1 + 299);
    expect(sends()).toEqual([]);
    await advance(1);
    expect(sends()).toHaveLength(1);
    expect(sends()[0]).toMatchObject({ phone: '91111', utilityformtoopen: 'BioMetric' });
  });

  it('a failing first fetch leaves the initial store and lets changes through', async () => {
    bridge.answer('get_utility_state', () => {
      throw { InternalError: 'poisoned lock: another task failed inside' };
    });
    mount();
    await flush();
    expect(plain().phone).toBe('');
    act(() => store().setPass('x'));
    await advance(300);
    expect(sends()).toHaveLength(1);
  });

  it('an unreadable announcement changes nothing', async () => {
    await mountWith(nativeState({ phone: '91' }));
    act(() => bridge.emit('utility_state_updated', 'not json'));
    expect(plain().phone).toBe('91');
  });

  it('unmounting stops listening and cancels a pending send', async () => {
    const hook = await mountWith(nativeState());
    await advance(500);
    act(() => store().setPhone('9'));
    hook.unmount();
    await advance(1000);
    expect(sends()).toEqual([]);
    expect(bridge.listeners('utility_state_updated')).toBe(0);
  });
});

describe('merging an announced native state', () => {
  const local = (): UtilityPlainState => ({
    ...plain(),
    isbluetoothconnected: true,
    bledevice: { bleDeviceId: 'Vrx-1', bleDeviceName: 'Vrx-1' },
    blefirstmsg: true,
    urldetecteddetails: { passes: [{ uid: 'a' }] },
    chromeSessionPasses: [{ instanceId: 'i1', pass: 'p' }],
    currentTabUrl: 'https://tab.example',
    phone: 'old',
  });
  it.each([
    ['device facts true locally stay true', { isbluetoothconnected: false, blefirstmsg: false, bledevice: null }, { isbluetoothconnected: true, blefirstmsg: true, bledevice: { bleDeviceId: 'Vrx-1', bleDeviceName: 'Vrx-1' } }],
    ['a null address keeps the local one', { urldetecteddetails: null }, { urldetecteddetails: { passes: [{ uid: 'a' }] } }],
    ['a native address wins', { urldetecteddetails: { passes: [] } }, { urldetecteddetails: { passes: [] } }],
    ['empty session passes keep the local ones', { chromeSessionPasses: [] }, { chromeSessionPasses: [{ instanceId: 'i1', pass: 'p' }] }],
    ['native session passes win', { chromeSessionPasses: [{ instanceId: 'i2', pass: 'q' }] }, { chromeSessionPasses: [{ instanceId: 'i2', pass: 'q' }] }],
    ['every other member is the native one (logout empties phone)', { phone: '', pass: '' }, { phone: '', pass: '', currentTabUrl: 'https://tab.example' }],
  ])('%s', (_n, native, want) => {
    expect(mergeNative(native as Partial<UtilityPlainState>, local())).toMatchObject(want);
  });

  it('a later deviceDisconnected-style local change does clear the device', () => {
    const l = { ...local(), isbluetoothconnected: false, bledevice: null };
    expect(mergeNative({ isbluetoothconnected: false, bledevice: null }, l)).toMatchObject({ isbluetoothconnected: false, bledevice: null });
  });
});

describe('what counts as a change', () => {
  const base = () => plain();
  it.each([
    ['none before', null, {}, true],
    ['same values', 'copy', {}, false],
    ['a compared value', 'copy', { urlDetected: true }, true],
    ['a compared object by its text', 'copy', { authdone: { mkey: false, mkeytime: null, ble: true, bletime: 'x' } }, true],
    ['session passes are not compared', 'copy', { chromeSessionPasses: [{ instanceId: 'i', pass: 'p' }] }, false],
    ['the tab address is not compared', 'copy', { currentTabUrl: 'https://x' }, false],
  ])('%s', (_n, before, change, want) => {
    const b = before === null ? null : { ...base() };
    expect(stateChanged(b, { ...base(), ...change } as UtilityPlainState)).toBe(want);
  });
});
