// Pass derivation and the sealed-text format shared with the back end and
// the other clients: OpenSSL "enc" salted format, AES-256-CBC, key and IV
// from EVP_BytesToKey (MD5, one round). The cipher and PBKDF2 are the
// browser's own (WebCrypto); the native side only ever sees the sealed texts.
import { md5Into } from './md5';
import { fieldsKey, sealedFields } from './openedFields';
import { secureRandomBytes } from './random';

export type Kind = 'credentials' | 'address' | 'credit_cards' | 'personal_information';
export const TypeOfMainData = {
  Credentials: 'credentials',
  Address: 'address',
  CreditCards: 'credit_cards',
  PersonalInformation: 'personal_information',
} as const;

export const CardType = { credit: 'Credit', debit: 'Debit', prepaid: 'Prepaid' } as const;
export type CardType = (typeof CardType)[keyof typeof CardType];

export interface CredentialFields {
  website: string;
  servicename: string;
  onlyble: boolean;
  additionalFields: Record<string, string>;
  additionalUrls?: string[];
}
export interface AddressFields {
  name: string;
  line1: string;
  line2: string;
  line3: string;
  city: string;
  state: string;
  zipcode: string;
  country: string;
}
export interface CardFields {
  cardholdername: string;
  cardnumber: string;
  expirydate: string;
  cvv: string;
  cardtype: CardType | string;
}
export interface PersonalFields {
  name: string;
  email: string;
  phone: string;
  additionalFields: Record<string, string>;
}
export type AnyFields = CredentialFields | AddressFields | CardFields | PersonalFields;

export interface MainDataRecord<F = AnyFields> {
  version: 1;
  uid: string;
  name: string;
  typeofmaindata: Kind;
  fields: F;
  onlyble: boolean;
  createdate: string;
  updatedate: string;
}

// The form the main window keeps: `fields` sealed again under the pass.
export type InMemoryRecord = MainDataRecord<string>;

// Our pages' scheme counts as a secure context, so WebCrypto is there;
// anywhere else nothing is sealed or opened.
export const NO_WEBCRYPTO = 'WebCrypto is not available in this page.';
function subtle(): SubtleCrypto {
  const s = globalThis.crypto?.subtle;
  if (!s) throw new Error(NO_WEBCRYPTO);
  return s;
}

// The engine's own Base64 of byte arrays where it has one (a vault load
// converts megabytes); otherwise through a binary string.
type NativeBase64 = {
  fromBase64?: (text: string) => Uint8Array;
  prototype: { toBase64?: () => string };
};
const nativeBase64 = Uint8Array as unknown as NativeBase64;
const hasNativeBase64 = typeof nativeBase64.fromBase64 === 'function' && typeof nativeBase64.prototype.toBase64 === 'function';

function toBase64(bytes: Uint8Array): string {
  if (hasNativeBase64) return (bytes as unknown as { toBase64(): string }).toBase64();
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000) as unknown as number[]);
  }
  return btoa(s);
}

function fromBase64(text: string): Uint8Array | null {
  if (hasNativeBase64) {
    try {
      return nativeBase64.fromBase64!(text);
    } catch {
      return null;
    }
  }
  let s: string;
  try {
    s = atob(text);
  } catch {
    return null;
  }
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

const utf8 = new TextEncoder();
const strictUtf8 = new TextDecoder('utf-8', { fatal: true });

export async function derivePass(pin: string, salt: string | null | undefined): Promise<string | null> {
  if (!salt) return null;
  // The accounts were made with SHA-1 and 100 rounds, 16 bytes.
  const s = subtle();
  const key = await s.importKey('raw', utf8.encode(pin + pin), 'PBKDF2', false, ['deriveBits']);
  const bits = await s.deriveBits({ name: 'PBKDF2', hash: 'SHA-1', salt: utf8.encode(salt), iterations: 100 }, key, 128);
  return Array.from(new Uint8Array(bits), (x) => x.toString(16).padStart(2, '0')).join('');
}

// The pass as bytes, kept for the pass in use: a vault load seals and opens
// thousands of texts under one pass.
let passText: string | null = null;
let passBytes: Uint8Array = new Uint8Array(0);
function passUtf8(pass: string): Uint8Array {
  if (pass !== passText) {
    passBytes = utf8.encode(pass);
    passText = pass;
  }
  return passBytes;
}

// EVP_BytesToKey with MD5 and one round: D1 = MD5(pass, salt), Dn =
// MD5(Dn-1, pass, salt); key = 32 bytes, IV = the next 16. The salt is
// fresh in every sealed text, so the key is too.
function keyAndIv(pass: string, salt: Uint8Array): { key: Uint8Array; iv: Uint8Array } {
  const p = passUtf8(pass);
  const input = new Uint8Array(16 + p.length + 8);
  input.set(p, 16);
  input.set(salt.subarray(0, 8), 16 + p.length);
  const out = new Uint8Array(48);
  md5Into(input.subarray(16), out, 0);
  for (let at = 16; at < 48; at += 16) {
    input.set(out.subarray(at - 16, at), 0);
    md5Into(input, out, at);
  }
  return { key: out.subarray(0, 32), iv: out.subarray(32, 48) };
}

async function aesKey(key: Uint8Array, use: 'encrypt' | 'decrypt'): Promise<CryptoKey> {
  return subtle().importKey('raw', key, { name: 'AES-CBC' }, false, [use]);
}

const SALTED = 'Salted__';
const SALTED_BYTES = Uint8Array.from(SALTED, (c) => c.charCodeAt(0));

// Salts are drawn from the secure source a few hundred bytes at a time
// (each byte used once): one call per sealing costs more than the sealing.
let saltPool = new Uint8Array(0);
let saltAt = 0;
function freshSalt(): Uint8Array {
  if (saltAt + 8 > saltPool.length) {
    saltPool = secureRandomBytes(512);
    saltAt = 0;
  }
  const salt = saltPool.slice(saltAt, saltAt + 8);
  saltAt += 8;
  return salt;
}

function saltedText(salt: Uint8Array, cipher: ArrayBuffer): string {
  const out = new Uint8Array(16 + cipher.byteLength);
  out.set(SALTED_BYTES, 0);
  out.set(salt.subarray(0, 8), 8);
  out.set(new Uint8Array(cipher), 16);
  return toBase64(out);
}

// `saltBytes` is for tests with known answers; the program always draws a
// fresh salt.
export async function sealText(plain: string, pass: string, saltBytes?: Uint8Array): Promise<string> {
  const salt = saltBytes ?? freshSalt();
  const { key, iv } = keyAndIv(pass, salt);
  // WebCrypto's AES-CBC pads with PKCS#7 itself.
  const cipher = await subtle().encrypt({ name: 'AES-CBC', iv }, await aesKey(key, 'encrypt'), utf8.encode(plain));
  return saltedText(salt, cipher);
}

export type Sealing = { ok: true; text: string } | { ok: false; error: unknown };

type Settled<T> = { ok: true; value: T } | { ok: false; error: unknown };
const ok = <T>(value: T): Settled<T> => ({ ok: true, value });
const failed = (error: unknown): { ok: false; error: unknown } => ({ ok: false, error });

// Many texts sealed as sealText seals one, each under a fresh salt: every
// key is derived first, then all keys are imported, then all texts
// enciphered. A vault load seals thousands of texts, and one cipher call
// after another per text costs several times more.
export async function sealTexts(plains: string[], pass: string): Promise<Sealing[]> {
  let s: SubtleCrypto;
  let salts: Uint8Array[];
  try {
    s = subtle();
    salts = plains.map(() => freshSalt());
  } catch (error) {
    return plains.map(() => ({ ok: false, error }));
  }
  const derived = salts.map((salt) => keyAndIv(pass, salt));
  const keys = await Promise.all(derived.map(({ key }) => aesKey(key, 'encrypt').then(ok, failed)));
  return Promise.all(
    keys.map((k, i): Promise<Sealing> | Sealing => {
      if (!k.ok) return k;
      return s.encrypt({ name: 'AES-CBC', iv: derived[i].iv }, k.value, utf8.encode(plains[i])).then(
        (cipher) => ({ ok: true, text: saltedText(salts[i], cipher) }),
        failed,
      );
    }),
  );
}

export function sealRecord(value: unknown, pass: string, saltBytes?: Uint8Array): Promise<string> {
  return sealText(JSON.stringify(value), pass, saltBytes);
}

// The salt and the cipher text of a sealed text, or null when it cannot be
// one (not Base64, no "Salted__", a broken length).
function readSealed(sealed: string): Uint8Array | null {
  const raw = fromBase64(String(sealed).replace(/\s+/g, ''));
  if (!raw || raw.length < 32 || raw.length % 16 !== 0) return null;
  for (let i = 0; i < 8; i++) if (raw[i] !== SALTED_BYTES[i]) return null;
  return raw;
}

function plainText(plain: ArrayBuffer): string | null {
  if (plain.byteLength === 0) return null;
  try {
    return strictUtf8.decode(new Uint8Array(plain));
  } catch {
    return null;
  }
}

// The plaintext, or null when the text does not open (not Base64, no
// "Salted__", a broken length or padding, not UTF-8, empty).
export async function openSealed(sealed: string, pass: string): Promise<string | null> {
  try {
    const raw = readSealed(sealed);
    if (!raw) return null;
    const { key, iv } = keyAndIv(pass, raw.subarray(8, 16));
    // A wrong pass or broken padding is refused by the cipher.
    return plainText(await subtle().decrypt({ name: 'AES-CBC', iv }, await aesKey(key, 'decrypt'), raw.subarray(16)));
  } catch {
    return null;
  }
}

// Many texts opened as openSealed opens one, stage by stage as sealTexts
// seals them.
export async function openSealedTexts(sealed: string[], pass: string): Promise<(string | null)[]> {
  let s: SubtleCrypto;
  try {
    s = subtle();
  } catch {
    return sealed.map(() => null);
  }
  const raws = sealed.map((text) => readSealed(text));
  const derived = raws.map((raw) => (raw ? keyAndIv(pass, raw.subarray(8, 16)) : null));
  const keys = await Promise.all(derived.map((d) => (d ? aesKey(d.key, 'decrypt').catch(() => null) : null)));
  return Promise.all(
    keys.map((k, i) =>
      k ? s.decrypt({ name: 'AES-CBC', iv: derived[i]!.iv }, k, raws[i]!.subarray(16)).then(plainText, () => null) : null,
    ),
  );
}

function readJson<T>(text: string | null): T | null {
  if (text === null || text === '' || text === 'error') return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    return null;
  }
}

// Opens and reads JSON; anything that is not usable is null ("error", an
// empty text, invalid UTF-8 or JSON).
export async function openJson<T = unknown>(sealed: string, pass: string): Promise<T | null> {
  return readJson<T>(await openSealed(sealed, pass));
}

export { forgetOpenedFields } from './openedFields';

// The fields of a record this page sealed itself, without opening anything;
// undefined when the page did not seal them.
export function knownFields<F = AnyFields>(record: { fields: string }, pass: string): F | undefined {
  const known = sealedFields.get(fieldsKey(pass, record.fields));
  return known === undefined ? undefined : (JSON.parse(known) as F);
}

export async function openFields<F = AnyFields>(record: { fields: string }, pass: string): Promise<F | null> {
  const known = knownFields<F>(record, pass);
  if (known !== undefined) return known;
  const f = await openJson<F>(record.fields, pass);
  return f !== null && typeof f === 'object' ? f : null;
}

export function makeUid(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID().toLowerCase();
  const b = secureRandomBytes(16);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function normaliseWebsite(text: string): string {
  return text.startsWith('http') ? text : `https://${text}`;
}

const LABEL = '[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?';
const OCTET = '(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])';
const WEBSITE = new RegExp(
  `^(?:https?://)?(?:(?:${LABEL}\\.)+[A-Za-z]{2,}|${OCTET}\\.${OCTET}\\.${OCTET}\\.${OCTET})(?::[0-9]{1,5})?(?:/.*)?$`,
  's',
);

export function isValidWebsite(text: string): boolean {
  return WEBSITE.test(normaliseWebsite(text));
}

export function nowIso(): string {
  return new Date().toISOString();
}

// --- Reading what the back end stores -------------------------------------

export type ReadOutcome =
  | { ok: true; record: InMemoryRecord }
  | { ok: false; reason: 'not-opened' | 'other-version' | 'no-website' | 'not-a-record' };

const LEGACY_KNOWN = new Set([
  'username', 'password', 'website', 'servicename', 'label', 'onlyble', 'createdat', 'updatedat', 'nxtbtn',
]);

export function legacyToMainData(legacy: Record<string, unknown>, uid: string): MainDataRecord<CredentialFields> | null {
  if (typeof legacy.website !== 'string' || legacy.website === '') return null;
  const onlyble = legacy.onlyble === true || legacy.onlyble === 'true';
  const additionalFields: Record<string, string> = {};
  if (typeof legacy.username === 'string' && legacy.username !== '') additionalFields.username = legacy.username;
  if (typeof legacy.password === 'string' && legacy.password !== '') additionalFields.password = legacy.password;
  const extra = Object.keys(legacy).find((k) => !LEGACY_KNOWN.has(k));
  if (extra !== undefined) additionalFields[extra] = String(legacy[extra] ?? '');
  const website = normaliseWebsite(legacy.website);
  const servicename = typeof legacy.servicename === 'string' ? legacy.servicename : '';
  return {
    version: 1,
    uid,
    name: servicename,
    typeofmaindata: 'credentials',
    fields: { website, servicename, onlyble, additionalFields },
    onlyble,
    createdate: String(legacy.createdat ?? ''),
    updatedate: String(legacy.updatedat ?? ''),
  };
}

export async function toInMemory(record: MainDataRecord, pass: string): Promise<InMemoryRecord> {
  const plain = JSON.stringify(record.fields);
  const fields = await sealText(plain, pass);
  sealedFields.set(fieldsKey(pass, fields), plain);
  return { ...record, fields };
}

type Unread = Extract<ReadOutcome, { ok: false }>;

// An opened back-end item as a MainDataRecord under the item's uid.
function asMainData(value: unknown, uid: string): MainDataRecord | Unread {
  if (value === null) return { ok: false, reason: 'not-opened' };
  if (typeof value !== 'object' || Array.isArray(value)) return { ok: false, reason: 'not-a-record' };
  const v = value as Record<string, unknown>;
  if ('version' in v) {
    if (v.version !== 1) return { ok: false, reason: 'other-version' };
    const r = v as unknown as MainDataRecord;
    if (typeof r.fields !== 'object' || r.fields === null) return { ok: false, reason: 'not-a-record' };
    return { ...r, uid };
  }
  return legacyToMainData(v, uid) ?? { ok: false, reason: 'no-website' };
}

const isUnread = (r: MainDataRecord | Unread): r is Unread => 'ok' in r && r.ok === false;

export interface BackendItem {
  uid: string;
  sealed: string;
}

export type ItemRead = ReadOutcome | { error: unknown };

// What readBackendItems reads, with the plain fields of every record read
// (null for the others), before this page remembers them.
export interface ItemsRead {
  read: ItemRead[];
  plains: (string | null)[];
}

export async function readBackendItemsApart(items: BackendItem[], pass: string): Promise<ItemsRead> {
  const opened = await openSealedTexts(items.map((item) => item.sealed), pass);
  const main = opened.map((text, i) => asMainData(readJson<unknown>(text), items[i].uid));
  const records = main.filter((r): r is MainDataRecord => !isUnread(r));
  const fieldTexts = records.map((r) => JSON.stringify(r.fields));
  const sealed = await sealTexts(fieldTexts, pass);
  let next = 0;
  const plains: (string | null)[] = [];
  const read = main.map((r): ItemRead => {
    plains.push(null);
    if (isUnread(r)) return r;
    const at = next++;
    const s = sealed[at];
    if (!s.ok) return { error: s.error };
    plains[plains.length - 1] = fieldTexts[at];
    return { ok: true, record: { ...r, fields: s.text } };
  });
  return { read, plains };
}

// The fields of records read elsewhere, kept as if this page had sealed them.
export function rememberFields({ read, plains }: ItemsRead, pass: string): ItemRead[] {
  read.forEach((r, i) => {
    const plain = plains[i];
    if ('ok' in r && r.ok && plain !== null) sealedFields.set(fieldsKey(pass, r.record.fields), plain);
  });
  return read;
}

// Back-end items ({uid, credentials}) to their in-memory forms, in order,
// all at once: each is an outcome as readBackendItem gives it, or the error
// that sealing its fields again met.
export async function readBackendItems(items: BackendItem[], pass: string): Promise<ItemRead[]> {
  return rememberFields(await readBackendItemsApart(items, pass), pass);
}

// One back-end item ({uid, credentials}) to its in-memory form.
export async function readBackendItem(uid: string, sealed: string, pass: string): Promise<ReadOutcome> {
  const value = await openJson<unknown>(String(sealed).replace(/\s+/g, ''), pass);
  const r = asMainData(value, String(uid));
  if (isUnread(r)) return r;
  return { ok: true, record: await toInMemory(r, pass) };
}

export interface PassDataRow {
  uid: string;
  name: string;
  url: string;
  onlyble: boolean;
  data: string;
  passtype: string;
  passperiod: string;
}

// The local mirror row of a password record, or null when its fields do
// not open.
export async function makePassData(record: InMemoryRecord, pass: string): Promise<PassDataRow | null> {
  const fields = await openFields<CredentialFields>(record, pass);
  if (!fields || typeof fields.website !== 'string') return null;
  return {
    uid: record.uid,
    name: record.name,
    url: normaliseWebsite(fields.website),
    onlyble: record.onlyble,
    data: await sealRecord(record, pass),
    passtype: 'credential',
    passperiod: 'permanent',
  };
}

// The mirror rows of many password records, in order, as makePassData
// makes each; fails as soon as one row cannot be sealed.
export async function makePassDataRows(records: InMemoryRecord[], pass: string): Promise<(PassDataRow | null)[]> {
  const fields = await Promise.all(records.map((r) => openFields<CredentialFields>(r, pass)));
  const usable = records.filter((_, i) => fields[i] && typeof fields[i]!.website === 'string');
  const sealed = await sealTexts(usable.map((r) => JSON.stringify(r)), pass);
  let next = 0;
  return records.map((record, i) => {
    const f = fields[i];
    if (!f || typeof f.website !== 'string') return null;
    const s = sealed[next++];
    if (!s.ok) throw s.error;
    return {
      uid: record.uid,
      name: record.name,
      url: normaliseWebsite(f.website),
      onlyble: record.onlyble,
      data: s.text,
      passtype: 'credential',
      passperiod: 'permanent',
    };
  });
}

// A mirror row's `data`: plain JSON as is, else sealed.
export async function readMirrorData(data: string, pass: string): Promise<InMemoryRecord | null> {
  const t = String(data).trim();
  if (t.startsWith('{') || t.startsWith('[')) {
    try {
      return JSON.parse(t) as InMemoryRecord;
    } catch {
      return null;
    }
  }
  return openJson<InMemoryRecord>(t, pass);
}
