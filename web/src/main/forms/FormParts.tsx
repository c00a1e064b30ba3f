import { useState, type InputHTMLAttributes } from 'react';
import { generatePassword, strengthLabel } from '../../shared/generator';
import { strengthTextColour } from '../../shared/strengthColour';
import { bluetoothstore } from '../../shared/stores';
import { MAX_ROWS } from './saveRecord';
import { EyeIcon } from '../../shared/icons';

export function Field({ label, error, ...input }: { label: string; error?: string } & InputHTMLAttributes<HTMLInputElement>) {
  return (
    <div className="mb-3">
      <label className="mb-1 block text-sm font-medium text-night">
        {label}
        <input {...input} aria-label={label} className="mt-1 block w-full rounded-lg border border-gray-300 px-3 py-2 text-sm font-normal text-night focus:border-primary focus:outline-none" />
      </label>
      {error && <div className="mt-1 text-xs text-red-600" data-testid="field-error">{error}</div>}
    </div>
  );
}

export function PasswordField({ value, onChange, readOnly }: { value: string; onChange?: (v: string) => void; readOnly?: boolean }) {
  const [shown, setShown] = useState(false);
  const s = value ? strengthLabel(value) : null;
  return (
    <div className="mb-3">
      <label className="mb-1 block text-sm font-medium text-night" htmlFor="password-field">Password</label>
      <div className="flex gap-2">
        <input
          id="password-field"
          aria-label="Password"
          type={shown ? 'text' : 'password'}
          placeholder="**********"
          value={value}
          readOnly={readOnly}
          required={!readOnly}
          onChange={(e) => onChange?.(e.target.value)}
          className="flex-1 rounded-lg border border-gray-300 px-3 py-2 text-sm text-night focus:border-primary focus:outline-none"
        />
        <button type="button" className="rounded-lg border px-3" onClick={() => setShown((v) => !v)}>
          <span role="img" aria-label="Toggle visibility"><EyeIcon /></span>
        </button>
      </div>
      <div className="mt-1 text-xs" data-testid="password-strength">
        Password Strength: {s ? <span style={{ color: strengthTextColour(s) }}>{s.text}</span> : <span>None</span>}
      </div>
      {!readOnly && (
        <button type="button" className="mt-2 text-sm text-primary" onClick={() => onChange?.(generatePassword())}>
          Generate Password
        </button>
      )}
    </div>
  );
}

export interface KeyValueRow {
  key: string;
  value: string;
}

export function KeyValueRows({ rows, onChange }: { rows: KeyValueRow[]; onChange: (rows: KeyValueRow[]) => void }) {
  return (
    <div className="mb-3">
      <div className="mb-1 text-sm font-medium text-night">Additional Data</div>
      {rows.map((r, i) => (
        <div key={i} className="mb-2 flex gap-2" data-testid="kv-row">
          <input required placeholder="Enter Key" aria-label="Enter Key" value={r.key} className="flex-1 rounded-lg border border-gray-300 px-3 py-2 text-sm text-night"
            onChange={(e) => onChange(rows.map((x, k) => (k === i ? { ...x, key: e.target.value } : x)))} />
          <input required placeholder="Enter Value" aria-label="Enter Value" value={r.value} className="flex-1 rounded-lg border border-gray-300 px-3 py-2 text-sm text-night"
            onChange={(e) => onChange(rows.map((x, k) => (k === i ? { ...x, value: e.target.value } : x)))} />
          <button type="button" aria-label="Remove field" onClick={() => onChange(rows.filter((_, k) => k !== i))}>×</button>
        </div>
      ))}
      {rows.length < MAX_ROWS && (
        <button type="button" className="text-sm text-primary" onClick={() => onChange([...rows, { key: '', value: '' }])}>
          Add New Field
        </button>
      )}
    </div>
  );
}

export function UrlRows({ urls, onChange }: { urls: string[]; onChange: (urls: string[]) => void }) {
  return (
    <div className="mb-3">
      <div className="mb-1 text-sm font-medium text-night">Additional URLs</div>
      {urls.map((u, i) => (
        <div key={i} className="mb-2 flex gap-2" data-testid="url-row">
          <input type="url" required placeholder="https://www.example.com" aria-label="Additional URL" value={u}
            className="flex-1 rounded-lg border border-gray-300 px-3 py-2 text-sm text-night"
            onChange={(e) => onChange(urls.map((x, k) => (k === i ? e.target.value : x)))} />
          <button type="button" aria-label="Remove URL" onClick={() => onChange(urls.filter((_, k) => k !== i))}>×</button>
        </div>
      ))}
      {urls.length < MAX_ROWS && (
        <button type="button" className="text-sm text-primary" onClick={() => onChange([...urls, ''])}>
          Add URL
        </button>
      )}
    </div>
  );
}

export function BiometricSwitch({ value, onChange }: { value: boolean; onChange: (v: boolean) => void }) {
  const regbledevice = bluetoothstore((s) => s.regbledevice);
  if (!regbledevice) return null;
  return (
    <label className="mb-3 flex items-center gap-3 text-sm text-night">
      <input type="checkbox" role="switch" checked={value} onChange={(e) => onChange(e.target.checked)} />
      Mandatory Biometric Auth.
    </label>
  );
}

export function FormButtons({ editing, onCancel }: { editing: boolean; onCancel: () => void }) {
  return (
    <div className="mt-4 flex justify-end gap-3">
      <button type="button" className="rounded-md border px-4 py-2 text-sm" onClick={onCancel}>Cancel</button>
      <button type="submit" className="rounded-md bg-primary px-4 py-2 text-sm text-white">{editing ? 'Update' : 'Save'}</button>
    </div>
  );
}

export function rowsFromFields(fields: Record<string, string> | undefined, skip: string[]): KeyValueRow[] {
  return Object.entries(fields ?? {})
    .filter(([k]) => !skip.includes(k))
    .map(([key, value]) => ({ key, value: String(value) }));
}

export function fieldsFromRows(rows: KeyValueRow[]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const r of rows) if (r.key) out[r.key] = r.value;
  return out;
}
