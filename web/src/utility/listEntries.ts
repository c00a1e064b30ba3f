// Opens the mirror rows and session passes of the utility list into entries
// and their field rows. Nothing here is logged with its value.
import { openJson, openSealed, type InMemoryRecord } from '../shared/sealing';
import type { AuthDoneStruct } from '../shared/stores';

export interface MirrorRow {
  id?: number;
  uid: string;
  name: string;
  url: string;
  onlyble: boolean;
  data: string;
  passtype?: string;
  passperiod?: string;
}

export interface ListEntry {
  name: string;
  username: string | null;
  onlyble: boolean;
  pass: MirrorRow;
  decryptedFields: Record<string, unknown> | null;
  instanceId?: string;
}

export interface FieldRow {
  name: string;
  value: string;
  isPassword: boolean;
}

async function openLayer(text: string, pass: string): Promise<unknown> {
  const t = String(text ?? '').trim();
  if (t.startsWith('{') || t.startsWith('[')) return JSON.parse(t);
  const plain = await openSealed(t.replace(/\s+/g, ''), pass);
  if (plain === null || plain === '' || plain === 'error') throw new Error('decrypt');
  return JSON.parse(plain);
}

// A mirror row: its data (plain JSON or sealed) holds the in-memory record,
// whose fields are sealed again.
export async function openRow(row: MirrorRow, pass: string): Promise<ListEntry> {
  let record: InMemoryRecord;
  try {
    record = (await openLayer(row.data, pass)) as InMemoryRecord;
    if (!record || typeof record !== 'object') throw new Error('not a record');
  } catch {
    throw new Error('ListCredentials error decrypting data');
  }
  let fields: Record<string, unknown>;
  try {
    const f = typeof record.fields === 'string' ? await openLayer(record.fields, pass) : record.fields;
    if (!f || typeof f !== 'object') throw new Error('no fields');
    fields = f as Record<string, unknown>;
  } catch {
    throw new Error('ListCredentials error decrypting fields');
  }
  const extra = (fields.additionalFields ?? {}) as Record<string, unknown>;
  const username = typeof extra.username === 'string' ? extra.username : null;
  return { name: String(record.name ?? ''), username, onlyble: row.onlyble === true, pass: row, decryptedFields: fields };
}

// A session pass of the credential web view: its data opens in one step.
export async function openSessionPass(session: { instanceId: string; pass: unknown }, pass: string): Promise<ListEntry | null> {
  try {
    const row = (typeof session.pass === 'string' ? JSON.parse(session.pass) : session.pass) as MirrorRow;
    const fields = await openJson<Record<string, unknown>>(String(row.data ?? '').replace(/\s+/g, ''), pass);
    if (!fields || typeof fields !== 'object') return null;
    const extra = (fields.additionalFields ?? {}) as Record<string, unknown>;
    return {
      name: String(fields.servicename ?? ''),
      username: typeof extra.username === 'string' ? extra.username : null,
      onlyble: row.onlyble === true,
      pass: row,
      decryptedFields: fields,
      instanceId: session.instanceId,
    };
  } catch {
    return null;
  }
}

export interface ListSource {
  pass: string;
  passdata: unknown;
  urldetecteddetails: unknown;
  chromeSessionPasses: { instanceId: string; pass: unknown }[];
}

// The list, and what went wrong on the way (message, level) for the caller
// to log.
export async function buildList(s: ListSource): Promise<{ entries: ListEntry[]; problems: string[] }> {
  const problems: string[] = [];
  if (s.chromeSessionPasses.length > 0) {
    const sessions = (await Promise.all(s.chromeSessionPasses.map((c) => openSessionPass(c, s.pass)))).filter((e): e is ListEntry => e !== null);
    if (sessions.length > 0) return { entries: sessions, problems };
  }
  if (!s.pass) return { entries: [], problems: ['ListCredentials userpass is empty'] };
  const details = s.urldetecteddetails as { passes?: unknown } | null;
  const rows = details && Array.isArray(details.passes) ? details.passes : Array.isArray(s.passdata) ? s.passdata : null;
  if (!rows) return { entries: [], problems: ['ListCredentials passdata is empty'] };
  // Opened all at once, kept in the rows' order.
  const opened = await Promise.allSettled((rows as MirrorRow[]).map((row) => openRow(row, s.pass)));
  const entries: ListEntry[] = [];
  for (const o of opened) {
    if (o.status === 'fulfilled') entries.push(o.value);
    else problems.push(o.reason instanceof Error ? o.reason.message : String(o.reason));
  }
  if (entries.length === 0) problems.push('ListCredentials no credentials found');
  return { entries, problems };
}

export async function openRows(rows: unknown, pass: string): Promise<ListEntry[]> {
  if (!pass || !Array.isArray(rows)) return [];
  const opened = await Promise.allSettled((rows as MirrorRow[]).map((row) => openRow(row, pass)));
  // search results that do not open are left out
  return opened.flatMap((o) => (o.status === 'fulfilled' ? [o.value] : []));
}

// "dateOfBirth" -> "Date Of Birth".
export function fieldLabel(key: string): string {
  if (key === '') return key;
  const spaced = key.charAt(0) + key.slice(1).replace(/([A-Z])/g, ' $1');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

const filled = (v: unknown) => v !== null && v !== undefined && v !== '';

export function fieldRows(fields: Record<string, unknown>): FieldRow[] {
  const extra = (fields.additionalFields ?? {}) as Record<string, unknown>;
  const rows: FieldRow[] = [];
  if (filled(extra.username)) rows.push({ name: 'Username', value: String(extra.username), isPassword: false });
  if (filled(extra.password)) rows.push({ name: 'Password', value: String(extra.password), isPassword: true });
  for (const [k, v] of Object.entries(extra)) {
    if (k === 'username' || k === 'password' || !filled(v)) continue;
    rows.push({ name: fieldLabel(k), value: String(v), isPassword: false });
  }
  return rows;
}

// The fingerprint check holds for max(maxAuthTime, 1) minutes.
export function validityEnd(authdone: AuthDoneStruct | null | undefined, maxAuthTime: number): number | null {
  if (!authdone || authdone.ble !== true || !authdone.bletime) return null;
  const at = Date.parse(authdone.bletime);
  if (Number.isNaN(at)) return null;
  return at + Math.max(Number(maxAuthTime) || 0, 1) * 60_000;
}

export function fingerprintValid(authdone: AuthDoneStruct | null | undefined, maxAuthTime: number, now = Date.now()): boolean {
  const end = validityEnd(authdone, maxAuthTime);
  return end !== null && now < end;
}

export function remainingSeconds(authdone: AuthDoneStruct | null | undefined, maxAuthTime: number, now = Date.now()): number | null {
  const end = validityEnd(authdone, maxAuthTime);
  if (end === null) return null;
  const s = Math.floor((end - now) / 1000);
  return s > 0 ? s : null;
}

export const mmss = (seconds: number) =>
  `${String(Math.floor(seconds / 60)).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;
