import { useState, type FormEvent } from 'react';
import { Dialog } from '../../shared/Dialog';
import type { AddressFields, InMemoryRecord } from '../../shared/sealing';
import { BiometricSwitch, Field, FormButtons } from './FormParts';
import { buildRecord, saveRecord, TEXTS } from './saveRecord';
import { useEditRecord } from './useEditRecord';

const EMPTY: AddressFields = { name: '', line1: '', line2: '', line3: '', city: '', state: '', zipcode: '', country: '' };
const INPUTS: [keyof AddressFields, string][] = [
  ['name', 'Address Name'],
  ['line1', 'Line 1'],
  ['line2', 'Line 2'],
  ['line3', 'Line 3'],
  ['city', 'City'],
  ['state', 'State'],
  ['zipcode', 'Pin Code'],
  ['country', 'Country'],
];

export function AddressNewForm({ record, onClose, onSaved }: { record: InMemoryRecord | null; onClose: () => void; onSaved: () => void }) {
  const editing = record !== null;
  const [f, setF] = useState<AddressFields>(EMPTY);
  const [onlyble, setOnlyble] = useState(record?.onlyble ?? false);
  const [busy, setBusy] = useState(false);

  useEditRecord<AddressFields>(record, (opened) => setF({ ...EMPTY, ...opened }), onClose, 'AddressNewForm useEffect edit address decryptedField error');

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    const ok = await saveRecord(buildRecord('address', f.name, { ...f }, onlyble, record), editing, TEXTS.address);
    setBusy(false);
    if (ok) onSaved();
  };

  return (
    <Dialog title={editing ? 'Edit Address' : 'Add New Address'} onClose={onClose} wide>
      <form onSubmit={(e) => void submit(e)}>
        {INPUTS.map(([key, label]) => (
          <Field
            key={key}
            label={label}
            required
            placeholder={key === 'name' ? 'Enter Address Name' : label}
            inputMode={key === 'zipcode' ? 'numeric' : undefined}
            value={f[key]}
            onChange={(e) => {
              const v = e.target.value;
              if (key === 'zipcode' && !/^\d*$/.test(v)) return;
              setF((old) => ({ ...old, [key]: v }));
            }}
          />
        ))}
        <BiometricSwitch value={onlyble} onChange={setOnlyble} />
        <FormButtons editing={editing} onCancel={onClose} />
      </form>
    </Dialog>
  );
}
