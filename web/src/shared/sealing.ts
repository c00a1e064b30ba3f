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

type WordArray = CryptoJS.lib.WordArray;

// `new WordArray.init` is how the library builds its own arrays; its public
// `create` makes a new subtype per call, which costs more than the hashing
// and the cipher together when a whole vault is opened and sealed again.
const WordArrayInit = (CryptoJS.lib.WordArray as unknown as { init: new (words?: number[], sigBytes?: number) => WordArray }).init;
const wordArray = (words: number[], sigBytes: number) => new WordArrayInit(words, sigBytes);

// Big-endian 32-bit words of bytes[start, end), as the library holds them.
function bytesToWords(bytes: Uint8Array, start = 0, end = bytes.length): number[] {
  const n = end - start;
  const words = new Array<number>((n + 3) >>> 2).fill(0);
  for (let i = 0; i < n; i++) words[i >>> 2] |= bytes[start + i] << (24 - (i & 3) * 8);
  return words;
}

// Bytes [start, start + 4 * count) as big-endian words, for the block
// function (which works on any array of words, in place).
function blockWords(bytes: Uint8Array, start: number, count: number): Int32Array {
  const w = new Int32Array(count);
  for (let i = 0, j = start; i < count; i++, j += 4) w[i] = (bytes[j] << 24) | (bytes[j + 1] << 16) | (bytes[j + 2] << 8) | bytes[j + 3];
  return w;
}

function putWords(w: ArrayLike<number>, out: Uint8Array, at: number): void {
  for (let i = 0, j = at; i < w.length; i++, j += 4) {
    const v = w[i];
    out[j] = v >>> 24;
    out[j + 1] = v >>> 16;
    out[j + 2] = v >>> 8;
    out[j + 3] = v;
  }
}

function toBase64(bytes: Uint8Array): string {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000) as unknown as number[]);
  }
  return btoa(s);
}

function fromBase64(text: string): Uint8Array | null {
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

// The pass as bytes, kept for the pass in use: a vault load seals and opens
// thousands of texts under one pass.
let passText: string | null = null;
let passBytes: WordArray | null = null;
function passWords(pass: string): WordArray {
  if (pass !== passText || !passBytes) {
    passBytes = CryptoJS.enc.Utf8.parse(pass);
    passText = pass;
  }
  return passBytes;
}

// EVP_BytesToKey with MD5 and one round: D1 = MD5(pass, salt), Dn =
// MD5(Dn-1, pass, salt); key = 32 bytes, IV = the next 16. The salt is
// fresh in every sealed text, so the key is too.
const md5 = CryptoJS.algo.MD5.create();
function keyAndIv(pass: string, salt: WordArray): { key: WordArray; iv: number[] } {
  const p = passWords(pass);
  // A pass of whole words (every pass is 32 characters) goes in one piece
  // with the digest before it and the salt after it.
  const whole = p.sigBytes % 4 === 0 ? p.words.slice(0, p.sigBytes / 4).concat(salt.words[0], salt.words[1]) : null;
  const out: number[] = [];
  let prev: number[] = [];
  while (out.length < 12) {
    md5.reset();
    let digest: WordArray;
    if (whole) {
      digest = md5.finalize(wordArray(prev.concat(whole), prev.length * 4 + p.sigBytes + 8));
    } else {
      if (prev.length) md5.update(wordArray(prev, 16));
      md5.update(p);
      digest = md5.finalize(salt);
    }
    prev = digest.words.slice(0, 4);
    out.push(prev[0], prev[1], prev[2], prev[3]);
  }
  return { key: wordArray(out.slice(0, 8), 32), iv: out.slice(8, 12) };
}

// The library's AES, given a new key per text: the key schedule is its own
// (`_doReset` recomputes it when `_key` changes), and CBC chaining is done
// here over the block function, which spares a cipher and mode object per
// text. crypto-js is pinned to 4.2.0, whose AES has this shape; the known
// answers of the tests hold it to the format.
interface AesCore {
  _key: WordArray;
  _doReset(): void;
  encryptBlock(words: Int32Array, offset: number): void;
  decryptBlock(words: Int32Array, offset: number): void;
}
let aesCore: AesCore | null = null;
function aesWith(key: WordArray): AesCore {
  if (!aesCore) {
    aesCore = CryptoJS.algo.AES.createEncryptor(key) as unknown as AesCore;
    if (typeof aesCore._doReset !== 'function' || typeof aesCore.decryptBlock !== 'function') throw new Error('unexpected crypto-js AES');
    return aesCore;
  }
  aesCore._key = key;
  aesCore._doReset();
  return aesCore;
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

// `saltBytes` is for tests with known answers; the program always draws a
// fresh salt.
export function sealText(plain: string, pass: string, saltBytes?: Uint8Array): string {
  const salt = saltBytes ?? freshSalt();
  const bytes = utf8.encode(plain);
  // PKCS#7: 1 to 16 bytes, each the pad length; then the salted header.
  const pad = 16 - (bytes.length % 16);
  const total = bytes.length + pad;
  const out = new Uint8Array(16 + total);
  out.set(SALTED_BYTES, 0);
  out.set(salt.subarray(0, 8), 8);
  out.set(bytes, 16);
  out.fill(pad, 16 + bytes.length);
  const w = blockWords(out, 16, total >>> 2);
  const { key, iv } = keyAndIv(pass, wordArray(bytesToWords(salt, 0, 8), 8));
  const aes = aesWith(key);
  // CBC: each block is XORed with the previous ciphertext block (the IV
  // first), then enciphered in place.
  w[0] ^= iv[0];
  w[1] ^= iv[1];
  w[2] ^= iv[2];
  w[3] ^= iv[3];
  aes.encryptBlock(w, 0);
  for (let o = 4; o < w.length; o += 4) {
    w[o] ^= w[o - 4];
    w[o + 1] ^= w[o - 3];
    w[o + 2] ^= w[o - 2];
    w[o + 3] ^= w[o - 1];
    aes.encryptBlock(w, o);
  }
  putWords(w, out, 16);
  return toBase64(out);
}

export function sealRecord(value: unknown, pass: string, saltBytes?: Uint8Array): string {
  return sealText(JSON.stringify(value), pass, saltBytes);
}

// The plaintext, or null when the text does not open (not Base64, no
// "Salted__", a broken length or padding, not UTF-8).
export function openSealed(sealed: string, pass: string): string | null {
  try {
    const raw = fromBase64(String(sealed).replace(/\s+/g, ''));
    if (!raw || raw.length < 32 || raw.length % 16 !== 0) return null;
    for (let i = 0; i < 8; i++) if (raw[i] !== SALTED.charCodeAt(i)) return null;
    const w = blockWords(raw, 16, (raw.length - 16) >>> 2);
    const { key, iv } = keyAndIv(pass, wordArray(bytesToWords(raw, 8, 16), 8));
    const aes = aesWith(key);
    // Deciphered in place from the last block back, so each block still
    // finds its predecessor's ciphertext.
    for (let o = w.length - 4; o > 0; o -= 4) {
      aes.decryptBlock(w, o);
      w[o] ^= w[o - 4];
      w[o + 1] ^= w[o - 3];
      w[o + 2] ^= w[o - 2];
      w[o + 3] ^= w[o - 1];
    }
    aes.decryptBlock(w, 0);
    w[0] ^= iv[0];
    w[1] ^= iv[1];
    w[2] ^= iv[2];
    w[3] ^= iv[3];
    const plain = new Uint8Array(raw.length - 16);
    putWords(w, plain, 0);
    const pad = plain[plain.length - 1];
    if (pad < 1 || pad > 16) return null;
    for (let i = plain.length - pad; i < plain.length; i++) if (plain[i] !== pad) return null;
    if (plain.length === pad) return null;
    return strictUtf8.decode(plain.subarray(0, plain.length - pad));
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
