import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { messagestripstore } from '../../src/shared/stores';
import { utilitystore } from '../../src/shared/utilitystore';
import { AddNewCredential } from '../../src/utility/AddNewCredential';
import { useUtilityButtonEvents } from '../../src/utility/useUtilityButtonEvents';
import { listenToUtilityEvents, UTILITY_EVENTS } from '../../src/utility/utilityButtonEvents';
import { nodeOpen } from '../support/node_seal.mjs';
import { installFakeBridge, type FakeBridge } from './fake_bridge';

let bridge: FakeBridge;
const store = () => utilitystore.getState();
const handler = (name: string) => UTILITY_EVENTS.find(([n]) => n === name)![1];
const send = (name: string, payload: unknown) =>
  act(() => handler(name)({ event: name, id: 1, payload: typeof payload === 'string' ? payload : JSON.stringify(payload) }));
const PASS = '0123456789abcdef0123456789abcdef';
let raised: unknown[];
const onAuth = (e: Event) => raised.push((e as CustomEvent).detail);

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  store().reset();
  messagestripstore.getState().hideStrip();
  bridge = installFakeBridge();
  raised = [];
  window.addEventListener('bleauth', onAuth);
});
afterEach(() => {
  window.removeEventListener('bleauth', onAuth);
  cleanup();
});

const HEARD = ['bluetoothevent', 'db-event', 'generalevent', 'utilitybuttonevent', 'chrome-session-closed', 'launchwebview-closed'];
const settle = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

// The form window listens through a React hook, the button page through plain code.
describe.each([
  ['the form window\'s hook', () => renderHook(() => useUtilityButtonEvents()).unmount],
  ['the button page\'s plain code', () => listenToUtilityEvents()],
])('the utility events heard through %s', (_n, start) => {
  it('are the six, each once, and stopping undoes them', async () => {
    const stop = start();
    await settle();
    expect(HEARD.map((e) => bridge.listeners(e))).toEqual([1, 1, 1, 1, 1, 1]);
    bridge.emit('generalevent', { type: 'logindone', data: { phone: '9188', pass: 'pq' } });
    expect(store().getPlainState()).toMatchObject({ phone: '9188', pass: 'pq' });
    stop();
    await settle();
    expect(HEARD.map((e) => bridge.listeners(e))).toEqual([0, 0, 0, 0, 0, 0]);
  });
});

describe('utility events', () => {
  it.each([
    ['readfirst AppData row', { purpose: 'readfirst', model: 'AppData', result: 'ok', data: { mobileno: '91', pass: 'p' } }, { phone: '91', pass: 'p' }],
    ['readfirst AppData error empties phone and pass', { purpose: 'readfirst', model: 'AppData', result: 'error', error: 'x' }, { phone: '', pass: '' }],
    ['readfirstthree fills the mirror rows', { purpose: 'readfirstthree', model: 'Pass', result: 'ok', data: [{ uid: 'a' }] }, { passdata: [{ uid: 'a' }] }],
    ['urldetectedpass sets the address', { purpose: 'urldetectedpass', model: 'Pass', result: 'ok', data: { passes: [{ uid: 'b' }], url: 'https://x' } }, { urlDetected: true, urldetecteddetails: { passes: [{ uid: 'b' }], url: 'https://x' } }],
    ['urldetectedpass with an instance id makes a session', { purpose: 'urldetectedpass', model: 'Pass', result: 'ok', data: { instance_id: 'w1', passes: ['p1', 'p2'] } }, { urlDetected: true, urldetecteddetails: null, chromeSessionPasses: [{ instanceId: 'w1', pass: 'p2' }] }],
    ['delete Pass clears rows and search', { purpose: 'delete', model: 'Pass', result: 'ok' }, { passdata: null, searchPassData: null }],
  ])('db-event %s', (_n, reply, want) => {
    store().hydrate({ phone: 'old', pass: 'old', passdata: [{ uid: 'z' }], searchPassData: [] });
    send('db-event', reply);
    expect(store().getPlainState()).toMatchObject(want);
  });

  it('a bulk add asks for the first three rows; a failed one does not', () => {
    send('db-event', { purpose: 'bulkadd', model: 'Pass', results: [] });
    send('db-event', { purpose: 'bulkadd', model: 'Pass', result: 'error' });
    expect(bridge.calls.filter((c) => c.cmd === 'handledatabaseoperations').map((c) => JSON.parse(String(c.args.requestjson)))).toEqual([
      { purpose: 'readfirstthree', model: 'Pass', data: null },
    ]);
  });

  it('bluetooth: a check result raises bleauth with the strip; busy ends it too', () => {
    send('bluetoothevent', { type: 'authresponse', data: JSON.stringify({ commandpurpose: 'PASSVIEWAUTHCHECk', authsuccess: false, reason: 'nofinger' }) });
    expect(messagestripstore.getState()).toMatchObject({ show: true, message: 'Authentication failed', backgroundColor: 'bg-red-500' });
    send('bluetoothevent', { type: 'devicebusy', data: { commandpurpose: 'PASSVIEWAUTHCHECk' } });
    send('bluetoothevent', { type: 'devicebusy', data: { commandpurpose: 'ENROLL' } });
    expect(raised).toEqual([{ auth: false, reason: 'nofinger' }, { auth: false, reason: null }]);
  });

  it('general and utility events', () => {
    send('generalevent', { type: 'logindone', data: { phone: '9199', pass: 'pp' } });
    send('generalevent', { type: 'authdone', data: { authdone: { mkey: true, mkeytime: 't', ble: true, bletime: 'u' } } });
    send('utilitybuttonevent', { type: 'currenttabinfo', data: { weburl: 'https://shop.example.com/login', clientid: 'c' } });
    send('utilitybuttonevent', { type: 'currenttabinfo', data: { weburl: '' } });
    expect(store().getPlainState()).toMatchObject({ phone: '9199', pass: 'pp', authdone: { ble: true, bletime: 'u' }, currentTabUrl: 'https://shop.example.com/login' });
    store().setUtilityformtoopen('ListCredentials');
    send('utilitybuttonevent', { type: 'utilityformwindowclosed', data: {} });
    expect(store().utilityformtoopen).toBeNull();
  });

  it('launchwebview-closed clears the address and sessions and closes the form window', () => {
    store().hydrate({ urldetecteddetails: { passes: [] }, urlDetected: true, chromeSessionPasses: [{ instanceId: 'i', pass: 'p' }] });
    send('launchwebview-closed', '');
    expect(store().getPlainState()).toMatchObject({ urldetecteddetails: null, urlDetected: false, chromeSessionPasses: [] });
    expect(bridge.calls.map((c) => c.cmd)).toContain('closeutilitybuttonwindow');
  });
});

describe('AddNewCredential', () => {
  const fill = (name: string, value: string) => fireEvent.change(document.querySelector(`input[name="${name}"]`)!, { target: { value } });

  it('takes the tab address, seals the record, refreshes the vault and closes', async () => {
    store().hydrate({ phone: '919000000001', pass: PASS });
    bridge.answer('addcredentials', () => ({ message: 'saved', uid: 'srv-1' }));
    render(<AddNewCredential />);
    expect(bridge.calls.map((c) => c.cmd)).toContain('requestcurrenttaburl');
    act(() => store().setCurrentTabUrl(' shop.example.com/login '));
    expect((document.querySelector('input[name="website"]') as HTMLInputElement).value).toBe('shop.example.com/login');
    fill('servicename', ' Shop ');
    fill('username', ' me@example.com ');
    fill('password', ' Pa55!word ');
    fireEvent.click(screen.getByText('Save'));
    await waitFor(() => expect(bridge.calls.map((c) => c.cmd)).toContain('closeutilitybuttonwindow'));
    const order = bridge.calls.map((c) => c.cmd).filter((c) => ['addcredentials', 'getcredentialsrefresh', 'closeutilitybuttonwindow'].includes(c));
    expect(order).toEqual(['addcredentials', 'getcredentialsrefresh', 'closeutilitybuttonwindow']);
    const add = bridge.calls.find((c) => c.cmd === 'addcredentials')!.args;
    expect(add.mobileno).toBe('919000000001');
    expect(String(add.credential)).toMatch(/^U2FsdGVkX1/);
    const opened = JSON.parse(nodeOpen(String(add.credential), PASS));
    expect(opened).toMatchObject({
      version: 1,
      name: 'Shop',
      typeofmaindata: 'credentials',
      onlyble: false,
      fields: { website: 'https://shop.example.com/login', servicename: 'Shop', onlyble: false, additionalFields: { username: 'me@example.com', password: 'Pa55!word' }, additionalUrls: [] },
    });
  });

  it('keeps a typed website when the tab address comes later, and a refused save leaves the form open and filled', async () => {
    store().hydrate({ phone: '919000000001', pass: PASS });
    bridge.answer('addcredentials', () => {
      throw { NetworkError: 'Network request failed' };
    });
    render(<AddNewCredential />);
    fill('website', 'typed.example.org');
    act(() => store().setCurrentTabUrl('https://other.example.com'));
    expect((document.querySelector('input[name="website"]') as HTMLInputElement).value).toBe('typed.example.org');
    fill('servicename', 'S');
    fill('username', 'u');
    fill('password', 'p');
    fireEvent.click(screen.getByText('Save'));
    await waitFor(() => expect(screen.getByText('Save')).toBeTruthy());
    await act(async () => {});
    expect(bridge.calls.map((c) => c.cmd)).not.toContain('closeutilitybuttonwindow');
    expect((document.querySelector('input[name="servicename"]') as HTMLInputElement).value).toBe('S');
  });

  it('an invalid website blocks the save', async () => {
    store().hydrate({ phone: '919000000001', pass: PASS });
    render(<AddNewCredential />);
    fill('website', 'not a site');
    expect(screen.getByText('Invalid website URL')).toBeTruthy();
    fill('servicename', 'S');
    fill('username', 'u');
    fill('password', 'p');
    fireEvent.click(screen.getByText('Save'));
    await act(async () => {});
    expect(bridge.calls.map((c) => c.cmd)).not.toContain('addcredentials');
  });
});
