// A scripted native side for the page tests: an account, the back end's
// sealed records and settings, answering as the program's commands do.
import { nodeDerivePass } from '../support/node_seal.mjs';

export const SALT = 'vormilexsalt';
export const PIN = '1234';
export const PASS = nodeDerivePass(PIN, SALT);
export const PHONE = '919876543210';

export function makeNative({ appData = null, records = [], settings, rightPin = PIN, approveAfter = 2, favicon = null } = {}) {
  const state = {
    appData,
    records: records.map((r) => ({ ...r })),
    settings: settings ?? { id: 1, systemstart: false, autodeviceconnect: false, maxauthtime: 2, main_window_hidden: false, utility_window_hidden: false },
    nextUid: 100,
    polls: 0,
    ble: { is_connected: true, device_name: 'VX-Key', blefirstmsg: true },
    exportPath: '/home/user/Downloads/VormilexDesktop_logs.csv',
  };
  const right = nodeDerivePass(rightPin, SALT);
  const handlers = {
    loggerfront: () => null,
    startinitprocess: () => null,
    checkauthappdata: () => {
      if (!state.appData || !state.appData.token) {
        if (state.appData) return state.appData;
        throw 'Token is not present';
      }
      return state.appData;
    },
    initphoneauth: ({ mobileno }) => ({ message: 'Request sent', request: true, requestid: `req-${mobileno}`, newuser: false, salt: SALT }),
    checkphoneauth: () => {
      state.polls++;
      if (state.polls < approveAfter) return { resultreceived: false, success: false, message: 'pending' };
      return { resultreceived: true, success: true, token: 'TOKEN-XYZ', pass: PASS, message: 'approved' };
    },
    userauth: ({ pass }) => {
      if (pass !== right) throw { InternalError: 'Invalid pass' };
      return { token: 'TOKEN-PIN', message: 'ok' };
    },
    logout_frontend: () => null,
    getsettings: () => ({ ...state.settings }),
    updatesettings: ({ appSettings }) => {
      state.settings = { ...appSettings };
      return null;
    },
    exportlogs: () => ({ path: state.exportPath, result: 'ok' }),
    'plugin:opener|open_path': () => null,
    getcredentials: () => ({
      hascredentials: state.records.length > 0,
      message: 'ok',
      credentials: state.records.map((r) => ({ uid: r.uid, credentials: r.credentials, credentialsharedcount: 0 })),
    }),
    addcredentials: ({ credential }) => {
      const uid = String(state.nextUid++);
      state.records.push({ uid, credentials: credential });
      return { message: 'saved', uid };
    },
    editcredentials: ({ uid, credential }) => {
      const r = state.records.find((x) => x.uid === uid);
      if (!r) throw { InternalError: 'no such record' };
      r.credentials = credential;
      return { status: 'SUCCESS' };
    },
    deletecredentials: ({ uid }) => {
      state.records = state.records.filter((x) => x.uid !== uid);
      return { message: 'deleted' };
    },
    handledatabaseoperations: ({ requestjson }, ctx) => {
      const req = JSON.parse(requestjson);
      const reply =
        req.purpose === 'bulkadd'
          ? { model: req.model, purpose: req.purpose, results: req.data.map(() => 'ok') }
          : req.purpose === 'readfirstthree'
            ? { data: [], model: req.model, purpose: req.purpose, result: 'ok' }
            : { model: req.model, purpose: req.purpose, result: 'ok' };
      setTimeout(() => ctx.emit('db-event', reply).catch(() => {}), 10);
      return null;
    },
    sendpersonalinfotoutility: () => null,
    getbledevice: () => ({ device: true, message: 'ok', bledeviceid: 'dev-1', bledevicename: 'VX-Key' }),
    isbleconnected: () => JSON.stringify(state.ble),
    passviewauthcommand: () => ({ result: 'ok', reason: null, message: 'Command sent' }),
    connecttodevice: () => 'Connection in progress...',
    resetauthprocess: () => 'Auth state reset',
    fetchfavicon: () => {
      if (favicon) return favicon;
      throw 'HTTP request failed: status 404 Not Found';
    },
  };
  for (const name of ['close', 'minimize', 'maximize', 'unmaximize', 'set_minimizable', 'start_dragging']) {
    handlers[`plugin:window|${name}`] = () => null;
  }
  handlers['plugin:window|is_minimizable'] = () => false;
  handlers['plugin:window|is_maximizable'] = () => true;
  handlers['plugin:window|is_maximized'] = () => false;
  return { state, handlers };
}

export const storedAccount = (over = {}) => ({
  id: 1, mobileno: PHONE, salt: SALT, isotpsent: true, isotpverified: true, isnewuser: false, isshowwelcome: false,
  token: 'TOKEN-STORED', pass: PASS, ...over,
});
