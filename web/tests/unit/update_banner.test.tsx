import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UpdateBanner } from '../../src/main/update/UpdateBanner';
import { installFakeBridge, type FakeBridge } from './fake_bridge';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(cleanup);

const RELEASE = '2.1.0-release.20260402.33';
const OFFER = { version: '2.1.0', currentVersion: RELEASE, body: 'notes', date: '2026-04-10T00:00:00Z' };
const called = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).length;
const logged = (message: string) =>
  bridge.calls.filter((c) => c.cmd === 'loggerfront').map((c) => (c.args.options as { message: string; level: string })).filter((o) => o.message === message);
const settle = () => act(() => new Promise((r) => setTimeout(r, 20)));

describe('update banner', () => {
  it.each([
    ['2.1.0-release.20260402.33', 1],
    ['3.0.0-release.1', 1],
    ['2.1.0', 0],
    ['2.1.0-dev.5', 0],
    ['2.1.0-release', 0],
    ['', 0],
  ])('version %j asks the updater %i time(s)', async (version, checks) => {
    bridge.answer('plugin:app|version', () => version);
    bridge.answer('plugin:updater|check', () => OFFER);
    render(<UpdateBanner />);
    await settle();
    expect(called('plugin:updater|check')).toBe(checks);
    expect(screen.queryByTestId('update-banner') !== null).toBe(checks === 1);
  });

  it('offers the version, installs it and asks for a restart', async () => {
    bridge.answer('plugin:app|version', () => RELEASE);
    bridge.answer('plugin:updater|check', () => OFFER);
    let finish: (v: unknown) => void = () => {};
    bridge.answer('plugin:updater|download_and_install', () => new Promise((r) => (finish = r)));
    render(<UpdateBanner />);
    await screen.findByTestId('update-banner');
    expect(screen.getByTestId('update-banner').textContent).toContain('A new version is available: 2.1.0');
    expect(screen.getByTestId('update-version').tagName).toBe('B');
    expect(logged('App update available')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Install Update' }));
    const busy = await screen.findByRole('button', { name: 'Installing...' });
    expect((busy as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finish({ version: '2.1.0' }));
    await screen.findByText('Update installed. Please restart the app to apply it.');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByTestId('update-banner')).toBeNull();
    expect(called('plugin:updater|download_and_install')).toBe(1);
  });

  it('a failed install is logged and keeps the offer', async () => {
    bridge.answer('plugin:app|version', () => RELEASE);
    bridge.answer('plugin:updater|check', () => OFFER);
    bridge.answer('plugin:updater|download_and_install', () => Promise.reject({ InternalError: 'update signature was made by another key' }));
    render(<UpdateBanner />);
    fireEvent.click(await screen.findByRole('button', { name: 'Install Update' }));
    await waitFor(() => expect(logged('Update install failed')).toHaveLength(1));
    expect(logged('Update install failed')[0].level).toBe('Error');
    const again = await screen.findByRole('button', { name: 'Install Update' });
    expect((again as HTMLButtonElement).disabled).toBe(false);
    expect(screen.getByTestId('update-banner').textContent).toContain('2.1.0');
  });

  it.each([
    ['a refused check', () => Promise.reject({ NetworkError: 'update manifest cannot be fetched: timeout' }), 1],
    ['no offer', () => null, 0],
  ])('%s shows no banner', async (_name, answer, failures) => {
    bridge.answer('plugin:app|version', () => RELEASE);
    bridge.answer('plugin:updater|check', answer);
    render(<UpdateBanner />);
    await settle();
    expect(screen.queryByTestId('update-banner')).toBeNull();
    expect(logged('Update check failed')).toHaveLength(failures);
  });

  it('"Later" hides the offer', async () => {
    bridge.answer('plugin:app|version', () => RELEASE);
    bridge.answer('plugin:updater|check', () => OFFER);
    render(<UpdateBanner />);
    fireEvent.click(await screen.findByRole('button', { name: 'Later' }));
    expect(screen.queryByTestId('update-banner')).toBeNull();
    expect(called('plugin:updater|download_and_install')).toBe(0);
  });
});
