// Keeps this window's utilitystore and the native UtilityState in step.
// Plain code, so that the utility button's page needs no React.
import { invoke, listen, type Unlisten } from '../shared/bridge';
import { log } from '../shared/logger';
import { utilityStoreApi as utilitystore, type UtilityPlainState } from '../shared/utilityStoreApi';
import { mergeNative, stateChanged } from './syncRules';

export const INITIAL_GUARD_MS = 500;
export const SEND_DELAY_MS = 300;
export const ECHO_GUARD_MS = 200;

// Starts keeping in step; the result stops it.
export function syncUtilityState(): () => void {
  log({ message: 'useUtilityButtonSync useEffect mounted' });
  let suppressSend = false;
  let initialPhase = true;
  let lastState: UtilityPlainState | null = null;
  let sendTimer: ReturnType<typeof setTimeout> | null = null;
  const timers = new Set<ReturnType<typeof setTimeout>>();
  let alive = true;
  const later = (ms: number, f: () => void) => {
    const t = setTimeout(() => {
      timers.delete(t);
      if (alive) f();
    }, ms);
    timers.add(t);
  };

  const sendNow = (state: UtilityPlainState, failure: string) => {
    invoke('set_utility_state', { newState: state }).catch((e: unknown) => log({ message: failure, level: 'error', object: e }));
  };
  const scheduleSend = (state: UtilityPlainState) => {
    lastState = state;
    if (sendTimer) clearTimeout(sendTimer);
    sendTimer = setTimeout(() => {
      sendTimer = null;
      if (!alive || suppressSend) return;
      log({ message: 'useUtilityButtonSync sending utility state to native' });
      sendNow(state, 'useUtilityButtonSync set_utility_state failed');
    }, SEND_DELAY_MS);
  };

  // First fetch, with a guard against sending before the native state is in.
  suppressSend = true;
  initialPhase = true;
  invoke<UtilityPlainState>('get_utility_state')
    .then((native) => {
      if (!alive) return;
      utilitystore.getState().hydrate(native);
      lastState = native;
      later(INITIAL_GUARD_MS, () => {
        suppressSend = false;
        initialPhase = false;
        const now = utilitystore.getState().getPlainState();
        if (stateChanged(native, now)) {
          log({ message: 'useUtilityButtonSync flushing deferred changes after initial guard' });
          lastState = now;
          sendNow(now, 'useUtilityButtonSync deferred set_utility_state failed');
        }
      });
    })
    .catch((e: unknown) => {
      suppressSend = false;
      initialPhase = false;
      log({ message: 'useUtilityButtonSync get_utility_state failed', level: 'error', object: e });
    });

  // Native changes, own echo included: applied without being sent back.
  let unlisten: Unlisten | null = null;
  listen('utility_state_updated', (e) => {
    log({ message: 'useUtilityButtonSync utility_state_updated event received' });
    let native: Partial<UtilityPlainState>;
    try {
      native = JSON.parse(e.payload) as Partial<UtilityPlainState>;
      if (native === null || typeof native !== 'object') throw new Error('not an object');
    } catch (err) {
      log({ message: 'useUtilityButtonSync failed to parse utility_state_updated payload', level: 'error', object: String(err) });
      return;
    }
    suppressSend = true;
    const merged = mergeNative(native, utilitystore.getState().getPlainState());
    utilitystore.getState().hydrate(merged);
    lastState = merged;
    later(ECHO_GUARD_MS, () => {
      suppressSend = false;
      // What changed meanwhile was held back; send it now.
      const now = utilitystore.getState().getPlainState();
      if (!initialPhase && stateChanged(merged, now)) scheduleSend(now);
    });
  })
    .then((u) => {
      if (alive) unlisten = u;
      else u();
    })
    .catch((e: unknown) => log({ message: 'useUtilityButtonSync listen utility_state_updated failed', level: 'error', object: e }));

  const unsubscribe = utilitystore.subscribe(() => {
    const now = utilitystore.getState().getPlainState();
    if (suppressSend || initialPhase) {
      lastState = now;
      return;
    }
    if (stateChanged(lastState, now)) scheduleSend(now);
  });

  return () => {
    alive = false;
    unsubscribe();
    unlisten?.();
    if (sendTimer) clearTimeout(sendTimer);
    for (const t of timers) clearTimeout(t);
  };
}
