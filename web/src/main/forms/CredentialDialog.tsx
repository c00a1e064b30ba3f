// The vault's credential dialog: a new credential (with the bulk import), or
// an existing one being edited.
import { useState, type FormEvent } from 'react';
import { credentialFields } from '../../shared/credentialFields';
import { Dialog } from '../../shared/Dialog';
import { log } from '../../shared/logger';
import { isValidWebsite, type CredentialFields, type InMemoryRecord } from '../../shared/sealing';
import { BulkImportButtons } from './BulkImportButtons';
import { BiometricSwitch, Field, fieldsFromRows, FormButtons, KeyValueRows, PasswordField, rowsFromFields, UrlRows, type KeyValueRow } from './FormParts';
import { buildRecord, saveRecord, TEXTS } from './saveRecord';
import { useEditRecord } from './useEditRecord';

export function credentialFieldsFrom(input: {
  website: string;
  servicename: string;
  username: string;
  password: string;
  rows: KeyValueRow[];
  urls: string[];
  onlyble: boolean;
}): CredentialFields {
  const { rows, ...rest } = input;
  return credentialFields({ ...rest, extraFields: fieldsFromRows(rows) });
}

export function CredentialDialog({ record, onClose, onSaved }: { record: InMemoryRecord | null; onClose: () => void; onSaved: () => void }) {
  const editing = record !== null;
  const [servicename, setServicename] = useState('');
  const [website, setWebsite] = useState('');
  const [websiteError, setWebsiteError] = useState('');
  const [urls, setUrls] = useState<string[]>([]);
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [rows, setRows] = useState<KeyValueRow[]>([]);
  const [onlyble, setOnlyble] = useState(false);
  const [busy, setBusy] = useState(false);
  const [importing, setImporting] = useState(false);

  useEditRecord<CredentialFields>(
    record,
    (f) => {
      setServicename(f.servicename ?? '');
      setWebsite(f.website ?? '');
      setUsername(f.additionalFields?.username ?? '');
      setPassword(f.additionalFields?.password ?? '');
      setRows(rowsFromFields(f.additionalFields, ['username', 'password']));
      setUrls(Array.isArray(f.additionalUrls) ? f.additionalUrls.map(String) : []);
      setOnlyble(Boolean(f.onlyble));
    },
    onClose,
    'AddNewCredential edit mode useEffect error decryption error',
  );

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    log({ message: 'AddNewCredential handleSubmit called' });
    if (busy || importing) return;
    setBusy(true);
    const fields = credentialFieldsFrom({ website, servicename, username, password, rows, urls, onlyble });
    const rec = buildRecord('credentials', servicename, fields, onlyble, record);
    const ok = await saveRecord(rec, editing, TEXTS.credential);
    setBusy(false);
    if (ok) onSaved();
  };

  return (
    <Dialog title={editing ? 'Edit Credential' : 'Add New Credential'} onClose={onClose} wide>
      {!editing && <BulkImportButtons busy={importing} setBusy={setImporting} onImported={onSaved} />}
      <form onSubmit={(e) => void submit(e)}>
        <Field label="Service Name" required placeholder="Enter Service Name" value={servicename} onChange={(e) => setServicename(e.target.value)} />
        <Field
          label="Webpage sign in URL"
          required
          placeholder="Enter Webpage sign in URL"
          value={website}
          error={websiteError}
          onChange={(e) => {
            setWebsite(e.target.value);
            if (isValidWebsite(e.target.value)) setWebsiteError('');
            else {
              setWebsiteError('invalid website url');
              log({ message: 'AddNewCredential onChangeWebsite invalid website url' });
            }
          }}
        />
        <UrlRows urls={urls} onChange={setUrls} />
        <Field label="Username" required placeholder="Enter Username" value={username} onChange={(e) => setUsername(e.target.value)} />
        <PasswordField value={password} onChange={setPassword} />
        <KeyValueRows rows={rows} onChange={setRows} />
        <BiometricSwitch value={onlyble} onChange={setOnlyble} />
        <FormButtons editing={editing} onCancel={onClose} />
      </form>
    </Dialog>
  );
}
