import { invoke } from '../shared/bridge';
import { log } from '../shared/logger';
import { appstore, resetAllStores } from '../shared/stores';

export type Navigate = (to: string, opts?: { replace?: boolean }) => void;

let navigateRef: Navigate | null = null;
// MainApp hands its router's navigate here, so hooks and plain functions
// can run the logout routine.
export function setNavigator(n: Navigate | null): void {
  navigateRef = n;
}
export function navigateTo(to: string, replace = true): void {
  if (navigateRef) navigateRef(to, { replace });
  else window.location.hash = `#${to}`;
}

export async function logoutRoutine(): Promise<void> {
  try {
    await invoke('logout_frontend');
    resetAllStores();
    // The reset clears the start-up latch; the white cover must not return.
    appstore.getState().setInitDone(true);
    navigateTo('/login', true);
  } catch (e) {
    log({ message: 'Failed to logout', level: 'error', object: e });
  }
}
