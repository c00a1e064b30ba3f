// Saving a record: sealed with the pass, then added or edited on the back
// end. The page never sends a record in the clear.
import { invoke } from '../../shared/bridge';
import { GENERIC_ERROR } from '../../shared/errorCodes';
import { log } from '../../shared/logger';
import { makeUid, nowIso, openFields, sealRecord, type AnyFields, type InMemoryRecord, type Kind, type MainDataRecord } from '../../shared/sealing';
import { showSnackbar, userstore } from '../../shared/stores';

export interface FormTexts {
  added: string;
  edited: string;
  saveError: string;
  editError: string;
}

export const TEXTS: Record<'credential' | 'address' | 'card' | 'personal', FormTexts> = {
  credential: {
    added: 'Successfully saved credentials',
    edited: 'Successfully edited credentials',
    saveError: 'AddNewCredential saveCredRemote Error in saving credentials',
    editError: 'AddNewCredential updateCredRemote Error in updating credentials',
  },
  address: {
    added: 'Successfully saved address',
    edited: 'Successfully edited address',
    saveError: 'AddressNewForm saveCredRemote Error in saving address',
    editError: 'AddressNewForm updateCredRemote Error in updating address',
  },
  card: {
    added: 'Successfully saved credit card',
    edited: 'Successfully edited credit card',
    saveError: 'creditCardNewForm saveCredRemote Error in saving credit card',
    editError: 'creditCardNewForm updateCredRemote Error in updating credit card',
  },
  personal: {
    added: 'Successfully saved personal information',
    edited: 'Successfully edited personal information',
    saveError: 'EditPersonalInfoForm saveCredRemote error',
    editError: 'EditPersonalInfoForm updateCredRemote error',
  },
};

// A new record, or the edited one keeping its uid and creation date.
export function buildRecord<F extends AnyFields>(
  kind: Kind,
  name: string,
  fields: F,
  onlyble: boolean,
  existing: InMemoryRecord | null,
  now: string = nowIso(),
): MainDataRecord<F> {
  return {
    version: 1,
    uid: existing ? existing.uid : makeUid(),
    name,
    typeofmaindata: kind,
    fields,
    onlyble,
    createdate: existing ? existing.createdate : now,
    updatedate: now,
  };
}

export async function saveRecord(record: MainDataRecord, editing: boolean, texts: FormTexts): Promise<boolean> {
  const { phone, pass } = userstore.getState();
  try {
    if (!phone) throw new Error('Mobile number not found in store');
    if (!pass) throw new Error('User password not found in store');
    const credential = await sealRecord(record, pass);
    if (!editing) {
      const r = await invoke<{ uid?: string }>('addcredentials', { mobileno: phone, credential });
      if (!r || r.uid === undefined || r.uid === null || r.uid === '') throw new Error('no uid in the reply');
    } else {
      const r = await invoke<{ status?: string }>('editcredentials', { mobileno: phone, uid: record.uid, credential });
      if (typeof r?.status !== 'string' || r.status.toLowerCase() !== 'success') throw new Error('edit not confirmed');
    }
    showSnackbar(editing ? texts.edited : texts.added, 'success');
    return true;
  } catch (e) {
    log({ message: editing ? texts.editError : texts.saveError, level: 'error', object: e });
    showSnackbar(GENERIC_ERROR, 'error');
    return false;
  }
}

// Opens the fields of a record being edited; null when they do not open.
export async function openForEdit<F>(record: InMemoryRecord): Promise<F | null> {
  const pass = userstore.getState().pass;
  if (!pass) return null;
  return openFields<F>(record, pass);
}

export const MAX_ROWS = 5;
