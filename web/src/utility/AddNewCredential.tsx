// The form window's "Add New" screen: a credential pre-filled with the
// browser tab's address, sealed and sent to the back end.
import { useEffect, useState, type FormEvent } from 'react';
import { invoke } from '../shared/bridge';
import { credentialFields } from '../shared/credentialFields';
import { generatePassword, strengthLabel } from '../shared/generator';
import { strengthTextColour } from '../shared/strengthColour';
import { EyeIcon } from '../shared/icons';
import { log } from '../shared/logger';
import { isValidWebsite, makeUid, normaliseWebsite, nowIso, sealRecord, type CredentialFields, type MainDataRecord } from '../shared/sealing';
import { resetAllStores } from '../shared/stores';
import { utilitystore } from '../shared/utilitystore';

const closeWindow = () => invoke('closeutilitybuttonwindow');

function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  try {
    return `Unknown error: ${JSON.stringify(e)}`;
  } catch {
    return 'Unknown error';
  }
}

export function buildCredentialRecord(name: string, website: string, username: string, password: string): MainDataRecord<CredentialFields> {
  const now = nowIso();
  return {
    version: 1,
    uid: makeUid(),
    name,
    typeofmaindata: 'credentials',
    fields: credentialFields({ website: normaliseWebsite(website), servicename: name, username, password }),
    onlyble: false,
    createdate: now,
    updatedate: now,
  };
}

async function saveCredRemote(record: MainDataRecord<CredentialFields>): Promise<void> {
  log({ message: 'AddNewCredential saveCredRemote called' });
  const { phone, pass } = utilitystore.getState();
  try {
    if (!phone) throw new Error('Mobile number not found in store');
    if (!pass) throw new Error('User password not found in store');
    const answer = await invoke<unknown>('addcredentials', { mobileno: phone, credential: await sealRecord(record, pass) });
    if (answer && typeof answer === 'object' && 'uid' in (answer as object)) {
      try {
        await invoke('getcredentialsrefresh');
      } catch (e) {
        log({ message: 'AddNewCredential saveCredRemote error updating Pass table', level: 'error', object: e });
      }
      await closeWindow();
      return;
    }
    if (answer === false) throw new Error('Error saving credentials');
    try {
      await invoke('logout_frontend');
      resetAllStores();
      await closeWindow();
    } catch (e) {
      log({ message: 'AddNewCredential logout error', level: 'error', object: e });
    }
  } catch (e) {
    log({ message: 'AddNewCredential saveCredRemote Error in saving credentials', level: 'error', object: { message: errorText(e) } });
  }
}

export function AddNewCredential() {
  const currentTabUrl = utilitystore((s) => s.currentTabUrl);
  const [service, setService] = useState('');
  const [website, setWebsite] = useState('');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [websiteError, setWebsiteError] = useState('');
  const [websiteValid, setWebsiteValid] = useState(false);
  const [saving, setSaving] = useState(false);
  const [visible, setVisible] = useState(false);

  useEffect(() => {
    log({ message: '--------------------------------- AddNewCredential window mounted ---------------------------------' });
    invoke('requestcurrenttaburl').catch((e: unknown) => log({ message: 'AddNewCredential requestcurrenttaburl error', level: 'error', object: e }));
    return () => log({ message: '--------------------------------- AddNewCredential window unmounted ---------------------------------' });
  }, []);

  useEffect(() => {
    if (currentTabUrl && website.trim() === '') {
      const t = currentTabUrl.trim();
      setWebsite(t);
      setWebsiteError('');
      setWebsiteValid(isValidWebsite(t));
    }
    // the typed text stays once there is one
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [currentTabUrl]);

  const onWebsite = (text: string) => {
    setWebsite(text);
    setWebsiteError('');
    setWebsiteValid(false);
    if (text.trim() === '') return;
    const ok = isValidWebsite(text);
    setWebsiteValid(ok);
    if (!ok) setWebsiteError('Invalid website URL');
  };

  const onSubmit = async (e: FormEvent) => {
    e.preventDefault();
    log({ message: 'AddNewCredential handleSubmit called' });
    const [n, w, u, p] = [service.trim(), website.trim(), username.trim(), password.trim()];
    if (saving || !n || !w || !u || !p || !websiteValid) return;
    setSaving(true);
    try {
      if (!utilitystore.getState().pass) {
        log({ message: 'AddNewCredential handleSubmit error', level: 'error', object: { message: 'User password not found' } });
        return;
      }
      await saveCredRemote(buildCredentialRecord(n, w, u, p));
    } finally {
      setSaving(false);
    }
  };

  const strength = password ? strengthLabel(password) : null;
  const input = 'w-full rounded border border-gray-300 px-2 py-1 text-sm text-gray-900';
  return (
    <form onSubmit={(e) => void onSubmit(e)} className="flex w-full flex-col gap-2 p-3" data-screen="AddNewCredential">
      <h2 className="text-base font-semibold text-gray-900">Add New Credential</h2>
      <label className="text-xs font-medium">
        Service Name
        <input required name="servicename" value={service} placeholder="Enter Service Name" onChange={(e) => setService(e.target.value)} className={input} />
      </label>
      <label className="text-xs font-medium">
        Webpage sign in URL
        <input required name="website" value={website} placeholder="https://www.example.com/login" onChange={(e) => onWebsite(e.target.value)} className={input} />
        {websiteError && <span className="text-xs text-red-600">{websiteError}</span>}
      </label>
      <label className="text-xs font-medium">
        Username
        <input required name="username" value={username} placeholder="Enter Username" onChange={(e) => setUsername(e.target.value)} className={input} />
      </label>
      <label className="text-xs font-medium">
        Password
        <span className="flex gap-1">
          <input
            name="password"
            type={visible ? 'text' : 'password'}
            value={password}
            placeholder="**********"
            onChange={(e) => setPassword(e.target.value)}
            className={input}
          />
          <button type="button" aria-label="Toggle visibility" onClick={() => setVisible((v) => !v)} className="px-1">
            <EyeIcon />
          </button>
        </span>
      </label>
      <div className="flex items-center justify-between text-xs">
        <span>
          Password Strength: {strength ? <span style={{ color: strengthTextColour(strength) }}>{strength.text}</span> : <span>None</span>}
        </span>
        <button type="button" className="text-primary underline" onClick={() => setPassword(generatePassword())}>
          Generate Password
        </button>
      </div>
      <div className="mt-2 flex justify-end gap-2">
        <button
          type="button"
          disabled={saving}
          onClick={() => {
            log({ message: 'AddNewCredential handleCancel called' });
            closeWindow().catch((e: unknown) => log({ message: 'AddNewCredential handleCancel error', level: 'error', object: e }));
          }}
          className="rounded border px-3 py-1 text-sm"
        >
          Cancel
        </button>
        <button type="submit" disabled={saving} className="rounded bg-primary px-3 py-1 text-sm text-white">
          {saving ? 'Saving...' : 'Save'}
        </button>
      </div>
    </form>
  );
}
