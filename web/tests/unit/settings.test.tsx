import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter } from 'react-router-dom';
import { Settings } from '../../src/main/settings/Settings';
import { bluetoothstore, resetAllStores } from '../../src/shared/stores';
import { installFakeBridge, type FakeBridge } from './fake_bridge';

let bridge: FakeBridge;
let saved: Record<string, unknown>;
beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-12-27T10:00:00.000Z'));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  resetAllStores();
  bridge = installFakeBridge();
  saved = { id: 7, systemstart: false, autodeviceconnect: false, maxauthtime: 5, main_window_hidden: false, utility_window_hidden: false };
  bridge.answer('getsettings', () => ({ ...saved }));
  bridge.answer('updatesettings', (a) => {
    saved = { ...(a.appSettings as Record<string, unknown>) };
    return null;
  });
  bluetoothstore.getState().setIsFingerprintAuth(true);
  bluetoothstore.getState().setBleAuthTime('2026-12-27T10:00:00.000Z');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const chip = () => screen.queryByTestId('auth-countdown')?.textContent;

describe('settings header', () => {
  it('counts down the saved validity, not the default, and follows a save but not an unsaved reset', async () => {
    render(<MemoryRouter><Settings /></MemoryRouter>);
    await settle();
    expect(chip()).toBe('05:00');
    fireEvent.click(screen.getByRole('button', { name: 'Reset to Defaults' }));
    await settle();
    expect(chip()).toBe('05:00');
    fireEvent.change(screen.getByLabelText('Session Timeout'), { target: { value: '8' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await settle();
    expect(saved.maxauthtime).toBe(8);
    expect(chip()).toBe('08:00');
  });
});
