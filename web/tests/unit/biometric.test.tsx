import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { finishDeletion, startDeletion } from '../../src/main/biometric/deletion';
import { DeviceCard } from '../../src/main/biometric/DeviceCard';
import {
  parseFingers, progressText, readableSlot, ringProgress, SAVING_TEXT, scanPercent, showScanHint, spacedSlot, touchesFor,
} from '../../src/main/biometric/fingerRules';
import { bluetoothstore, snackbarstore, userstore } from '../../src/shared/stores';
import { installFakeBridge, type FakeBridge } from './fake_bridge';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  bluetoothstore.getState().reset();
  snackbarstore.getState().reset();
  userstore.getState().reset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
const calls = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd);
const more = (n: number) => `Great! Please repeat the same for ${n} more times`;
const ONE = 'Great! Please repeat the same for 1 more time';

describe('touches per key', () => {
  it.each([
    ['Vrx-0042', 11], ['vrx-0042', 11], ['VRX-7', 11], ['Vrx', 5], ['Avrx-1', 5], ['Other Key', 5], ['', 5], [null, 5],
  ])('%j wants %i touches', (name, n) => expect(touchesFor(name as string | null)).toBe(n));
});

describe('enrolment progress', () => {
  // value reported by the key -> lit segments, step counter, text
  it.each([
    [11, 11, 0, 0, null],
    [11, 10, 1, 1, more(10)],
    [11, 5, 6, 6, more(5)],
    [11, 2, 9, 9, more(2)],
    [11, 1, 10, 10, ONE],
    [11, 0, 11, 11, SAVING_TEXT],
    [11, 12, 0, -1, null],
    [5, 0, 0, 1, more(5)],
    [5, 1, 1, 2, more(4)],
    [5, 3, 3, 4, more(2)],
    [5, 4, 4, 5, ONE],
    [5, 5, 5, 6, SAVING_TEXT],
    [5, 7, 5, 8, null],
  ] as const)('%i touches, value %i: %i lit, step %i, %j', (touches, value, lit, step, text) => {
    expect(ringProgress(touches, value)).toEqual({ lit, step });
    expect(progressText(touches, step)).toBe(text);
  });

  it('every step of an 11-touch enrolment has its text, the last one saving', () => {
    const texts = Array.from({ length: 11 }, (_, i) => progressText(11, i + 1));
    expect(texts.slice(0, 9)).toEqual([10, 9, 8, 7, 6, 5, 4, 3, 2].map(more));
    expect(texts.slice(9)).toEqual([ONE, SAVING_TEXT]);
  });
});

describe('slot names and finger lists', () => {
  it.each([
    ['LEFT_THUMB', 'Left Thumb', 'LEFT THUMB'],
    ['RIGHT_LITTLE', 'Right Little', 'RIGHT LITTLE'],
  ])('%s reads %j and %j', (slot, readable, spaced) => {
    expect(readableSlot(slot)).toBe(readable);
    expect(spacedSlot(slot)).toBe(spaced);
  });
  it('reads JSON texts and objects, drops what names no slot', () => {
    expect(parseFingers([
      JSON.stringify({ id: 7, deviceFingerprintId: '3', fingerprintSlot: 'LEFT_INDEX' }),
      { id: 8, deviceFingerprintId: '4', fingerprintSlot: 'RIGHT_RING' },
      '{not json', '{"id": 9}', null,
    ]).map((f) => f.fingerprintSlot)).toEqual(['LEFT_INDEX', 'RIGHT_RING']);
    expect(parseFingers('x')).toEqual([]);
  });
});

describe('connecting', () => {
  it.each([[0, 0, false], [150, 25, true], [149, 24.83, false], [300, 50, true], [600, 100, true], [900, 100, true]])(
    'after %i ticks of 100 ms: %d %%, hint %s', (ticks, percent, hint) => {
      expect(scanPercent(ticks)).toBeCloseTo(percent, 2);
      expect(showScanHint(scanPercent(ticks))).toBe(hint);
    });

  it('the bar ends at half after 30 s, or when the key connects', async () => {
    vi.useFakeTimers();
    bridge.answer('connecttodevice', () => 'Connection in progress...');
    render(<DeviceCard />);
    expect(screen.getByTestId('device-name').textContent).toBe('No Device');
    await act(async () => screen.getByTestId('device-button').click());
    expect(screen.getByTestId('device-button').textContent).toBe('Scanning...');
    await act(async () => vi.advanceTimersByTime(14_900));
    expect(screen.queryByTestId('scan-hint')).toBeNull();
    await act(async () => vi.advanceTimersByTime(100));
    expect(screen.getByTestId('scan-percent').textContent).toBe('25%');
    expect(screen.getByTestId('scan-hint').textContent).toContain('Device not found yet. Try switching the device off and on again.');
    await act(async () => vi.advanceTimersByTime(14_900));
    expect(screen.getByTestId('scan-percent').textContent).toBe('49%');
    await act(async () => vi.advanceTimersByTime(100));
    expect(screen.queryByTestId('scan-progress')).toBeNull();
    expect(screen.getByTestId('device-button').textContent).toBe('Connect');
    // A second attempt ends as soon as the key is there.
    await act(async () => screen.getByTestId('device-button').click());
    await act(async () => vi.advanceTimersByTime(2_000));
    act(() => {
      bluetoothstore.getState().setBledevice({ bleDeviceId: 'Vrx-1', bleDeviceName: 'Vrx-1' });
      bluetoothstore.getState().setIsbluetoothconnected(true);
    });
    expect(screen.getByTestId('device-button').textContent).toBe('Disconnect');
    expect(screen.getByTestId('device-ready').textContent).toBe('Establishing Secure Connection...');
    act(() => bluetoothstore.getState().setBlefirstmsg(true));
    expect(screen.getByTestId('device-ready').textContent).toBe('Device Ready to Use...');
    expect(calls('connecttodevice')).toHaveLength(2);
  });
});

describe('deletion', () => {
  const finger = { id: '41', deviceFingerprintId: '2', fingerprintSlot: 'LEFT_INDEX' };
  const connect = () => {
    userstore.getState().setPhone('919876543210');
    const bt = bluetoothstore.getState();
    bt.setRegbledevice({ bleDeviceId: 'reg-77', bleDeviceName: 'Vrx-0042' });
    bt.setIsregbledevice(true);
    bt.setBledevice({ bleDeviceId: 'Vrx-0042', bleDeviceName: 'Vrx-0042' });
    bt.setIsbluetoothconnected(true);
  };

  it('no answer within 10 s calls resetdeleteprocess once and clears the state', async () => {
    vi.useFakeTimers();
    connect();
    bridge.answer('deletefingerauthcommand', () => ({ result: 'ok', reason: null }));
    await startDeletion(finger);
    expect(calls('deletefingerauthcommand')[0].args).toEqual({ fingertodelete: finger });
    expect(snackbarstore.getState().message).toBe('Please authenticate your LEFT INDEX finger ');
    expect(bluetoothstore.getState().fingerdeletestarted).toBe(true);
    await vi.advanceTimersByTimeAsync(9_999);
    expect(calls('resetdeleteprocess')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(calls('resetdeleteprocess')).toHaveLength(1);
    expect(bluetoothstore.getState().fingerdeletestarted).toBe(false);
    expect(bluetoothstore.getState().fingertodelete).toBeNull();
    expect(snackbarstore.getState().message).toBe('Error code C-001');
  });

  it('a busy key ends at once with the generic message and no timer', async () => {
    vi.useFakeTimers();
    connect();
    bridge.answer('deletefingerauthcommand', () => ({ result: 'error', reason: 'devicebusy' }));
    await startDeletion(finger);
    expect(bluetoothstore.getState().fingerdeletestarted).toBe(false);
    expect(snackbarstore.getState()).toMatchObject({ message: 'Error code C-001', severity: 'error' });
    await vi.advanceTimersByTimeAsync(20_000);
    expect(calls('resetdeleteprocess')).toHaveLength(0);
  });

  it('a checked finger is deleted from the registered device, and the timer stops', async () => {
    vi.useFakeTimers();
    connect();
    bridge.answer('deletefingerauthcommand', () => ({ result: 'ok' }));
    bridge.answer('deleteuserfingerprint', () => ({ fingerprint: true, fingerprints: [JSON.stringify({ id: 40, deviceFingerprintId: '1', fingerprintSlot: 'LEFT_THUMB' })] }));
    await startDeletion(finger);
    bluetoothstore.getState().setFingerdeletesuccess(true);
    bluetoothstore.getState().setFingerdeletecomplete(true);
    await finishDeletion();
    expect(calls('deleteuserfingerprint')[0].args).toEqual({ mobileno: '919876543210', deviceid: 'reg-77', fingerprintslotid: '41' });
    expect((bluetoothstore.getState().fingersenrolled as { fingerprintSlot: string }[]).map((f) => f.fingerprintSlot)).toEqual(['LEFT_THUMB']);
    expect(snackbarstore.getState()).toMatchObject({ message: 'Fingerprint Deleted successfully', severity: 'success' });
    await vi.advanceTimersByTimeAsync(20_000);
    expect(calls('resetdeleteprocess')).toHaveLength(0);
    expect(bluetoothstore.getState().fingerdeletestarted).toBe(false);
  });
});

describe('demonstration video layer', () => {
  it.each([
    ['Escape', (v: HTMLVideoElement) => void v, () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })), 'escape', 0],
    ['a stall of 5 s', (v: HTMLVideoElement) => void v, () => undefined, 'stalled', 10_000],
    ['a load error', (v: HTMLVideoElement) => v.dispatchEvent(new Event('error')), () => undefined, 'error', 0],
    ['the end', (v: HTMLVideoElement) => v.dispatchEvent(new Event('ended')), () => undefined, 'ended', 0],
  ])('closes on %s, once', async (_what, onVideo, act1, why, wait) => {
    vi.useFakeTimers();
    vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(() => Promise.resolve());
    // The file never arrives: only the case's own cause may close the layer.
    vi.stubGlobal('fetch', () => new Promise(() => {}));
    const { DemoVideo } = await import('../../src/main/biometric/DemoVideo');
    const closed: string[] = [];
    render(<DemoVideo onClose={(w) => closed.push(w)} />);
    onVideo(screen.getByTestId('demo-video').querySelector('video')!);
    act1();
    await act(async () => vi.advanceTimersByTime(wait));
    expect(closed).toEqual([why]);
    // Other keys are held back from the page while it shows.
    const key = new KeyboardEvent('keydown', { key: 'a', cancelable: true });
    window.dispatchEvent(key);
    expect(key.defaultPrevented).toBe(true);
    await act(async () => vi.advanceTimersByTime(20_000));
    expect(closed).toEqual([why]);
    vi.unstubAllGlobals();
  });

  it('a file that cannot be fetched closes the layer', async () => {
    vi.stubGlobal('fetch', () => Promise.resolve(new Response('', { status: 404 })));
    const { DemoVideo } = await import('../../src/main/biometric/DemoVideo');
    const closed: string[] = [];
    render(<DemoVideo onClose={(w) => closed.push(w)} />);
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(closed).toEqual(['error']);
    vi.unstubAllGlobals();
  });
});
