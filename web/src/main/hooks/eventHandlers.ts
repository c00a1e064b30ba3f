// What the main window does with each native event. Kept apart from the
// hooks so the handling can be driven directly.
import { eventData, parsePayload, raiseBleAuth, raiseBleInit } from '../../shared/bridge';
import { GENERIC_ERROR } from '../../shared/errorCodes';
import { log } from '../../shared/logger';
import { readFirstThreePassToNative } from '../../shared/requests';
import { appstore, bluetoothstore, messagestripstore, showSnackbar, userstore } from '../../shared/stores';
import { logoutRoutine } from '../logout';
import { applyAppData } from '../startup';

export const PASSVIEW = 'PASSVIEWAUTHCHECk';
export const TODELETE = 'TODELETEFINGER';
export const ENROLL = 'ENROLL';

const strip = messagestripstore.getState;

export function handleBluetoothEvent(payload: unknown): void {
  let parsed: Record<string, unknown>;
  try {
    parsed = parsePayload(payload);
  } catch (e) {
    log({ message: 'useBluetoothEvents Error parsing event payload', level: 'error', object: String(e) });
    return;
  }
  log({ message: 'useBluetoothEvents Received Bluetooth event', object: { type: parsed.type } });
  const data = eventData(parsed);
  const bt = bluetoothstore.getState();
  switch (parsed.type) {
    case 'deviceConnected': {
      const name = String(data.device_name ?? '');
      bt.setBledevice({ bleDeviceId: name, bleDeviceName: name });
      bt.setIsbluetoothconnected(true);
      strip().setStrip({ show: true, message: 'Device connected', backgroundColor: 'bg-blue-500', textColor: 'text-white', closable: false });
      raiseBleInit({ isconnected: true });
      break;
    }
    case 'deviceDisconnected':
      log({ message: 'useBluetoothEvents Received Bluetooth event deviceDisconnected', object: { type: parsed.type } });
      bt.setBledevice(null);
      bt.setIsbluetoothconnected(false);
      strip().setStrip({ show: true, message: 'Device disconnected', backgroundColor: 'bg-yellow-400', textColor: 'text-black', closable: true });
      break;
    case 'blefirstmessage':
      log({ message: 'useBluetoothEvents Received Bluetooth event blefirstmessage' });
      bt.setBlefirstmsg(true);
      strip().hideStrip();
      break;
    case 'commanderror':
      if (data.commandpurpose === PASSVIEW && data.reason === 'failedtowrite') {
        failStrip();
        raiseBleAuth({ auth: false, reason: String(data.reason) });
      }
      break;
    case 'authresponse': {
      const success = data.authsuccess === true;
      const reason = data.reason === undefined || data.reason === null ? null : String(data.reason);
      if (data.commandpurpose === PASSVIEW) {
        if (success) {
          strip().setStrip({ show: true, message: 'Authentication successful', backgroundColor: 'bg-green-500', textColor: 'text-white', closable: true });
          bt.setIsFingerprintAuth(true);
          bt.setBleAuthTime(new Date().toISOString());
        } else {
          failStrip();
          bt.setIsFingerprintAuth(false);
          bt.setBleAuthTime(null);
        }
        raiseBleAuth({ auth: success, reason });
      } else if (data.commandpurpose === TODELETE && !success) {
        bt.setFingerdeletesuccess(false);
        bt.setFingerdeletecomplete(true);
        const text =
          reason === 'wrongfinger'
            ? 'Please Authenticate Fingerprint that you want to delete'
            : reason === 'nofinger'
              ? 'Please authenticate your finger'
              : GENERIC_ERROR;
        showSnackbar(text, 'warning');
      }
      break;
    }
    case 'devicebusy':
      if (data.commandpurpose === PASSVIEW) raiseBleAuth({ auth: false, reason: null });
      else if (data.commandpurpose === ENROLL) {
        bt.setEnrollfingerfailed(true);
        showSnackbar(GENERIC_ERROR, 'error');
      } else if (data.commandpurpose === TODELETE) {
        bt.setFingerdeletesuccess(false);
        bt.setFingerdeletecomplete(true);
        showSnackbar(GENERIC_ERROR, 'error');
      }
      break;
    case 'fingerdeleted':
      if (data.commandpurpose === TODELETE) {
        if (data.fingerdeleted === true) {
          bt.setFingerdeletesuccess(true);
          bt.setFingerdeletecomplete(true);
        } else {
          bt.setFingerdeletesuccess(false);
          bt.setFingerdeletecomplete(true);
          showSnackbar(GENERIC_ERROR, 'error');
        }
      }
      break;
    case 'enrollresult':
      handleEnrollResult(data);
      break;
    default:
      break;
  }
}

function failStrip() {
  strip().setStrip({ show: true, message: 'Authentication failed', backgroundColor: 'bg-red-500', textColor: 'text-white', closable: true });
}

function detailsValue(details: unknown): unknown {
  if (details === null || details === undefined || details === '') return undefined;
  try {
    const d = typeof details === 'string' ? JSON.parse(details) : details;
    return d && typeof d === 'object' ? (d as Record<string, unknown>).value : undefined;
  } catch {
    return undefined;
  }
}

function handleEnrollResult(data: Record<string, unknown>) {
  const bt = bluetoothstore.getState();
  const fail = () => {
    bt.setEnrollfingerfailed(true);
    showSnackbar(GENERIC_ERROR, 'error');
  };
  if (data.enrollsuccess !== true) {
    fail();
    return;
  }
  const value = detailsValue(data.details);
  switch (data.reason) {
    case 'startenroll':
      if (value === undefined) {
        fail();
        return;
      }
      bt.setEnrollingslotid(String(value));
      bt.setEnrollprogresstext('Tap your selected finger on fingerprint sensor after led turns blue .');
      bt.setEnrollprogresstextcolor('green');
      bt.setEnrollfingerstarted(true);
      break;
    case 'progress': {
      const n = Number.parseInt(String(value), 10);
      if (Number.isFinite(n) && n >= 0) bt.setFingerAnimation(n);
      break;
    }
    case 'fingerenrolled':
      bt.setEnrollfingercomplete(true);
      break;
    default:
      break;
  }
}

export function handleDatabaseEvent(payload: unknown): void {
  let reply: Record<string, unknown>;
  try {
    reply = typeof payload === 'string' ? JSON.parse(payload) : (payload as Record<string, unknown>);
    if (!reply || typeof reply !== 'object') throw new Error('not an object');
  } catch (e) {
    log({ message: 'useDatabaseEvents Error parsing  event payload', level: 'error', object: String(e) });
    return;
  }
  log({ message: 'useDatabaseEvents Received  event', object: { purpose: reply.purpose, model: reply.model, result: reply.result } });
  if (reply.purpose === 'bulkadd' && reply.model === 'Pass' && reply.result !== 'error') {
    readFirstThreePassToNative().catch((e) => log({ message: 'useDatabaseEvents readFirstThreePassToNative error', level: 'error', object: e }));
    return;
  }
  if (reply.purpose === 'readfirst' && reply.model === 'AppData') {
    if (reply.result !== 'error' && reply.data && typeof reply.data === 'object') {
      applyAppData(reply.data as Record<string, never>);
    } else {
      const u = userstore.getState();
      u.setPhone('');
      u.setSalt('');
      u.setPass('');
      u.setToken(null);
      const a = appstore.getState();
      a.setIsotpverified(false);
      a.setIsnewuser(true);
      a.setIsAuth(false);
    }
  }
}

export function handleGeneralEvent(payload: unknown): void {
  let parsed: Record<string, unknown>;
  try {
    parsed = parsePayload(payload);
  } catch (e) {
    log({ message: 'useGeneralEvents Error parsing general event payload', level: 'error', object: String(e) });
    return;
  }
  log({ message: 'useGeneralEvents Received event', object: { type: parsed.type } });
  if (parsed.type === 'logout') {
    log({ message: 'useGeneralEvents Received logout' });
    void logoutRoutine();
  } else if (parsed.type === 'credentials_refreshed' && eventData(parsed).refreshed === true) {
    appstore.getState().setCredRefreshCalledFromUtility(true);
    log({ message: 'useGeneralEvents Received credentials_refreshed' });
  }
}
