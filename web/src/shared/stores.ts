// The page stores: one plain state object each, replaced by its setters.
// Nothing here is written to web storage except "isInitDone".
import { create } from 'zustand';
import { boundStore } from './boundStore';
import { messageStripStoreApi } from './messageStripStoreApi';
import { forgetOpenedFields } from './openedFields';

const isEmpty = (v: unknown) => v === null || v === undefined || v === '';

export interface AuthDoneStruct {
  mkey: boolean;
  mkeytime: string | null;
  ble: boolean;
  bletime: string | null;
}

interface AppState {
  initDone: boolean;
  initInProcess: boolean;
  isotpsent: boolean;
  isotpverified: boolean;
  isnewuser: boolean;
  isAuth: boolean;
  isShowWelcome: boolean;
  isLoading: boolean;
  platformid: string;
  startcounter: boolean;
  credRefreshCalledFromUtility: boolean;
}
const appInitial: AppState = {
  initDone: false,
  initInProcess: false,
  isotpsent: false,
  isotpverified: false,
  isnewuser: true,
  isAuth: false,
  isShowWelcome: false,
  isLoading: false,
  platformid: '',
  startcounter: false,
  credRefreshCalledFromUtility: false,
};
interface AppActions {
  setInitDone(v: boolean): void;
  setInitInProcess(v: boolean): void;
  setIsotpsent(v: boolean): void;
  setIsotpverified(v: boolean): void;
  setIsnewuser(v: boolean): void;
  setIsAuth(v: boolean): void;
  setIsShowWelcome(v: boolean): void;
  setIsLoading(v: boolean): void;
  setPlatformid(v: string): void;
  setStartcounter(v: boolean): void;
  setCredRefreshCalledFromUtility(v: boolean): void;
  reset(): void;
}
export const appstore = create<AppState & AppActions>()((set) => ({
  ...appInitial,
  setInitDone: (initDone) => set({ initDone }),
  setInitInProcess: (initInProcess) => set({ initInProcess }),
  setIsotpsent: (isotpsent) => set({ isotpsent }),
  setIsotpverified: (isotpverified) => set({ isotpverified }),
  setIsnewuser: (isnewuser) => set({ isnewuser }),
  setIsAuth: (isAuth) => set({ isAuth }),
  setIsShowWelcome: (isShowWelcome) => set({ isShowWelcome }),
  setIsLoading: (isLoading) => set({ isLoading }),
  setPlatformid: (platformid) => set({ platformid }),
  setStartcounter: (startcounter) => set({ startcounter }),
  setCredRefreshCalledFromUtility: (credRefreshCalledFromUtility) => set({ credRefreshCalledFromUtility }),
  reset: () => set({ ...appInitial }),
}));

export interface UsableMainData {
  uid: string;
  data: string;
}
interface UserState {
  userid: string | null;
  phone: string | null;
  salt: string | null;
  pass: string | null;
  token: string | null;
  check: boolean;
  credentialdata: unknown;
  allUsableMainData: UsableMainData[] | null;
  authdone: AuthDoneStruct | null;
}
const userInitial: UserState = {
  userid: null,
  phone: null,
  salt: null,
  pass: null,
  token: null,
  check: false,
  credentialdata: null,
  allUsableMainData: null,
  authdone: null,
};
interface UserActions {
  setUserId(v: string | null): void;
  setPhone(v: string | null): void;
  setSalt(v: string | null): void;
  setPass(v: string | null): void;
  setToken(v: string | null): void;
  setCheck(v: boolean): void;
  setCredentialData(v: unknown): void;
  setAllUsableMainData(v: UsableMainData[] | null | undefined | ''): void;
  setAuthdone(v: AuthDoneStruct | null): void;
  getPhone(): string | null;
  reset(): void;
}
export const userstore = create<UserState & UserActions>()((set, get) => ({
  ...userInitial,
  setUserId: (userid) => set({ userid }),
  setPhone: (phone) => set({ phone }),
  setSalt: (salt) => set({ salt }),
  setPass: (pass) => set({ pass }),
  setToken: (token) => set({ token }),
  setCheck: (check) => set({ check }),
  setCredentialData: (credentialdata) => {
    if (!isEmpty(credentialdata)) set({ credentialdata });
  },
  setAllUsableMainData: (v) => {
    if (!isEmpty(v)) set({ allUsableMainData: v as UsableMainData[] });
  },
  setAuthdone: (authdone) => set({ authdone }),
  getPhone: () => get().phone,
  reset: () => set({ ...userInitial }),
}));

export type Severity = 'info' | 'success' | 'warning' | 'error';
interface SnackbarState {
  isshow: boolean;
  message: string;
  severity: Severity | string;
  mounted: boolean;
}
const snackbarInitial: SnackbarState = { isshow: false, message: '', severity: 'info', mounted: false };
interface SnackbarActions {
  setShow(v: boolean): void;
  setMessage(v: string): void;
  setSeverity(v: Severity | string): void;
  setMounted(v: boolean): void;
  reset(): void;
}
export const snackbarstore = create<SnackbarState & SnackbarActions>()((set) => ({
  ...snackbarInitial,
  setShow: (isshow) => set({ isshow }),
  setMessage: (message) => set({ message }),
  setSeverity: (severity) => set({ severity }),
  setMounted: (mounted) => set({ mounted }),
  reset: () => set({ ...snackbarInitial }),
}));

// What every screen does to report: all three members.
export function showSnackbar(message: string, severity: Severity): void {
  const s = snackbarstore.getState();
  s.setMessage(message);
  s.setSeverity(severity);
  s.setShow(true);
}

interface DrawerState {
  isbluetoothdraweropen: boolean;
  isShowfingerprint: boolean;
  isShowreadfingerprint: boolean;
  isShowAddCredential: boolean;
  isShowPassword: boolean;
}
const drawerInitial: DrawerState = {
  isbluetoothdraweropen: false,
  isShowfingerprint: false,
  isShowreadfingerprint: false,
  isShowAddCredential: false,
  isShowPassword: true,
};
interface DrawerActions {
  setIsBluetoothDrawerOpen(v: boolean): void;
  setIsShowFingerprint(v: boolean): void;
  setIsShowReadFingerprint(v: boolean): void;
  setIsShowAddCredential(v: boolean): void;
  setIsShowPassword(v: boolean): void;
  reset(): void;
}
export const drawerstore = create<DrawerState & DrawerActions>()((set) => ({
  ...drawerInitial,
  setIsBluetoothDrawerOpen: (isbluetoothdraweropen) => set({ isbluetoothdraweropen }),
  setIsShowFingerprint: (isShowfingerprint) => set({ isShowfingerprint }),
  setIsShowReadFingerprint: (isShowreadfingerprint) => set({ isShowreadfingerprint }),
  setIsShowAddCredential: (isShowAddCredential) => set({ isShowAddCredential }),
  setIsShowPassword: (isShowPassword) => set({ isShowPassword }),
  reset: () => set({ ...drawerInitial }),
}));

export interface BleDevice {
  bleDeviceId: string;
  bleDeviceName: string;
}
interface BluetoothState {
  isBluetoothEnabled: boolean;
  isbluetoothconnected: boolean;
  bledevice: BleDevice | null;
  isSeverCheck: boolean;
  isregbledevice: boolean;
  regbledevice: unknown;
  isfingerenrolled: boolean;
  fingersenrolled: unknown;
  isconnecteddeviceisregistered: boolean;
  fingerAnimation: number | null;
  isFingerprintAuth: boolean;
  bleAuthTime: string | null;
  isIdentifying: boolean;
  enrollingslotid: string | null;
  enrollingslotname: string | null;
  enrollfingerstarted: boolean;
  enrollfingerfailed: boolean;
  enrollfingercomplete: boolean;
  enrollprogresstext: string | null;
  enrollprogresstextcolor: string;
  blefirstmsg: boolean;
  fingermismatch: boolean;
  fingerdeletestarted: boolean;
  fingertodelete: unknown;
  fingerdeletesuccess: boolean;
  fingerdeletecomplete: boolean;
  isDemoWatched: boolean;
  deviceConnectedInSession: boolean;
}
const bluetoothInitial: BluetoothState = {
  isBluetoothEnabled: false,
  isbluetoothconnected: false,
  bledevice: null,
  isSeverCheck: false,
  isregbledevice: false,
  regbledevice: null,
  isfingerenrolled: false,
  fingersenrolled: null,
  isconnecteddeviceisregistered: false,
  fingerAnimation: null,
  isFingerprintAuth: false,
  bleAuthTime: null,
  isIdentifying: false,
  enrollingslotid: null,
  enrollingslotname: null,
  enrollfingerstarted: false,
  enrollfingerfailed: false,
  enrollfingercomplete: false,
  enrollprogresstext: null,
  enrollprogresstextcolor: 'green',
  blefirstmsg: false,
  fingermismatch: false,
  fingerdeletestarted: false,
  fingertodelete: null,
  fingerdeletesuccess: false,
  fingerdeletecomplete: false,
  isDemoWatched: false,
  deviceConnectedInSession: false,
};
type Setters<S> = { [K in keyof S as `set${Capitalize<string & K>}`]: (v: S[K]) => void };
function settersOf<S extends object>(initial: S, set: (p: Partial<S>) => void): Setters<S> {
  const out: Record<string, (v: unknown) => void> = {};
  for (const key of Object.keys(initial)) {
    out[`set${key[0].toUpperCase()}${key.slice(1)}`] = (v: unknown) => set({ [key]: v } as Partial<S>);
  }
  return out as Setters<S>;
}
export const bluetoothstore = create<BluetoothState & Setters<BluetoothState> & { reset(): void }>()((set) => ({
  ...bluetoothInitial,
  ...settersOf(bluetoothInitial, set),
  reset: () => set({ ...bluetoothInitial }),
}));

export type { StripOptions } from './messageStripStoreApi';
export const messagestripstore = boundStore(messageStripStoreApi);

// Held by the main page set; no page reads it.
interface SidebarState {
  issidebarshow: boolean;
  isviewbleauth: boolean;
  viewbleauthtime: string;
}
const sidebarInitial: SidebarState = { issidebarshow: true, isviewbleauth: false, viewbleauthtime: '' };
export const sidebarstore = create<SidebarState & { reset(): void }>()((set) => ({
  ...sidebarInitial,
  reset: () => set({ ...sidebarInitial }),
}));

export const INIT_DONE_KEY = 'isInitDone';

export function resetAllStores(): void {
  forgetOpenedFields();
  appstore.getState().reset();
  userstore.getState().reset();
  drawerstore.getState().reset();
  bluetoothstore.getState().reset();
  snackbarstore.getState().reset();
  sidebarstore.getState().reset();
  try {
    window.localStorage.setItem(INIT_DONE_KEY, 'false');
  } catch {
    // storage may be unavailable; the stores are reset all the same
  }
}
