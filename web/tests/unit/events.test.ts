import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { handleBluetoothEvent, handleDatabaseEvent, handleGeneralEvent } from '../../src/main/hooks/eventHandlers';
import { GENERIC_ERROR } from '../../src/shared/errorCodes';
import { appstore, bluetoothstore, messagestripstore, resetAllStores, snackbarstore, userstore } from '../../src/shared/stores';
import { installFakeBridge, type FakeBridge } from './fake_bridge';

let bridge: FakeBridge;
let raised: { type: string; detail: unknown }[];
let heard: AbortController;
afterEach(() => heard.abort());
beforeEach(() => {
  heard = new AbortController();
  bridge = installFakeBridge();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  resetAllStores();
  messagestripstore.getState().hideStrip();
  raised = [];
  for (const type of ['bleinit', 'bleauth']) {
    window.addEventListener(type, (e) => raised.push({ type, detail: (e as CustomEvent).detail }), { signal: heard.signal });
  }
});

// Each event both with "data" as an object and as a JSON text.
const both = (type: string, data: unknown) => [
  [`${type} (object)`, JSON.stringify({ type, data })],
  [`${type} (text)`, JSON.stringify({ type, data: JSON.stringify(data) })],
];
const bt = () => bluetoothstore.getState();
const strip = () => messagestripstore.getState();
const snack = () => ({ message: snackbarstore.getState().message, severity: snackbarstore.getState().severity, isshow: snackbarstore.getState().isshow });

describe('bluetoothevent', () => {
  it.each(both('deviceConnected', { device_name: 'VX-Key' }))('%s', (_n, payload) => {
    handleBluetoothEvent(payload);
    expect(bt().bledevice).toEqual({ bleDeviceId: 'VX-Key', bleDeviceName: 'VX-Key' });
    expect(bt().isbluetoothconnected).toBe(true);
    expect(strip()).toMatchObject({ show: true, message: 'Device connected', backgroundColor: 'bg-blue-500', textColor: 'text-white', closable: false });
    expect(raised).toEqual([{ type: 'bleinit', detail: { isconnected: true } }]);
  });

  it.each(both('deviceDisconnected', {}))('%s keeps blefirstmsg', (_n, payload) => {
    bt().setBlefirstmsg(true);
    bt().setIsbluetoothconnected(true);
    handleBluetoothEvent(payload);
    expect(bt()).toMatchObject({ bledevice: null, isbluetoothconnected: false, blefirstmsg: true });
    expect(strip()).toMatchObject({ message: 'Device disconnected', backgroundColor: 'bg-yellow-400', closable: true });
  });

  it.each(both('blefirstmessage', {}))('%s', (_n, payload) => {
    strip().setStrip({ show: true, message: 'Device connected' });
    handleBluetoothEvent(payload);
    expect(bt().blefirstmsg).toBe(true);
    expect(strip().show).toBe(false);
  });

  it.each([
    ...both('commanderror', { commandpurpose: 'PASSVIEWAUTHCHECk', reason: 'failedtowrite' }).map(([n, p]) => [n, p, true]),
    ...both('commanderror', { commandpurpose: 'ENROLL', reason: 'failedtowrite' }).map(([n, p]) => [`${n} other purpose`, p, false]),
    ...both('commanderror', { commandpurpose: 'PASSVIEWAUTHCHECk', reason: 'other' }).map(([n, p]) => [`${n} other reason`, p, false]),
  ])('%s', (_n, payload, acts) => {
    handleBluetoothEvent(payload);
    if (acts) {
      expect(strip().message).toBe('Authentication failed');
      expect(raised).toEqual([{ type: 'bleauth', detail: { auth: false, reason: 'failedtowrite' } }]);
    } else {
      expect(raised).toEqual([]);
      expect(strip().show).toBe(false);
    }
  });

  it.each(both('authresponse', { commandpurpose: 'PASSVIEWAUTHCHECk', authsuccess: true, reason: null }))('%s success', (_n, payload) => {
    const before = Date.now();
    handleBluetoothEvent(payload);
    expect(bt().isFingerprintAuth).toBe(true);
    expect(Date.parse(bt().bleAuthTime!)).toBeGreaterThanOrEqual(before - 1);
    expect(strip()).toMatchObject({ message: 'Authentication successful', backgroundColor: 'bg-green-500' });
    expect(raised).toEqual([{ type: 'bleauth', detail: { auth: true, reason: null } }]);
  });

  it.each(both('authresponse', { commandpurpose: 'PASSVIEWAUTHCHECk', authsuccess: false, reason: 'wrongfinger' }))('%s failure', (_n, payload) => {
    bt().setIsFingerprintAuth(true);
    bt().setBleAuthTime('t');
    handleBluetoothEvent(payload);
    expect(bt()).toMatchObject({ isFingerprintAuth: false, bleAuthTime: null });
    expect(strip()).toMatchObject({ message: 'Authentication failed', backgroundColor: 'bg-red-500' });
    expect(raised).toEqual([{ type: 'bleauth', detail: { auth: false, reason: 'wrongfinger' } }]);
  });

  it.each([
    ['wrongfinger', 'Please Authenticate Fingerprint that you want to delete'],
    ['nofinger', 'Please authenticate your finger'],
    ['other', GENERIC_ERROR],
  ])('authresponse for deletion, reason %s', (reason, text) => {
    handleBluetoothEvent(JSON.stringify({ type: 'authresponse', data: JSON.stringify({ commandpurpose: 'TODELETEFINGER', authsuccess: false, reason }) }));
    expect(bt()).toMatchObject({ fingerdeletesuccess: false, fingerdeletecomplete: true });
    expect(snack()).toEqual({ message: text, severity: 'warning', isshow: true });
  });

  it.each([
    ['PASSVIEWAUTHCHECk', () => expect(raised).toEqual([{ type: 'bleauth', detail: { auth: false, reason: null } }])],
    ['ENROLL', () => { expect(bt().enrollfingerfailed).toBe(true); expect(snack().severity).toBe('error'); }],
    ['TODELETEFINGER', () => { expect(bt()).toMatchObject({ fingerdeletesuccess: false, fingerdeletecomplete: true }); expect(snack().message).toBe(GENERIC_ERROR); }],
  ])('devicebusy for %s', (purpose, check) => {
    for (const [, p] of both('devicebusy', { commandpurpose: purpose })) {
      resetAllStores();
      raised.length = 0;
      handleBluetoothEvent(p);
      check();
    }
  });

  it.each([
    [true, { fingerdeletesuccess: true, fingerdeletecomplete: true }, false],
    [false, { fingerdeletesuccess: false, fingerdeletecomplete: true }, true],
  ])('fingerdeleted %s', (deleted, state, message) => {
    handleBluetoothEvent(JSON.stringify({ type: 'fingerdeleted', data: { commandpurpose: 'TODELETEFINGER', fingerdeleted: deleted } }));
    expect(bt()).toMatchObject(state);
    expect(snackbarstore.getState().isshow).toBe(message);
  });

  it.each([
    ['start', { enrollsuccess: true, reason: 'startenroll', details: '{"value":"3"}' }, { enrollingslotid: '3', enrollfingerstarted: true, enrollprogresstext: 'Tap your selected finger on fingerprint sensor after led turns blue .', enrollprogresstextcolor: 'green' }],
    ['start without details', { enrollsuccess: true, reason: 'startenroll' }, { enrollfingerfailed: true, enrollfingerstarted: false }],
    ['progress 40', { enrollsuccess: true, reason: 'progress', details: '{"value":"40"}' }, { fingerAnimation: 40 }],
    ['progress 0', { enrollsuccess: true, reason: 'progress', details: '{"value":"0"}' }, { fingerAnimation: 0 }],
    ['progress -1', { enrollsuccess: true, reason: 'progress', details: '{"value":"-1"}' }, { fingerAnimation: 7 }],
    ['progress NaN', { enrollsuccess: true, reason: 'progress', details: '{"value":"abc"}' }, { fingerAnimation: 7 }],
    ['enrolled', { enrollsuccess: true, reason: 'fingerenrolled' }, { enrollfingercomplete: true }],
    ['failed', { enrollsuccess: false, reason: 'progress' }, { enrollfingerfailed: true }],
  ])('enrollresult %s', (_n, data, state) => {
    bt().setFingerAnimation(7);
    for (const [, p] of both('enrollresult', data)) handleBluetoothEvent(p);
    expect(bt()).toMatchObject(state);
  });

  it('a payload that does not parse changes nothing and logs one error', () => {
    handleBluetoothEvent('{not json');
    const logs = bridge.calls.filter((c) => c.cmd === 'loggerfront').map((c) => (c.args.options as { message: string; level: string }));
    expect(logs).toEqual([expect.objectContaining({ message: 'useBluetoothEvents Error parsing event payload', level: 'Error' })]);
    expect(raised).toEqual([]);
  });

  it('the logged record holds the type only', () => {
    handleBluetoothEvent(JSON.stringify({ type: 'deviceConnected', data: { device_name: 'secret-name' } }));
    const logged = JSON.stringify(bridge.calls.filter((c) => c.cmd === 'loggerfront'));
    expect(logged).not.toContain('secret-name');
  });
});

describe('db-event', () => {
  const sentRequests = () => bridge.calls.filter((c) => c.cmd === 'handledatabaseoperations').map((c) => JSON.parse(c.args.requestjson as string));
  it.each([
    ['bulk add ok (no result member)', { purpose: 'bulkadd', model: 'Pass', results: [] }, 1],
    ['bulk add with result ok', { purpose: 'bulkadd', model: 'Pass', result: 'ok' }, 1],
    ['bulk add error', { purpose: 'bulkadd', model: 'Pass', result: 'error', error: 'x' }, 0],
    ['other pair', { purpose: 'bulkadd', model: 'Directory', results: [] }, 0],
  ])('%s', async (_n, reply, n) => {
    handleDatabaseEvent(JSON.stringify(reply));
    await new Promise((r) => setTimeout(r, 0));
    expect(sentRequests()).toEqual(n ? [{ purpose: 'readfirstthree', model: 'Pass', data: null }] : []);
  });
  it('readfirst AppData fills the stores, and an error clears them', () => {
    handleDatabaseEvent(JSON.stringify({ purpose: 'readfirst', model: 'AppData', result: 'ok', data: { mobileno: '919', salt: 's', pass: 'p', token: 't', isotpverified: true, isnewuser: false } }));
    expect(userstore.getState()).toMatchObject({ phone: '919', salt: 's', pass: 'p', token: 't' });
    expect(appstore.getState()).toMatchObject({ isotpverified: true, isnewuser: false, isAuth: true });
    handleDatabaseEvent(JSON.stringify({ purpose: 'readfirst', model: 'AppData', result: 'error', error: 'x' }));
    expect(userstore.getState()).toMatchObject({ phone: '', salt: '', pass: '', token: null });
    expect(appstore.getState()).toMatchObject({ isotpverified: false, isnewuser: true, isAuth: false });
  });
});

describe('generalevent', () => {
  it.each([
    ['object', { type: 'logout', data: { message: 'token not found' } }],
    ['text', { type: 'logout', data: JSON.stringify({ message: 'token not found' }) }],
  ])('logout (%s) runs the logout routine', async (_n, ev) => {
    userstore.getState().setPass('p');
    handleGeneralEvent(JSON.stringify(ev));
    await new Promise((r) => setTimeout(r, 0));
    expect(bridge.calls.some((c) => c.cmd === 'logout_frontend')).toBe(true);
    expect(userstore.getState().pass).toBeNull();
    expect(appstore.getState().initDone).toBe(true);
  });
  it.each([
    [{ refreshed: true }, true],
    [JSON.stringify({ refreshed: true }), true],
    [{ refreshed: false }, false],
    [{}, false],
  ])('credentials_refreshed %j', (data, set) => {
    handleGeneralEvent(JSON.stringify({ type: 'credentials_refreshed', data }));
    expect(appstore.getState().credRefreshCalledFromUtility).toBe(set);
  });
  it('other types are ignored', () => {
    handleGeneralEvent(JSON.stringify({ type: 'authdone', data: { authdone: {} } }));
    expect(bridge.calls.filter((c) => c.cmd !== 'loggerfront')).toEqual([]);
  });
});
