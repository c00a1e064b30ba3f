// How a utility window decides that its state changed, and how a state the
// native side announces is merged with what the window already knows.
import type { UtilityPlainState } from '../shared/utilitystore';

const BY_VALUE: (keyof UtilityPlainState)[] = [
  'initDone', 'platformid', 'phone', 'pass', 'isbluetoothconnected', 'isFingerprintAuth', 'urlDetected',
  'maxAuthTime', 'blefirstmsg', 'utilityformtoopen',
];
const BY_TEXT: (keyof UtilityPlainState)[] = [
  'regbledevice', 'bledevice', 'passdata', 'searchPassData', 'urldetecteddetails', 'authdone', 'personalInfo',
];

const text = (v: unknown) => JSON.stringify(v ?? null);

// The session passes and the tab address are the window's own.
export function stateChanged(before: UtilityPlainState | null, after: UtilityPlainState): boolean {
  if (before === null) return true;
  if (before === after) return false;
  return BY_VALUE.some((k) => before[k] !== after[k]) || BY_TEXT.some((k) => text(before[k]) !== text(after[k]));
}

// The native state wins, except for what only this window may know: a
// detected address, session passes and the device facts.
export function mergeNative(native: Partial<UtilityPlainState>, local: UtilityPlainState): UtilityPlainState {
  const nativeSessions = Array.isArray(native.chromeSessionPasses) ? native.chromeSessionPasses : [];
  return {
    ...local,
    ...native,
    urldetecteddetails: native.urldetecteddetails ?? local.urldetecteddetails,
    chromeSessionPasses: nativeSessions.length > 0 ? nativeSessions : local.chromeSessionPasses,
    isbluetoothconnected: Boolean(native.isbluetoothconnected) || local.isbluetoothconnected,
    bledevice: local.bledevice ?? native.bledevice ?? null,
    blefirstmsg: Boolean(native.blefirstmsg) || local.blefirstmsg,
    currentTabUrl: local.currentTabUrl,
  };
}
