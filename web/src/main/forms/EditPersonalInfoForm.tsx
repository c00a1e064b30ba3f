import { useState, type FormEvent } from 'react';
import { Dialog } from '../../shared/Dialog';
import type { InMemoryRecord, PersonalFields } from '../../shared/sealing';
import { userstore } from '../../shared/stores';
import { Field, fieldsFromRows, FormButtons, KeyValueRows, rowsFromFields, type KeyValueRow } from './FormParts';
import { buildRecord, saveRecord, TEXTS } from './saveRecord';
import { useEditRecord } from './useEditRecord';

export function EditPersonalInfoForm({ record, onClose, onSaved }: { record: InMemoryRecord | null; onClose: () => void; onSaved: () => void }) {
  const editing = record !== null;
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [rows, setRows] = useState<KeyValueRow[]>([]);
  const [busy, setBusy] = useState(false);

  useEditRecord<PersonalFields>(
    record,
    (f) => {
      setName(f.name ?? '');
      setEmail(f.email ?? '');
      setRows(rowsFromFields(f.additionalFields, []));
    },
    onClose,
    'EditPersonalInfoForm decryptedField error',
    { showError: true },
  );

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    const fields: PersonalFields = { name, email, phone: userstore.getState().phone ?? '', additionalFields: fieldsFromRows(rows) };
    const ok = await saveRecord(buildRecord('personal_information', 'Personal Information', fields, false, record), editing, TEXTS.personal);
    setBusy(false);
    if (ok) onSaved();
  };

  return (
    <Dialog title="Edit Personal Information" onClose={onClose} wide>
      <form onSubmit={(e) => void submit(e)}>
        <Field label="Name" required placeholder="Enter Name" value={name} onChange={(e) => setName(e.target.value)} />
        <Field label="Email" type="email" required placeholder="Enter Email" value={email} onChange={(e) => setEmail(e.target.value)} />
        <KeyValueRows rows={rows} onChange={setRows} />
        <FormButtons editing={editing} onCancel={onClose} />
      </form>
    </Dialog>
  );
}
