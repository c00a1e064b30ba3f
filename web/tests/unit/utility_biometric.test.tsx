import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { raiseBleAuth } from '../../src/shared/bridge';
import { snackbarstore } from '../../src/shared/stores';
import { utilitystore } from '../../src/shared/utilitystore';
import { BioMetric } from '../../src/utility/BioMetric';
import { UTILITY_EVENTS } from '../../src/utility/utilityButtonEvents';
import { installFakeBridge, type FakeBridge } from './fake_bridge';

let bridge: FakeBridge;
const store = () => utilitystore.getState();
const calls = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd);
const snack = () => ({ message: snackbarstore.getState().message, severity: snackbarstore.getState().severity });
const tick = async (ms: number) => {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
};
const NOW = Date.parse('2026-03-01T12:00:00.000Z');

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  store().reset();
  snackbarstore.getState().reset();
  bridge = installFakeBridge();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const connected = (ready = true) =>
  store().hydrate({ phone: '919000000001', isbluetoothconnected: true, bledevice: { bleDeviceId: 'Vrx-A1', bleDeviceName: 'Vrx-A1' }, blefirstmsg: ready });

describe('connecting', () => {
  it('shows the scan progress, warns above 25 % (after 15 s) and gives up after 60 s', async () => {
    render(<BioMetric />);
    fireEvent.click(screen.getByText('Connect'));
    await tick(0);
    expect(calls('connecttodevice')).toHaveLength(1);
    expect(snack().message).toBe('Connecting to device...');
    expect(screen.getByText('Connecting...')).toBeTruthy();
    await tick(14_900);
    expect(screen.getByTestId('scan-percent').textContent).toBe('25%');
    expect(screen.queryByTestId('scan-warning')).toBeNull();
    await tick(100);
    expect(screen.getByTestId('scan-warning').textContent).toContain('Device not found yet. Try switching the device off and on again.');
    await tick(45_000);
    expect(screen.queryByTestId('scan')).toBeNull();
    expect(screen.getByText('Connect')).toBeTruthy();
  });

  it('a connected key ends connecting and shows its name and readiness', async () => {
    render(<BioMetric />);
    fireEvent.click(screen.getByText('Connect'));
    await tick(1000);
    act(() => connected(false));
    expect(screen.queryByTestId('scan')).toBeNull();
    expect(screen.getByTestId('device-name').textContent).toBe('Vrx-A1');
    expect(screen.getByText('Establishing Connection...')).toBeTruthy();
    expect(screen.getByText('Waiting for Device...')).toBeTruthy();
    act(() => store().setBlefirstmsg(true));
    expect(screen.getByText('Device Ready')).toBeTruthy();
    expect(screen.getByText('Touch sensor · valid for 2 min')).toBeTruthy();
  });

  it('names the registered key from the back end while none is connected', async () => {
    store().hydrate({ phone: '919000000001' });
    bridge.answer('getbledevice', () => ({ device: true, message: 'ok', bledeviceid: 'Vrx-R', bledevicename: 'Vrx-R' }));
    render(<BioMetric />);
    await tick(0);
    expect(calls('getbledevice').map((c) => c.args)).toEqual([{ mobileno: '919000000001' }]);
    expect(screen.getByTestId('device-name').textContent).toBe('Vrx-R');
    expect(screen.getByText('Connect your biometric device to authenticate')).toBeTruthy();
  });
});

describe('the check', () => {
  it.each([
    ['the key reason', 'wrongfinger', 'wrongfinger'],
    ['a failed write', 'failedtowrite', 'failedtowrite'],
    ['no reason', null, 'Fingerprint authentication failed'],
  ])('a failure shows %s', async (_n, reason, text) => {
    connected();
    render(<BioMetric />);
    fireEvent.click(screen.getByText('Authenticate'));
    await tick(0);
    expect(calls('passviewauthcommand')).toHaveLength(1);
    expect(snack().message).toBe('Please place your finger on the sensor');
    expect(screen.getByText('Authenticating...')).toBeTruthy();
    act(() => raiseBleAuth({ auth: false, reason }));
    expect(screen.getByTestId('bio-error').textContent).toBe(text);
    expect(snack()).toEqual({ message: text, severity: 'error' });
    expect(screen.getByText('Authenticate')).toBeTruthy();
  });

  it('opened from the list, a success runs the return 800 ms later; from the menu nothing runs', async () => {
    connected();
    const back = vi.fn();
    render(<BioMetric onSuccess={back} />);
    fireEvent.click(screen.getByText('Authenticate'));
    await tick(0);
    act(() => raiseBleAuth({ auth: true, reason: null }));
    expect(snack()).toEqual({ message: 'Fingerprint authentication successful', severity: 'success' });
    await tick(799);
    expect(back).not.toHaveBeenCalled();
    await tick(1);
    expect(back).toHaveBeenCalledOnce();
  });

  it('a check that gets no answer ends after 30 s with a reset of the key, once', async () => {
    connected();
    render(<BioMetric />);
    fireEvent.click(screen.getByText('Authenticate'));
    await tick(29_999);
    expect(calls('resetauthprocess')).toHaveLength(0);
    await tick(1);
    expect(calls('resetauthprocess')).toHaveLength(1);
    expect(screen.getByTestId('bio-error').textContent).toBe('Fingerprint authentication failed');
    await tick(60_000);
    expect(calls('resetauthprocess')).toHaveLength(1);
  });

  it('a busy key ends the check through the events hook', async () => {
    connected();
    render(<BioMetric />);
    fireEvent.click(screen.getByText('Authenticate'));
    await tick(0);
    const onBluetooth = UTILITY_EVENTS.find(([n]) => n === 'bluetoothevent')![1];
    act(() => onBluetooth({ event: 'bluetoothevent', id: 1, payload: JSON.stringify({ type: 'devicebusy', data: { commandpurpose: 'PASSVIEWAUTHCHECk' } }) }));
    expect(screen.getByText('Authenticate')).toBeTruthy();
    expect(screen.getByTestId('bio-error').textContent).toBe('Fingerprint authentication failed');
    await tick(31_000);
    expect(calls('resetauthprocess')).toHaveLength(0);
  });

  it('without a key it only warns', async () => {
    store().hydrate({ authdone: { mkey: false, mkeytime: null, ble: false, bletime: null } });
    render(<BioMetric />);
    expect(screen.queryByText('Authenticate')).toBeNull();
  });
});

describe('validity', () => {
  it('with maxAuthTime 2 a check 90 s ago shows 00:30 and counts down, then expires', async () => {
    connected();
    store().hydrate({ maxAuthTime: 2, authdone: { mkey: false, mkeytime: null, ble: true, bletime: new Date(NOW - 90_000).toISOString() } });
    render(<BioMetric />);
    expect(screen.getByTestId('expires').textContent).toBe('Expires in 00:30');
    await tick(1000);
    expect(screen.getByTestId('expires').textContent).toBe('Expires in 00:29');
    await tick(29_000);
    expect(screen.getByText('Auth Expired')).toBeTruthy();
    expect(screen.getByTestId('bio-error').textContent).toBe('Authentication expired. Please authenticate again.');
    expect(screen.getByText('Authenticate')).toBeTruthy();
  });

  it('a valid check shows without a connected key', () => {
    store().hydrate({ maxAuthTime: 5, authdone: { mkey: false, mkeytime: null, ble: true, bletime: new Date(NOW).toISOString() } });
    render(<BioMetric />);
    expect(screen.getByText('Authenticated')).toBeTruthy();
    expect(screen.getByTestId('expires').textContent).toBe('Expires in 05:00');
  });
});
