// Pass derivation and the sealed-text format shared with the back end and
// the other clients: OpenSSL "enc" salted format, AES-256-CBC, key and IV
// from EVP_BytesToKey (MD5, one round). The native side only ever sees the
// sealed texts.
import CryptoJS from 'crypto-js';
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

function bytesToWordArray(bytes: Uint8Array): CryptoJS.lib.WordArray {
  const words: number[] = [];
  for (let i = 0; i < bytes.length; i++) words[i >>> 2] |= bytes[i] << (24 - (i % 4) * 8);
  return CryptoJS.lib.WordArray.create(words, bytes.length);
}

export function derivePass(pin: string, salt: string | null | undefined): string | null {
  if (!salt) return null;
  // The defaults of crypto-js 4.2 differ (SHA-256, 250,000 rounds); the
  // accounts were made with these.
  const key = CryptoJS.PBKDF2(pin + pin, CryptoJS.enc.Utf8.parse(salt), {
    keySize: 128 / 32,
    iterations: 100,
    hasher: CryptoJS.algo.SHA1,
  });
  return key.toString(CryptoJS.enc.Hex);
}

// EVP_BytesToKey with MD5 and one round: D1 = MD5(pass, salt), Dn =
// MD5(Dn-1, pass, salt); key = 32 bytes, IV = the next 16. One reused hasher
// (the library's own derivation object costs more than the hashing).
const md5 = CryptoJS.algo.MD5.create();
function keyAndIv(pass: string, salt: CryptoJS.lib.WordArray) {
  const passBytes = CryptoJS.enc.Utf8.parse(pass);
  const out = CryptoJS.lib.WordArray.create();
  let block: CryptoJS.lib.WordArray | null = null;
  while (out.sigBytes < 48) {
    md5.reset();
    if (block) md5.update(block);
    md5.update(passBytes);
    block = md5.finalize(salt);
    out.concat(block);
  }
  return {
    key: CryptoJS.lib.WordArray.create(out.words.slice(0, 8), 32),
    iv: CryptoJS.lib.WordArray.create(out.words.slice(8, 12), 16),
  };
}

// `saltBytes` is for tests with known answers; the program always draws a
// fresh salt.
export function sealText(plain: string, pass: string, saltBytes?: Uint8Array): string {
  const salt = bytesToWordArray(saltBytes ?? secureRandomBytes(8));
  const { key, iv } = keyAndIv(pass, salt);
  const encrypted = CryptoJS.AES.encrypt(CryptoJS.enc.Utf8.parse(plain), key, {
    iv,
    mode: CryptoJS.mode.CBC,
    padding: CryptoJS.pad.Pkcs7,
  });
  const params = CryptoJS.lib.CipherParams.create({ ciphertext: encrypted.ciphertext, salt });
  return CryptoJS.format.OpenSSL.stringify(params);
}

export function sealRecord(value: unknown, pass: string, saltBytes?: Uint8Array): string {
  return sealText(JSON.stringify(value), pass, saltBytes);
}

const SALTED = 'Salted__';

// The plaintext, or null when the text does not open.
export function openSealed(sealed: string, pass: string): string | null {
  try {
    const compact = String(sealed).replace(/\s+/g, '');
    const raw = CryptoJS.enc.Base64.parse(compact);
    if (raw.sigBytes < 16 || CryptoJS.enc.Latin1.stringify(CryptoJS.lib.WordArray.create(raw.words.slice(0, 2), 8)) !== SALTED) {
      return null;
    }
    const salt = CryptoJS.lib.WordArray.create(raw.words.slice(2, 4), 8);
    const ciphertext = CryptoJS.lib.WordArray.create(raw.words.slice(4), raw.sigBytes - 16);
    const { key, iv } = keyAndIv(pass, salt);
    const params = CryptoJS.lib.CipherParams.create({ ciphertext });
    const plain = CryptoJS.AES.decrypt(params, key, { iv, mode: CryptoJS.mode.CBC, padding: CryptoJS.pad.Pkcs7 });
    if (plain.sigBytes <= 0) return null;
    return CryptoJS.enc.Utf8.stringify(plain);
  } catch {
    return null;
  }
}

// Opens and reads JSON; anything that is not usable is null ("error", an
// empty text, invalid UTF-8 or JSON).
export function openJson<T = unknown>(sealed: string, pass: string): T | null {
  const text = openSealed(sealed, pass);
  if (text === null || text === '' || text === 'error') return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    return null;
  }
}

export { forgetOpenedFields } from './openedFields';

export function openFields<F = AnyFields>(record: { fields: string }, pass: string): F | null {
  const known = sealedFields.get(fieldsKey(pass, record.fields));
  if (known !== undefined) return JSON.parse(known) as F;
  const f = openJson<F>(record.fields, pass);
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

export function toInMemory(record: MainDataRecord, pass: string): InMemoryRecord {
  const plain = JSON.stringify(record.fields);
  const fields = sealText(plain, pass);
  sealedFields.set(fieldsKey(pass, fields), plain);
  return { ...record, fields };
}

// One back-end item ({uid, credentials}) to its in-memory form.
export function readBackendItem(uid: string, sealed: string, pass: string): ReadOutcome {
  const value = openJson<Record<string, unknown>>(String(sealed).replace(/\s+/g, ''), pass);
  if (value === null) return { ok: false, reason: 'not-opened' };
  if (typeof value !== 'object' || Array.isArray(value)) return { ok: false, reason: 'not-a-record' };
  if ('version' in value) {
    if (value.version !== 1) return { ok: false, reason: 'other-version' };
    const r = value as unknown as MainDataRecord;
    if (typeof r.fields !== 'object' || r.fields === null) return { ok: false, reason: 'not-a-record' };
    return { ok: true, record: toInMemory({ ...r, uid: String(uid) }, pass) };
  }
  const turned = legacyToMainData(value, String(uid));
  if (!turned) return { ok: false, reason: 'no-website' };
  return { ok: true, record: toInMemory(turned, pass) };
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
export function makePassData(record: InMemoryRecord, pass: string): PassDataRow | null {
  const fields = openFields<CredentialFields>(record, pass);
  if (!fields || typeof fields.website !== 'string') return null;
  return {
    uid: record.uid,
    name: record.name,
    url: normaliseWebsite(fields.website),
    onlyble: record.onlyble,
    data: sealRecord(record, pass),
    passtype: 'credential',
    passperiod: 'permanent',
  };
}

// A mirror row's `data`: plain JSON as is, else sealed.
export function readMirrorData(data: string, pass: string): InMemoryRecord | null {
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
