import { beforeEach, describe, expect, it } from 'vitest';
import {
  appstore, bluetoothstore, messagestripstore, resetAllStores, snackbarstore, userstore,
} from '../../src/shared/stores';
import { utilitystore } from '../../src/shared/utilitystore';

beforeEach(() => {
  resetAllStores();
  messagestripstore.getState().hideStrip();
  utilitystore.getState().reset();
  localStorage.clear();
});

describe('stores', () => {
  it.each([[null], [undefined], ['']])('setAllUsableMainData(%j) keeps the previous list', (empty) => {
    userstore.getState().setAllUsableMainData([{ uid: '1', data: 'd' }]);
    userstore.getState().setAllUsableMainData(empty as null);
    expect(userstore.getState().allUsableMainData).toEqual([{ uid: '1', data: 'd' }]);
    userstore.getState().setCredentialData('x');
    userstore.getState().setCredentialData(empty);
    expect(userstore.getState().credentialdata).toBe('x');
  });

  it('a setter replaces one member only', () => {
    userstore.getState().setPhone('911234567890');
    userstore.getState().setSalt('s');
    expect(userstore.getState()).toMatchObject({ phone: '911234567890', salt: 's', pass: null });
    expect(userstore.getState().getPhone()).toBe('911234567890');
    bluetoothstore.getState().setIsFingerprintAuth(true);
    bluetoothstore.getState().setBleAuthTime('t');
    expect(bluetoothstore.getState()).toMatchObject({ isFingerprintAuth: true, bleAuthTime: 't', blefirstmsg: false });
  });

  it('hideStrip leaves closable; resetAllStores leaves the strip and writes isInitDone', () => {
    messagestripstore.getState().setStrip({ show: true, message: 'Device connected', backgroundColor: 'bg-blue-500', textColor: 'text-white', closable: false });
    appstore.getState().setInitDone(true);
    userstore.getState().setPass('p');
    snackbarstore.getState().setShow(true);
    resetAllStores();
    expect(messagestripstore.getState()).toMatchObject({ show: true, message: 'Device connected', closable: false });
    expect(appstore.getState().initDone).toBe(false);
    expect(appstore.getState().isnewuser).toBe(true);
    expect(userstore.getState().pass).toBeNull();
    expect(snackbarstore.getState().isshow).toBe(false);
    expect(localStorage.getItem('isInitDone')).toBe('false');
    expect(Object.keys(localStorage)).toEqual(['isInitDone']);
    messagestripstore.getState().hideStrip();
    expect(messagestripstore.getState()).toMatchObject({ show: false, message: '', backgroundColor: 'bg-yellow-400', textColor: 'text-black', closable: false });
  });

  it('setStrip fills the defaults', () => {
    messagestripstore.getState().setStrip({ show: true, message: 'm' });
    expect(messagestripstore.getState()).toMatchObject({ backgroundColor: 'bg-yellow-400', textColor: 'text-black', closable: true });
  });

  it('utility store: sessions, hydrate, reset and the plain state order', () => {
    const u = utilitystore.getState();
    u.addChromeSession('a', 'p1');
    u.addChromeSession('b', 'p2');
    u.addChromeSession('a', 'p3');
    expect(utilitystore.getState().chromeSessionPasses).toEqual([{ instanceId: 'b', pass: 'p2' }, { instanceId: 'a', pass: 'p3' }]);
    u.removeChromeSession('b');
    expect(utilitystore.getState().chromeSessionPasses).toEqual([{ instanceId: 'a', pass: 'p3' }]);
    u.hydrate({ phone: '91', maxAuthTime: 5 });
    u.setsearchPassData([]);
    const plain = utilitystore.getState().getPlainState();
    expect(Object.keys(plain)).toEqual([
      'initDone', 'platformid', 'phone', 'pass', 'regbledevice', 'bledevice', 'isbluetoothconnected',
      'isFingerprintAuth', 'passdata', 'urlDetected', 'maxAuthTime', 'searchPassData', 'urldetecteddetails',
      'chromeSessionPasses', 'blefirstmsg', 'authdone', 'utilityformtoopen', 'personalInfo', 'currentTabUrl',
    ]);
    expect(plain).toMatchObject({ phone: '91', maxAuthTime: 5, searchPassData: [] });
    u.reset();
    expect(utilitystore.getState().getPlainState()).toMatchObject({ phone: '', chromeSessionPasses: [], currentTabUrl: '', maxAuthTime: 2 });
  });

  it('subscribers hear changes in the order they subscribed', () => {
    const heard: string[] = [];
    const u1 = appstore.subscribe(() => heard.push('first'));
    const u2 = appstore.subscribe(() => heard.push('second'));
    appstore.getState().setIsAuth(true);
    u1();
    u2();
    expect(heard).toEqual(['first', 'second']);
  });
});
