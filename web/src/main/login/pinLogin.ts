// The PIN steps' login: derive the pass, send it with `userauth`, and keep it
// only once the back end took it, so a refused PIN can be tried again.
import { invoke } from '../../shared/bridge';
import { GENERIC_ERROR } from '../../shared/errorCodes';
import { log } from '../../shared/logger';
import { derivePass } from '../../shared/sealing';
import { appstore, showSnackbar, userstore } from '../../shared/stores';
import { navigateTo } from '../logout';

export async function pinLogin(pin: string, tag: string): Promise<boolean> {
  const pass = await derivePass(pin, userstore.getState().salt).catch(() => null);
  if (!pass) {
    log({ message: `${tag} genPass error generating password`, level: 'error' });
    showSnackbar(GENERIC_ERROR, 'error');
    return false;
  }
  log({ message: `${tag} remoteCall called` });
  const mobileno = userstore.getState().phone;
  if (!mobileno) {
    log({ message: `${tag} remoteCall missing phone`, level: 'error' });
    return false;
  }
  try {
    const reply = await invoke<{ token?: string }>('userauth', { mobileno, pass });
    const u = userstore.getState();
    u.setPass(pass);
    u.setToken(typeof reply?.token === 'string' ? reply.token : null);
    appstore.getState().setIsAuth(true);
    showSnackbar('Login Successfully', 'success');
    navigateTo('/dashboard', false);
    return true;
  } catch (e) {
    log({ message: `${tag} remoteCall error`, level: 'error', object: e });
    showSnackbar(GENERIC_ERROR, 'error');
    return false;
  }
}
