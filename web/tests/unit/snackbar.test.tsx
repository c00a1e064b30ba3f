import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PageHeader } from '../../src/main/layout/PageHeader';
import { MessageStrip } from '../../src/shared/MessageStrip';
import { Snackbar } from '../../src/shared/Snackbar';
import { bluetoothstore, messagestripstore, resetAllStores, showSnackbar } from '../../src/shared/stores';

beforeEach(() => {
  vi.useFakeTimers();
  resetAllStores();
  messagestripstore.getState().hideStrip();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const shown = () => screen.queryByTestId('snackbar-message')?.textContent ?? null;
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe('snackbar', () => {
  it('a message hides after 3 s', async () => {
    render(<Snackbar />);
    act(() => showSnackbar('one', 'success'));
    expect(shown()).toBe('one');
    await advance(2999);
    expect(shown()).toBe('one');
    await advance(1);
    expect(shown()).toBeNull();
  });

  it('a second message 1 s later is hidden 2 s after it shows (the first hide is not cancelled)', async () => {
    render(<Snackbar />);
    act(() => showSnackbar('one', 'info'));
    await advance(1000);
    act(() => showSnackbar('two', 'error'));
    expect(shown()).toBe('two');
    await advance(1999);
    expect(shown()).toBe('two');
    await advance(1);
    expect(shown()).toBeNull();
  });

  it('the same message again does not restart its 3 s', async () => {
    render(<Snackbar />);
    act(() => showSnackbar('same', 'info'));
    await advance(2000);
    act(() => showSnackbar('same', 'info'));
    await advance(1000);
    expect(shown()).toBeNull();
  });

  it.each([['info'], ['success'], ['warning'], ['error']])('%s draws its message', (severity) => {
    render(<Snackbar />);
    act(() => showSnackbar('m', severity as 'info'));
    expect(screen.getByTestId('snackbar').dataset.severity).toBe(severity);
  });

  it('an unknown severity draws nothing', () => {
    render(<Snackbar />);
    act(() => showSnackbar('m', 'debug' as 'info'));
    expect(shown()).toBeNull();
  });
});

describe('message strip and header countdown', () => {
  it('the strip shows its close button only when closable', () => {
    render(<MessageStrip />);
    act(() => messagestripstore.getState().setStrip({ show: true, message: 'Device connected', backgroundColor: 'bg-blue-500', textColor: 'text-white', closable: false }));
    expect(document.getElementById('vormilex-messagestrip')?.className).toContain('bg-blue-500');
    expect(screen.queryByLabelText('Close message')).toBeNull();
    act(() => messagestripstore.getState().setStrip({ show: true, message: 'Device disconnected' }));
    act(() => screen.getByLabelText('Close message').click());
    expect(document.getElementById('vormilex-messagestrip')).toBeNull();
  });

  it('the chip counts down, turns amber below 60 s and disappears at 0', async () => {
    vi.setSystemTime(new Date('2026-12-27T10:00:00.000Z'));
    act(() => {
      bluetoothstore.getState().setIsFingerprintAuth(true);
      bluetoothstore.getState().setBleAuthTime('2026-12-27T10:00:00.000Z');
    });
    render(<PageHeader title="Dashboard" authMaxMinutes={5} />);
    const chip = () => screen.queryByTestId('auth-countdown');
    expect(chip()?.textContent).toBe('05:00');
    expect(chip()?.className).toContain('green');
    await advance(240_000);
    expect(chip()?.textContent).toBe('01:00');
    await advance(1000);
    expect(chip()?.textContent).toBe('00:59');
    expect(chip()?.className).toContain('amber');
    await advance(59_000);
    expect(chip()).toBeNull();
  });
});
