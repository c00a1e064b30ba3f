// Turns native events into changes of this window's utilitystore, message
// strips and the page-internal "bleinit" / "bleauth" notifications. Plain
// code, so that the utility button's page needs no React.
import { eventData, invoke, isReplyTo, listen, parsePayload, raiseBleAuth, raiseBleInit, replyFailed, RequestModel, RequestPurpose, type NativeEvent, type Unlisten } from '../shared/bridge';
import { log } from '../shared/logger';
import { readFirstThreePassToNative } from '../shared/requests';
import { messageStripStoreApi } from '../shared/messageStripStoreApi';
import { utilityStoreApi } from '../shared/utilityStoreApi';

export const PASSVIEW = 'PASSVIEWAUTHCHECk';
const store = () => utilityStoreApi.getState();
const strip = messageStripStoreApi.getState;

function onBluetooth(e: NativeEvent): void {
  log({ message: 'useUtilityButtonEvents Bluetooth event received' });
  let p: Record<string, unknown>;
  try {
    p = parsePayload(e.payload);
  } catch {
    log({ message: 'useUtilityButtonEvents Bluetooth Error parsing event payload', level: 'error' });
    return;
  }
  const data = eventData(p);
  switch (p.type) {
    case 'deviceConnected': {
      const name = String(data.device_name ?? '');
      store().setBledevice({ bleDeviceId: name, bleDeviceName: name });
      store().setIsbluetoothconnected(true);
      strip().setStrip({ show: true, message: 'Device connected', backgroundColor: 'bg-blue-500', textColor: 'text-white', closable: false });
      raiseBleInit({ isconnected: true });
      break;
    }
    case 'deviceDisconnected':
      log({ message: 'useUtilityButtonEvents Bluetooth event deviceConnectionData received', object: { type: p.type } });
      store().setBledevice(null);
      store().setIsbluetoothconnected(false);
      strip().setStrip({ show: true, message: 'Device disconnected', backgroundColor: 'bg-yellow-400', textColor: 'text-black', closable: true });
      break;
    case 'blefirstmessage':
      log({ message: 'useUtilityButtonEvents Bluetooth event blefirstmessage received', object: { type: p.type } });
      store().setBlefirstmsg(true);
      strip().hideStrip();
      break;
    case 'commanderror':
      if (data.commandpurpose === PASSVIEW && data.reason === 'failedtowrite') {
        strip().setStrip({ show: true, message: 'Authentication failed', backgroundColor: 'bg-red-500', textColor: 'text-white', closable: true });
        raiseBleAuth({ auth: false, reason: 'failedtowrite' });
      }
      break;
    case 'authresponse':
      if (data.commandpurpose === PASSVIEW) {
        const ok = data.authsuccess === true;
        strip().setStrip({
          show: true,
          message: ok ? 'Authentication successful' : 'Authentication failed',
          backgroundColor: ok ? 'bg-green-500' : 'bg-red-500',
          textColor: 'text-white',
          closable: true,
        });
        raiseBleAuth({ auth: ok, reason: typeof data.reason === 'string' ? data.reason : null });
      }
      break;
    case 'devicebusy':
      log({ message: 'useForUtilityButtonWindowEvents Bluetooth event devicebusy received', object: { type: p.type } });
      // A check the key refused must end here too, as in the main window.
      if (data.commandpurpose === PASSVIEW) raiseBleAuth({ auth: false, reason: null });
      break;
    default:
      break;
  }
}

function onDatabase(e: NativeEvent): void {
  log({ message: 'useUtilityButtonEvents Database event received' });
  let r: Record<string, unknown>;
  try {
    r = JSON.parse(e.payload) as Record<string, unknown>;
    if (r === null || typeof r !== 'object') throw new Error('not an object');
  } catch {
    log({ message: 'useUtilityButtonEvents Database event Error parsing event payload', level: 'error' });
    return;
  }
  const failed = replyFailed(r);
  const has = r.data !== undefined && r.data !== null;
  if (isReplyTo(r, RequestPurpose.ReadFirstThree, RequestModel.Pass)) {
    log({ message: 'useUtilityButtonEvents Database event ReadFirstThree Pass received' });
    if (!failed) store().setPassdata((r.data as unknown[]) ?? null);
  } else if (isReplyTo(r, RequestPurpose.BulkAdd, RequestModel.Pass)) {
    log({ message: 'useUtilityButtonEvents Database event BulkAdd Pass received' });
    if (!failed) readFirstThreePassToNative().catch((err: unknown) => log({ message: 'useUtilityButtonEvents readFirstThreePassToNative failed', level: 'error', object: err }));
  } else if (isReplyTo(r, RequestPurpose.SearchPass, RequestModel.Pass)) {
    if (!failed && has) store().setsearchPassData(r.data as unknown[]);
  } else if (isReplyTo(r, RequestPurpose.UrlDetectedPass, RequestModel.Pass)) {
    log({ message: 'useUtilityButtonEvents Database event UrlDetectedPass received' });
    if (failed || !has) return;
    const d = r.data as Record<string, unknown>;
    const passes = Array.isArray(d.passes) ? d.passes : [];
    if (typeof d.instance_id === 'string' && d.instance_id !== '' && passes.length > 0) {
      for (const p of passes) store().addChromeSession(d.instance_id, p as string);
    } else {
      store().setUrldetecteddetails(d);
    }
    store().setUrlDetected(true);
  } else if (isReplyTo(r, RequestPurpose.Delete, RequestModel.Pass)) {
    if (!failed) {
      store().setsearchPassData(null);
      store().setPassdata(null);
    }
  } else if (isReplyTo(r, RequestPurpose.ReadFirst, RequestModel.AppData)) {
    log({ message: 'useUtilityButtonEvents Database event ReadFirst AppData received' });
    const row = r.data as Record<string, unknown> | null | undefined;
    if (!failed && row && typeof row === 'object') {
      store().setPhone(String(row.mobileno ?? ''));
      store().setPass(String(row.pass ?? ''));
    } else {
      store().setPhone('');
      store().setPass('');
    }
  } else if (r.purpose === RequestPurpose.PersonalInfoUpdate && r.model === 'PersonalInfo') {
    if (failed || !has) {
      store().setPersonalInfo(null);
      return;
    }
    try {
      const textForm = typeof r.data === 'string' ? r.data : JSON.stringify(r.data);
      store().setPersonalInfo(JSON.parse(textForm));
    } catch {
      log({ message: 'useUtilityButtonEvents PersonalInfoUpdate error parsing data', level: 'error' });
    }
  }
}

function onGeneral(e: NativeEvent): void {
  log({ message: 'useUtilityButtonEvents generalevent event received' });
  let p: Record<string, unknown>;
  try {
    p = parsePayload(e.payload);
  } catch {
    log({ message: 'useUtilityButtonEvents generalevent Error parsing event payload', level: 'error' });
    return;
  }
  const data = eventData(p);
  if (p.type === 'logindone') {
    store().setPhone(String(data.phone ?? ''));
    store().setPass(String(data.pass ?? ''));
  } else if (p.type === 'authdone' && data.authdone && typeof data.authdone === 'object') {
    store().setAuthdone(data.authdone as ReturnType<typeof store>['authdone']);
  }
}

function onUtilityButton(e: NativeEvent): void {
  log({ message: 'useUtilityButtonEvents utilitybuttonevent event received' });
  let p: Record<string, unknown>;
  try {
    p = parsePayload(e.payload);
  } catch {
    log({ message: 'useUtilityButtonEvents utilitybuttonevent Error parsing event payload', level: 'error' });
    return;
  }
  if (p.type === 'utilityformwindowclosed') {
    store().setUtilityformtoopen(null);
  } else if (p.type === 'currenttabinfo') {
    const d = p.data;
    if (d && typeof d === 'object' && !Array.isArray(d)) {
      const url = (d as Record<string, unknown>).weburl;
      if (typeof url === 'string' && url !== '') store().setCurrentTabUrl(url);
    }
  }
}

function onSessionClosed(e: NativeEvent): void {
  let id = e.payload;
  try {
    const v = JSON.parse(e.payload);
    if (typeof v === 'string') id = v;
  } catch {
    // a bare instance id
  }
  if (id) store().removeChromeSession(id);
}

function onWebviewClosed(): void {
  log({ message: 'useForUtilityButtonWindowEvents launchwebview-closed received' });
  store().setUrldetecteddetails(null);
  store().setUrlDetected(false);
  store().hydrate({ chromeSessionPasses: [] });
  invoke('closeutilitybuttonwindow').catch((e: unknown) =>
    log({ message: 'useForUtilityButtonWindowEvents closeutilitybuttonwindow error', level: 'error', object: e }),
  );
}

export const UTILITY_EVENTS: [string, (e: NativeEvent) => void][] = [
  ['bluetoothevent', onBluetooth],
  ['db-event', onDatabase],
  ['generalevent', onGeneral],
  ['utilitybuttonevent', onUtilityButton],
  ['chrome-session-closed', onSessionClosed],
  ['launchwebview-closed', onWebviewClosed],
];

// Registers the listeners; the result undoes every registration once it
// has resolved.
export function listenToUtilityEvents(): () => void {
  log({ message: 'useUtilityButtonEvents useEffect mounted' });
  const pending = UTILITY_EVENTS.map(([name, handler]) => listen(name, handler));
  return () => {
    for (const p of pending) {
      p.then((u: Unlisten) => u()).catch((e: unknown) => console.log('useUtilityButtonEvents unlisten failed', e));
    }
  };
}
