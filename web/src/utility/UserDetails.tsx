// The form window's personal information, each field armed for typing by
// its pen.
import { useCallback, useEffect, useState } from 'react';
import { PencilIcon, RefreshIcon } from '../shared/icons';
import { log } from '../shared/logger';
import { openJson } from '../shared/sealing';
import { utilitystore } from '../shared/utilitystore';
import { armForTyping } from './armTyping';
import { fieldLabel } from './listEntries';
import { PEN_HINT_FILL, PenRow } from './PenRow';

export function personalRows(fields: Record<string, unknown>): { label: string; value: string }[] {
  const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));
  const rows = [
    { label: 'Name', value: text(fields.name) },
    { label: 'Email', value: text(fields.email) },
    { label: 'Phone', value: text(fields.phone) },
  ];
  const extra = (fields.additionalFields ?? {}) as Record<string, unknown>;
  for (const [k, v] of Object.entries(extra)) rows.push({ label: fieldLabel(k), value: text(v) });
  return rows;
}

export function UserDetails() {
  const personalInfo = utilitystore((s) => s.personalInfo);
  const pass = utilitystore((s) => s.pass);
  const [fields, setFields] = useState<Record<string, unknown> | null>(null);

  const open = useCallback(async () => {
    try {
      const sealed = (personalInfo as { fields?: unknown } | null)?.fields;
      if (!personalInfo || !pass || typeof sealed !== 'string') {
        setFields(null);
        return;
      }
      const f = await openJson<Record<string, unknown>>(sealed, pass);
      setFields(f && typeof f === 'object' ? f : null);
    } catch (e) {
      log({ message: 'UserDetails decryptAndSetFields error', level: 'error', object: e });
      setFields(null);
    }
  }, [personalInfo, pass]);

  useEffect(() => {
    void open();
  }, [open]);

  return (
    <div className="flex w-full flex-col gap-2 p-3" data-screen="UserDetails">
      <div className="flex items-center justify-between">
        <h2 className="text-base font-semibold text-gray-900">User Details</h2>
        <button type="button" title="Refresh personal info" onClick={open} className="rounded p-1">
          <RefreshIcon />
        </button>
      </div>
      {!fields ? (
        <div className="rounded border border-dashed p-4 text-center text-sm text-gray-500">No personal information found</div>
      ) : (
        <>
          <p className="flex items-center gap-1 text-xs text-gray-500">
            <PencilIcon />
            {PEN_HINT_FILL}
          </p>
          {personalRows(fields).map((r) => (
            <PenRow key={r.label} label={r.label} shown={r.value || '—'} onPen={() => void armForTyping('UserDetails', r.label, r.value)} />
          ))}
        </>
      )}
    </div>
  );
}
