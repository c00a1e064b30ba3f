// Start-up of the main page: once per page life, guarded by the
// initDone / initInProcess pair.
import { invoke } from '../shared/bridge';
import { log } from '../shared/logger';
import { appstore, INIT_DONE_KEY, userstore } from '../shared/stores';
import { navigateTo } from './logout';

export interface AppDataRow {
  mobileno?: string | null;
  salt?: string | null;
  pass?: string | null;
  token?: string | null;
  isotpsent?: boolean;
  isotpverified?: boolean;
  isnewuser?: boolean;
  isshowwelcome?: boolean;
}

// Copies a stored account into the stores; answers whether it holds a token.
export function applyAppData(row: AppDataRow): boolean {
  const u = userstore.getState();
  u.setPhone(row.mobileno ?? null);
  u.setSalt(row.salt ?? null);
  u.setPass(row.pass ?? null);
  u.setToken(row.token ?? null);
  const a = appstore.getState();
  a.setIsotpverified(Boolean(row.isotpverified));
  a.setIsnewuser(row.isnewuser === undefined ? true : Boolean(row.isnewuser));
  const hasToken = typeof row.token === 'string' && row.token !== '';
  if (hasToken) a.setIsAuth(true);
  return hasToken;
}

export async function runStartup(): Promise<void> {
  log({ message: '---------------------------------------options page loaded---------------------------------------' });
  const a = appstore.getState();
  if (a.initDone || a.initInProcess) {
    log({ message: 'main app initprocess already done or in process' });
    return;
  }
  a.setInitInProcess(true);
  try {
    try {
      await invoke('startinitprocess');
      log({ message: 'main app initprocess startinitprocess done' });
    } catch (e) {
      log({ message: 'main app initprocess catch error', level: 'error', object: e });
      return;
    }
    try {
      const row = await invoke<AppDataRow | null>('checkauthappdata');
      if (row && typeof row === 'object' && applyAppData(row)) navigateTo('/dashboard', true);
      else navigateTo('/login', true);
    } catch (e) {
      log({ message: 'main app checkappdata catch error', level: 'error', object: e });
      navigateTo('/login', true);
    }
    appstore.getState().setInitDone(true);
    try {
      window.localStorage.setItem(INIT_DONE_KEY, 'true');
    } catch {
      // storage may be unavailable
    }
  } finally {
    appstore.getState().setInitInProcess(false);
  }
}
