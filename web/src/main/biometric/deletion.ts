// Deletion of one finger: the key checks the finger first, then the back
// end's list is updated. A key that never answers ends the attempt after
// 10 s with one `resetdeleteprocess`.
import { invoke } from '../../shared/bridge';
import { GENERIC_ERROR } from '../../shared/errorCodes';
import { log } from '../../shared/logger';
import { appstore, bluetoothstore, showSnackbar, userstore } from '../../shared/stores';
import { applyFingerReply, registeredDevice } from './commonTaskHandler';
import { DELETE_TIMEOUT_MS, spacedSlot, type FingerRecord } from './fingerRules';

let timer: ReturnType<typeof setTimeout> | null = null;

export function stopDeleteTimer(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
}

export function clearDeletion(): void {
  const bt = bluetoothstore.getState();
  bt.setFingertodelete(null);
  bt.setFingerdeletestarted(false);
  bt.setFingerdeletesuccess(false);
  bt.setFingerdeletecomplete(false);
}

export async function startDeletion(finger: FingerRecord): Promise<void> {
  const bt = bluetoothstore.getState();
  bt.setFingertodelete(finger);
  bt.setFingerdeletecomplete(false);
  bt.setFingerdeletestarted(true);
  bt.setFingerdeletesuccess(false);
  showSnackbar(`Please authenticate your ${spacedSlot(finger.fingerprintSlot)} finger `, 'info');
  let reply: { result?: string; reason?: string } | null;
  try {
    reply = await invoke('deletefingerauthcommand', {
      fingertodelete: { id: finger.id, deviceFingerprintId: finger.deviceFingerprintId, fingerprintSlot: finger.fingerprintSlot },
    });
  } catch (e) {
    log({ message: 'main app Biometric onRemoveFingerClick deletefingerauthcommand error', level: 'error', object: e });
    clearDeletion();
    showSnackbar(GENERIC_ERROR, 'error');
    return;
  }
  if (reply?.result === 'error' && reply.reason === 'devicebusy') {
    log({ message: 'main app Biometric onRemoveFingerClick device busy', level: 'warning', object: reply });
    clearDeletion();
    showSnackbar(GENERIC_ERROR, 'error');
    return;
  }
  stopDeleteTimer();
  timer = setTimeout(() => {
    timer = null;
    log({ message: 'main app Biometric onRemoveFingerClick delete timeout — no BLE response, resetting state', level: 'warning' });
    invoke('resetdeleteprocess').catch((e) => log({ message: 'main app Biometric resetdeleteprocess error', level: 'error', object: e }));
    clearDeletion();
    showSnackbar(GENERIC_ERROR, 'error');
  }, DELETE_TIMEOUT_MS);
}

// The key answered (the bluetooth handler set `fingerdeletecomplete`).
export async function finishDeletion(): Promise<void> {
  stopDeleteTimer();
  const bt = bluetoothstore.getState();
  const finger = bt.fingertodelete as FingerRecord | null;
  if (!bt.fingerdeletesuccess || !finger) {
    clearDeletion();
    return;
  }
  const mobileno = userstore.getState().phone;
  const device = registeredDevice();
  if (!mobileno || !bt.isbluetoothconnected || !device) {
    log({ message: 'main app Biometric handleRemoveFinger Error no phone or device', level: 'error' });
    clearDeletion();
    appstore.getState().setIsAuth(false);
    return;
  }
  try {
    // The registered device's id: the connected key's name is no id.
    const r = await invoke<{ fingerprint?: boolean; fingerprints?: unknown }>('deleteuserfingerprint', {
      mobileno,
      deviceid: device.bleDeviceId,
      fingerprintslotid: finger.id,
    });
    if (applyFingerReply(r)) showSnackbar('Fingerprint Deleted successfully', 'success');
  } catch (e) {
    log({ message: 'main app Biometric handleRemoveFinger Error', level: 'error', object: e });
    showSnackbar(GENERIC_ERROR, 'error');
  }
  clearDeletion();
}

// The key went away while a deletion ran.
export function resetFingerDelete(calledFrom: string): void {
  log({ message: 'deviceAllHandler options resetFingerDelete called calledFrom : ', object: { calledFrom } });
  stopDeleteTimer();
  clearDeletion();
  showSnackbar(GENERIC_ERROR, 'error');
}
