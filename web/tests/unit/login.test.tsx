import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { LoginPage } from '../../src/main/login/LoginPage';
import { appstore, resetAllStores, snackbarstore, userstore } from '../../src/shared/stores';
import { nodeDerivePass } from '../support/node_seal.mjs';
import { installFakeBridge, type FakeBridge } from './fake_bridge';

let bridge: FakeBridge;
// The browser's cipher runs on its own clock: it is given real time to
// finish, then the page's timers run.
const realSetTimeout = globalThis.setTimeout;
const settle = () =>
  act(async () => {
    for (let i = 0; i < 3; i++) {
      await new Promise((r) => realSetTimeout(r, 15));
      await vi.advanceTimersByTimeAsync(0);
    }
  });
beforeEach(() => {
  vi.useFakeTimers();
  bridge = installFakeBridge();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  resetAllStores();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>;
}
function renderLogin() {
  return render(
    <MemoryRouter initialEntries={['/login']}>
      <Routes>
        <Route path="/login" element={<LoginPage />} />
        <Route path="*" element={null} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}
const calls = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd);
const step = () => screen.getByTestId('login-page').dataset.step;

async function toApproval() {
  renderLogin();
  fireEvent.change(screen.getByPlaceholderText('Enter 10-digit mobile number'), { target: { value: '98765 43210' } });
  fireEvent.click(screen.getByText(/Login with mobile/));
  await settle();
}

describe('phone approval', () => {
  it('polls every 2 s, counts 60 s down and then returns to the phone step', async () => {
    bridge.answer('initphoneauth', () => ({ message: 'sent', request: true, requestid: 'r1', newuser: false, salt: 'NaCl' }));
    bridge.answer('checkphoneauth', () => ({ resultreceived: false, success: false, message: 'waiting' }));
    await toApproval();
    expect(calls('initphoneauth').map((c) => c.args)).toEqual([{ mobileno: '919876543210' }]);
    expect(userstore.getState().salt).toBe('NaCl');
    expect(calls('checkphoneauth')).toHaveLength(1);
    expect(screen.getByTestId('expires-in').textContent).toBe('Request expires in 1:00');
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(calls('checkphoneauth')).toHaveLength(2);
    expect(screen.getByTestId('expires-in').textContent).toBe('Request expires in 0:58');
    await act(() => vi.advanceTimersByTimeAsync(56_000));
    expect(calls('checkphoneauth')).toHaveLength(30);
    expect(step()).toBe('LoginWithMobile');
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(step()).toBe('Phone');
    expect(userstore.getState().phone).toBeNull();
    const polls = calls('checkphoneauth').length;
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(calls('checkphoneauth')).toHaveLength(polls);
  });

  it('a failing check keeps polling until the expiry', async () => {
    bridge.answer('initphoneauth', () => ({ request: true, requestid: 'r1', newuser: false, salt: 's' }));
    bridge.answer('checkphoneauth', () => { throw { NetworkError: 'down' }; });
    await toApproval();
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    expect(calls('checkphoneauth').length).toBeGreaterThanOrEqual(10);
    expect(step()).toBe('LoginWithMobile');
    await act(() => vi.advanceTimersByTimeAsync(41_000));
    expect(step()).toBe('Phone');
  });

  it('an approval stores the pass and token and opens the dashboard', async () => {
    bridge.answer('initphoneauth', () => ({ request: true, requestid: 'r1', newuser: false, salt: 's' }));
    let n = 0;
    bridge.answer('checkphoneauth', () => (++n < 3 ? { resultreceived: false } : { resultreceived: true, success: true, token: 'T', pass: 'P', message: 'ok' }));
    await toApproval();
    await act(() => vi.advanceTimersByTimeAsync(4000));
    expect(userstore.getState()).toMatchObject({ pass: 'P', token: 'T' });
    expect(appstore.getState()).toMatchObject({ isAuth: true, isotpverified: true });
    expect(screen.getByTestId('where').textContent).toBe('/dashboard');
    expect(snackbarstore.getState().message).toBe('Login Successfull');
    const logged = JSON.stringify(calls('loggerfront'));
    expect(logged).not.toContain('"T"');
    expect(logged).not.toContain('"P"');
  });

  it.each([
    [true, 'Please complete the registration process on the mobile app'],
    [false, 'Something went wrong'],
  ])('no request with newuser %s shows its message and starts no timer', async (newuser, text) => {
    bridge.answer('initphoneauth', () => ({ request: false, newuser, salt: '' }));
    await toApproval();
    expect(screen.getByTestId('login-message').textContent).toBe(text);
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(calls('checkphoneauth')).toHaveLength(0);
    expect(screen.getByTestId('expires-in').textContent).toBe('Request expires in 1:00');
  });
});

describe('PIN steps', () => {
  const typePin = (prefix: string, pin: string) =>
    [...pin].forEach((d, i) => fireEvent.change(document.getElementById(`${prefix}${i + 1}`)!, { target: { value: d } }));

  it('a refused PIN leaves the user on the PIN step with C-001, the right one logs in', async () => {
    userstore.getState().setPhone('919876543210');
    userstore.getState().setSalt('vormilexsalt');
    appstore.getState().setIsotpverified(true);
    appstore.getState().setIsnewuser(false);
    const right = nodeDerivePass('1234', 'vormilexsalt');
    bridge.answer('userauth', (a) => {
      if (a.pass !== right) throw { InternalError: 'wrong pass' };
      return { token: 'TOK', message: 'ok' };
    });
    renderLogin();
    expect(step()).toBe('MasterKeyLogin');
    typePin('mpin', '9999');
    fireEvent.click(document.getElementById('btnMasterPin')!);
    await settle();
    expect(snackbarstore.getState()).toMatchObject({ message: 'Error code C-001', severity: 'error' });
    expect(userstore.getState().pass).toBeNull();
    expect(step()).toBe('MasterKeyLogin');
    expect(screen.getByTestId('where').textContent).toBe('/login');
    typePin('mpin', '1234');
    fireEvent.click(document.getElementById('btnMasterPin')!);
    await settle();
    expect(userstore.getState()).toMatchObject({ pass: right, token: 'TOK' });
    expect(appstore.getState().isAuth).toBe(true);
    expect(screen.getByTestId('where').textContent).toBe('/dashboard');
    expect(calls('userauth').map((c) => c.args)).toEqual([
      { mobileno: '919876543210', pass: nodeDerivePass('9999', 'vormilexsalt') },
      { mobileno: '919876543210', pass: right },
    ]);
    expect(JSON.stringify(calls('loggerfront'))).not.toContain(right);
  });

  it('two different PINs in set-up clear both stages', async () => {
    userstore.getState().setPhone('919876543210');
    userstore.getState().setSalt('s');
    appstore.getState().setIsotpverified(true);
    renderLogin();
    expect(step()).toBe('MasterKeySetup');
    typePin('sp', '1111');
    fireEvent.click(document.getElementById('btnPinContinue')!);
    typePin('cp', '2222');
    fireEvent.click(document.getElementById('btnCreatePin')!);
    await settle();
    expect(snackbarstore.getState().message).toBe('Master PIN verification failed');
    expect(document.getElementById('sp1')).not.toBeNull();
    expect((document.getElementById('sp1') as HTMLInputElement).value).toBe('');
    expect(calls('userauth')).toHaveLength(0);
  });

  it('a non-digit is cleared and a digit moves the focus on', () => {
    userstore.getState().setSalt('s');
    appstore.getState().setIsotpverified(true);
    appstore.getState().setIsnewuser(false);
    renderLogin();
    const first = document.getElementById('mpin1') as HTMLInputElement;
    fireEvent.change(first, { target: { value: 'a' } });
    expect(first.value).toBe('');
    fireEvent.change(first, { target: { value: '5' } });
    expect(first.type).toBe('password');
    expect(document.activeElement?.id).toBe('mpin2');
  });
});

describe('PIN boxes', () => {
  const box = (id: string) => document.getElementById(id) as HTMLInputElement;
  const boxes = (prefix: string) => [1, 2, 3, 4].map((i) => box(`${prefix}${i}`).value);
  const focused = () => document.activeElement?.id;
  // As a keyboard does it: each digit goes to the box that has the focus then.
  const typeDigits = (digits: string) => {
    for (const d of digits) fireEvent.change(document.activeElement!, { target: { value: d } });
  };
  const paste = (id: string, text: string) =>
    fireEvent.paste(box(id), { clipboardData: { getData: (kind: string) => (kind === 'text' || kind === 'text/plain' ? text : '') } });
  const atLogin = () => {
    userstore.getState().setPhone('919876543210');
    userstore.getState().setSalt('vormilexsalt');
    appstore.getState().setIsotpverified(true);
    appstore.getState().setIsnewuser(false);
    bridge.answer('userauth', (a) => {
      if (a.pass !== nodeDerivePass('1234', 'vormilexsalt')) throw { InternalError: 'wrong pass' };
      return { token: 'TOK' };
    });
    renderLogin();
  };
  const atConfirm = () => {
    userstore.getState().setPhone('919876543210');
    userstore.getState().setSalt('vormilexsalt');
    appstore.getState().setIsotpverified(true);
    renderLogin();
    paste('sp1', '1234');
    fireEvent.click(box('btnPinContinue'));
  };

  it.each([
    ['the login', atLogin, 'mpin', 'btnMasterPin'],
    ['the set-up confirmation', atConfirm, 'cp', 'btnCreatePin'],
  ])('four digits typed on %s hand the focus to the enabled button', (_name, open, prefix, button) => {
    open();
    box(`${prefix}1`).focus();
    typeDigits('1234');
    expect(boxes(prefix)).toEqual(['1', '2', '3', '4']);
    expect(box(button).disabled).toBe(false);
    expect(focused()).toBe(button);
  });

  it.each([
    ['mpin1', '1234', ['1', '2', '3', '4'], 'btnMasterPin'],
    ['mpin1', ' 12 34\n', ['1', '2', '3', '4'], 'btnMasterPin'],
    ['mpin1', '123456', ['1', '2', '3', '4'], 'btnMasterPin'],
    ['mpin1', '12', ['1', '2', '', ''], 'mpin3'],
    // The PIN is still short: the button stays disabled and takes no focus.
    ['mpin3', '78', ['', '', '7', '8'], 'mpin3'],
    ['mpin1', 'abcd', ['', '', '', ''], 'mpin1'],
  ])('a paste into %s of %j fills %j in order', (id, text, expected, focus) => {
    atLogin();
    box(id).focus();
    paste(id, text);
    expect(boxes('mpin')).toEqual(expected);
    expect(focused()).toBe(focus);
    for (const [i, d] of expected.entries()) expect(box(`mpin${i + 1}`).type).toBe(d ? 'password' : 'text');
  });

  it('a pasted PIN logs in on the login screen and sets up on the set-up screen', async () => {
    atLogin();
    paste('mpin1', '1234');
    fireEvent.click(box('btnMasterPin'));
    await settle();
    expect(screen.getByTestId('where').textContent).toBe('/dashboard');
    cleanup();
    resetAllStores();
    bridge.answer('userauth', () => ({ token: 'TOK' }));
    atConfirm();
    paste('cp1', '1234');
    fireEvent.click(box('btnCreatePin'));
    await settle();
    expect(calls('userauth').at(-1)?.args.pass).toBe(nodeDerivePass('1234', 'vormilexsalt'));
    expect(screen.getByTestId('where').textContent).toBe('/dashboard');
  });

  it('a refused PIN empties the boxes and puts the focus in the first', async () => {
    atLogin();
    box('mpin1').focus();
    typeDigits('9999');
    fireEvent.click(box('btnMasterPin'));
    await settle();
    expect(snackbarstore.getState().message).toBe('Error code C-001');
    expect(boxes('mpin')).toEqual(['', '', '', '']);
    expect(focused()).toBe('mpin1');
  });

  it('two different PINs in set-up return to the first box of stage one', async () => {
    atConfirm();
    paste('cp1', '4321');
    fireEvent.click(box('btnCreatePin'));
    await settle();
    expect(snackbarstore.getState().message).toBe('Master PIN verification failed');
    expect(focused()).toBe('sp1');
  });
});
