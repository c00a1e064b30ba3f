// The utility windows' copy of the native utility state, plus the page-only
// address of the browser's current tab. A plain store, so that a page without
// React can hold it; React components read it through `utilitystore`.
import { createStore } from 'zustand/vanilla';
import type { AuthDoneStruct, BleDevice } from './stores';
import type { UtilityFormScreen } from './bridge';

export interface ChromeSession {
  instanceId: string;
  pass: string;
}

export interface UtilityPlainState {
  initDone: boolean;
  platformid: string;
  phone: string;
  pass: string;
  regbledevice: unknown;
  bledevice: BleDevice | null;
  isbluetoothconnected: boolean;
  isFingerprintAuth: boolean;
  passdata: unknown[] | null;
  urlDetected: boolean;
  maxAuthTime: number;
  searchPassData: unknown[] | null;
  urldetecteddetails: unknown;
  chromeSessionPasses: ChromeSession[];
  blefirstmsg: boolean;
  authdone: AuthDoneStruct;
  utilityformtoopen: UtilityFormScreen | null;
  personalInfo: unknown;
  currentTabUrl?: string;
}

const initial = (): UtilityPlainState => ({
  initDone: false,
  platformid: '',
  phone: '',
  pass: '',
  regbledevice: null,
  bledevice: null,
  isbluetoothconnected: false,
  isFingerprintAuth: false,
  passdata: null,
  urlDetected: false,
  maxAuthTime: 2,
  searchPassData: null,
  urldetecteddetails: null,
  chromeSessionPasses: [],
  blefirstmsg: false,
  authdone: { ble: false, bletime: null, mkey: false, mkeytime: null },
  utilityformtoopen: null,
  personalInfo: null,
});

const MEMBERS: (keyof UtilityPlainState)[] = [
  'initDone', 'platformid', 'phone', 'pass', 'regbledevice', 'bledevice', 'isbluetoothconnected',
  'isFingerprintAuth', 'passdata', 'urlDetected', 'maxAuthTime', 'searchPassData', 'urldetecteddetails',
  'chromeSessionPasses', 'blefirstmsg', 'authdone', 'utilityformtoopen', 'personalInfo', 'currentTabUrl',
];

type Setter<K extends keyof UtilityPlainState> = (v: UtilityPlainState[K]) => void;
export interface UtilityActions {
  setInitDone: Setter<'initDone'>;
  setPlatformid: Setter<'platformid'>;
  setPhone: Setter<'phone'>;
  setPass: Setter<'pass'>;
  setRegbledevice: Setter<'regbledevice'>;
  setBledevice: Setter<'bledevice'>;
  setIsbluetoothconnected: Setter<'isbluetoothconnected'>;
  setIsFingerprintAuth: Setter<'isFingerprintAuth'>;
  setPassdata: Setter<'passdata'>;
  setUrlDetected: Setter<'urlDetected'>;
  setMaxAuthTime: Setter<'maxAuthTime'>;
  setsearchPassData: Setter<'searchPassData'>;
  setUrldetecteddetails: Setter<'urldetecteddetails'>;
  setBlefirstmsg: Setter<'blefirstmsg'>;
  setAuthdone: Setter<'authdone'>;
  setUtilityformtoopen: Setter<'utilityformtoopen'>;
  setPersonalInfo: Setter<'personalInfo'>;
  setCurrentTabUrl: Setter<'currentTabUrl'>;
  addChromeSession(instanceId: string, pass: string): void;
  removeChromeSession(instanceId: string): void;
  hydrate(partial: Partial<UtilityPlainState>): void;
  reset(): void;
  getPlainState(): UtilityPlainState;
}

export type UtilityStoreState = UtilityPlainState & UtilityActions;

export const utilityStoreApi = createStore<UtilityStoreState>()((set, get) => {
  const setter =
    <K extends keyof UtilityPlainState>(k: K) =>
    (v: UtilityPlainState[K]) =>
      set({ [k]: v } as Partial<UtilityPlainState>);
  return {
    ...initial(),
    setInitDone: setter('initDone'),
    setPlatformid: setter('platformid'),
    setPhone: setter('phone'),
    setPass: setter('pass'),
    setRegbledevice: setter('regbledevice'),
    setBledevice: setter('bledevice'),
    setIsbluetoothconnected: setter('isbluetoothconnected'),
    setIsFingerprintAuth: setter('isFingerprintAuth'),
    setPassdata: setter('passdata'),
    setUrlDetected: setter('urlDetected'),
    setMaxAuthTime: setter('maxAuthTime'),
    setsearchPassData: setter('searchPassData'),
    setUrldetecteddetails: setter('urldetecteddetails'),
    setBlefirstmsg: setter('blefirstmsg'),
    setAuthdone: setter('authdone'),
    setUtilityformtoopen: setter('utilityformtoopen'),
    setPersonalInfo: setter('personalInfo'),
    setCurrentTabUrl: setter('currentTabUrl'),
    addChromeSession: (instanceId, pass) =>
      set((s) => ({
        chromeSessionPasses: [...s.chromeSessionPasses.filter((c) => c.instanceId !== instanceId), { instanceId, pass }],
      })),
    removeChromeSession: (instanceId) =>
      set((s) => ({ chromeSessionPasses: s.chromeSessionPasses.filter((c) => c.instanceId !== instanceId) })),
    hydrate: (partial) => set({ ...partial }),
    reset: () => set({ ...initial(), currentTabUrl: '' }),
    getPlainState: () => {
      const s = get();
      const out: Record<string, unknown> = {};
      for (const k of MEMBERS) out[k] = s[k];
      return out as unknown as UtilityPlainState;
    },
  };
});
