// A credential record as the flat map of data keys the passes fill. Pure.
import type { FillData } from './types';

function isTaken(v: unknown): boolean {
  return v !== null && v !== undefined && String(v).trim() !== '';
}

export function normalizeCredentialData(fields: unknown, passtype: string): FillData {
  const data: FillData = {};
  if (!fields || typeof fields !== 'object' || Array.isArray(fields)) return data;
  const record = fields as Record<string, unknown>;
  // Texts, numbers and booleans; a nested object has no text of its own.
  const take = (obj: Record<string, unknown> | null | undefined, key: string): void => {
    const v = obj ? obj[key] : undefined;
    if (typeof v !== 'object' && isTaken(v)) data[key] = String(v);
  };
  const takeAll = (obj: unknown): void => {
    if (obj && typeof obj === 'object' && !Array.isArray(obj)) {
      const o = obj as Record<string, unknown>;
      Object.keys(o).forEach((k) => take(o, k));
    }
  };
  switch (passtype) {
    case 'credentials':
      takeAll(record.additionalFields);
      break;
    case 'address':
      ['name', 'line1', 'line2', 'line3', 'city', 'state', 'zipcode', 'country'].forEach((k) => take(record, k));
      break;
    case 'credit_cards':
      ['cardholdername', 'cardtype', 'cardnumber', 'expirydate', 'cvv'].forEach((k) => take(record, k));
      break;
    case 'personal_information':
      ['name', 'email', 'phone'].forEach((k) => take(record, k));
      takeAll(record.additionalFields);
      break;
    default:
      for (const k of Object.keys(record)) {
        const v = record[k];
        if (v && typeof v === 'object' && !Array.isArray(v)) takeAll(v);
        else if (typeof v !== 'object') take(record, k);
      }
  }
  return data;
}
