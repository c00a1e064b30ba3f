// The login screens' wrappers around the phone-approval commands.
import { invoke } from '../../shared/bridge';
import { log } from '../../shared/logger';
import { userstore } from '../../shared/stores';

export interface InitPhoneAuthResult {
  message?: string;
  request: boolean;
  requestid: string | null;
  newuser: boolean;
  salt: string;
}

export async function initPhoneAuth(): Promise<InitPhoneAuthResult> {
  log({ message: 'ApiCalls(v2) initPhoneAuth called' });
  const mobileno = userstore.getState().phone;
  const failed: InitPhoneAuthResult = { request: false, requestid: null, newuser: false, salt: '' };
  if (!mobileno) {
    log({ message: 'ApiCalls(v2) initPhoneAuth error validPhone', level: 'error' });
    return failed;
  }
  try {
    const r = await invoke<Record<string, unknown>>('initphoneauth', { mobileno });
    log({ message: 'ApiCalls(v2) initPhoneAuth result', object: r });
    const request = r?.request === true;
    return {
      message: typeof r?.message === 'string' ? r.message : undefined,
      request,
      requestid: request && r.requestid !== undefined && r.requestid !== null ? String(r.requestid) : null,
      newuser: r?.newuser === true,
      salt: typeof r?.salt === 'string' ? r.salt : '',
    };
  } catch (e) {
    log({ message: 'ApiCalls(v2) initPhoneAuth error', level: 'error', object: e });
    return failed;
  }
}

export interface CheckPhoneAuthResult {
  resultreceived: boolean;
  success: boolean;
  token?: string;
  pass?: string;
  message?: string;
}

export async function checkPhoneAuth(requestid: string): Promise<CheckPhoneAuthResult> {
  log({ message: 'ApiCalls(v2) checkPhoneAuth called' });
  const mobileno = userstore.getState().phone;
  if (!mobileno) {
    log({ message: 'ApiCalls(v2) checkPhoneAuth error validPhone', level: 'error' });
    return { resultreceived: false, success: false };
  }
  try {
    const r = await invoke<Record<string, unknown>>('checkphoneauth', { mobileno, requestid });
    const { token, pass, ...rest } = r ?? {};
    log({ message: 'ApiCalls(v2) checkPhoneAuth result', object: rest });
    const message = typeof r?.message === 'string' ? r.message : undefined;
    if (r?.resultreceived && r.success && typeof token === 'string' && token && typeof pass === 'string' && pass) {
      return { resultreceived: true, success: true, token, pass, message };
    }
    if (r?.resultreceived && !r.success) return { resultreceived: true, success: false, message };
    return { resultreceived: false, success: false, message: 'ApiCalls(v2) checkPhoneAuth Server auth failed.' };
  } catch (e) {
    log({ message: 'ApiCalls(v2) checkPhoneAuth error', level: 'error', object: e });
    return { resultreceived: false, success: false };
  }
}
