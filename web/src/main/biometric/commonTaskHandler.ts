// The three fingerprint-key look-ups that the dashboard and the biometric
// page share: the registered key, and the user's fingers on it.
import { invoke } from '../../shared/bridge';
import { log } from '../../shared/logger';
import { bluetoothstore, drawerstore, showSnackbar, userstore, type BleDevice } from '../../shared/stores';
import { parseFingers, PROGRESS_GREEN } from './fingerRules';

const PREFIX = '>>>>>>>>>>>>>>>>>>>>>>>>>>>CommonTaskHandler ';
const NOT_REGISTERED = 'fingerprints not registered';

interface FingerReply {
  fingerprint?: boolean;
  fingerprints?: unknown;
  message?: string;
}

export function registeredDevice(): BleDevice | null {
  const d = bluetoothstore.getState().regbledevice as BleDevice | null;
  return d && typeof d.bleDeviceId === 'string' && d.bleDeviceId ? d : null;
}

// A reply that carries the list sets it; answers whether it did.
export function applyFingerReply(reply: FingerReply | null | undefined): boolean {
  const bt = bluetoothstore.getState();
  if (reply?.fingerprint === true && Array.isArray(reply.fingerprints)) {
    bt.setFingersenrolled(parseFingers(reply.fingerprints));
    bt.setIsfingerenrolled(true);
    return true;
  }
  bt.setFingersenrolled(null);
  bt.setIsfingerenrolled(false);
  return false;
}

export const CommonTaskHandler = {
  async getBleDevice(): Promise<void> {
    const mobileno = userstore.getState().phone;
    if (!mobileno) return;
    try {
      const r = await invoke<{ device?: boolean; bledeviceid?: string; bledevicename?: string }>('getbledevice', { mobileno });
      log({ message: `${PREFIX}getBleDevice result`, object: { device: r?.device } });
      if (r?.device) {
        const bt = bluetoothstore.getState();
        bt.setIsregbledevice(true);
        bt.setRegbledevice({ bleDeviceId: String(r.bledeviceid ?? ''), bleDeviceName: String(r.bledevicename ?? '') });
      }
    } catch (e) {
      log({ message: `${PREFIX}getBleDevice error`, level: 'error', object: e });
    }
  },

  async getUserFingerprint(): Promise<void> {
    const mobileno = userstore.getState().phone;
    const device = registeredDevice();
    if (!mobileno || !device) {
      log({ message: 'CommonTaskHandler getUserFingerprint Error validPhone && device ', level: 'error' });
      return;
    }
    try {
      const r = await invoke<FingerReply>('getuserfingerprint', { mobileno, deviceid: device.bleDeviceId });
      log({ message: `${PREFIX}getUserFingerprint result`, object: { fingerprint: r?.fingerprint } });
      if (!applyFingerReply(r)) {
        log({ message: 'CommonTaskHandler  getUserFingerprint no fingersenrolled' });
        showSnackbar(NOT_REGISTERED, 'error');
      }
    } catch (e) {
      log({ message: `${PREFIX}getUserFingerprint error`, level: 'error', object: e });
    }
  },

  async addUserFingerprint(fingerprintslotname: string, fingerprintid: string): Promise<void> {
    const mobileno = userstore.getState().phone;
    const device = registeredDevice();
    try {
      // The native side reads both as texts and would refuse the call.
      if (!mobileno || !device) throw 'no phone or registered device';
      const r = await invoke<FingerReply>('adduserfingerprint', {
        mobileno,
        deviceid: device.bleDeviceId,
        fingerprintslotname,
        fingerprintid,
      });
      log({ message: `${PREFIX}addUserFingerprint result`, object: { fingerprint: r?.fingerprint } });
      if (!applyFingerReply(r)) {
        showSnackbar(NOT_REGISTERED, 'error');
        return;
      }
      const bt = bluetoothstore.getState();
      bt.setEnrollprogresstext('Fingerprint saved successfully.');
      bt.setEnrollprogresstextcolor(PROGRESS_GREEN);
      bt.setEnrollingslotid(null);
      bt.setFingerAnimation(null);
      bt.setEnrollfingerstarted(false);
      const drawer = drawerstore.getState();
      drawer.setIsShowReadFingerprint(false);
      drawer.setIsShowFingerprint(true);
      showSnackbar('Fingerprint enrolled successfully', 'success');
    } catch (e) {
      log({ message: `${PREFIX}addUserFingerprint error`, level: 'error', object: e });
      showSnackbar(NOT_REGISTERED, 'error');
    }
  },
};
