// The assisted matching: which unfilled fields have data, the question to
// the chat service (through the native side, which holds the key), and the
// fills its answer names. A key leaves the live map only when its fill held,
// together with the data key of the same canonical form.
import { buildChatRequest, stripFences } from './assisted_prompt';
import { detectDateFormat, formatMonthForField, classifySelectForDOB } from './date_fields';
import { formatDateToMatch, parseDate } from './dates';
import { enrichInputFieldWithContext, extractKeys } from './field_context';
import { fillField, readValue } from './field_writer';
import { canonicalKey, dataKeyMatchesFieldName, detectUsernameFormat, hasAny, isEmailFormat, parseFullName } from './key_matching';
import { updateAutofillState } from './saved_state';
import { isSearchField } from './search_field';
import type { EngineSession } from './session';
import type { FieldRecord, FillData } from './types';
import { isVisibleDeep } from './visibility';

export interface Validation {
  isValid: boolean;
  fieldsWithData: string[];
  totalUnfilled: number;
}

function phoneCountsFilled(value: string): boolean {
  const digits = value.replace(/[\s\-+()]/g, '');
  return digits.length >= 7 && !/^\+?\d{1,3}[\s-]?$/.test(value.trim());
}

function fieldNameVariations(name: string): string[] {
  const out: string[] = [];
  const push = (v: string): void => {
    if (!out.includes(v)) out.push(v);
  };
  const lower = name.toLowerCase();
  push(lower);
  if (/[A-Z]/.test(name)) {
    push(name.replace(/([A-Z])/g, '_$1').toLowerCase());
    push(name.replace(/([A-Z])/g, '-$1').toLowerCase());
    push(lower);
  }
  if (lower.includes('_')) {
    // Compared with lower-cased keys, so the camel-case form is lower-cased too.
    push(lower.replace(/_([a-z])/g, (_m, c: string) => c.toUpperCase()).toLowerCase());
    push(lower.replace(/_/g, '-'));
  }
  return out;
}

function hasValue(data: Record<string, unknown>, keys: string[]): boolean {
  for (const k of keys) {
    const v = data[k];
    if (v !== null && v !== undefined && String(v).trim() !== '') return true;
  }
  return false;
}

export function validateUnfilledFieldsWithData(fields: FieldRecord[], _filledKeys: unknown, given: FillData | null | undefined): Validation {
  const fieldsWithData: string[] = [];
  let totalUnfilled = 0;
  const data: FillData = given || {};
  for (const field of fields) {
    const el = field.input;
    if (!isVisibleDeep(el)) continue;
    const type = (el.getAttribute('type') || '').toLowerCase();
    const name = (el.getAttribute('name') || '').toLowerCase();
    const id = (el.getAttribute('id') || '').toLowerCase();
    const label = (field.outerHTMLLabel || '').toLowerCase();
    const placeholder = (field.outerHTMLPlaceholder || '').toLowerCase();
    const text = [label, placeholder, name, id, type].join(' ');
    if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') {
      const value = readValue(el);
      if (value.trim() !== '') {
        const isPhone = type === 'tel' || text.includes('phone') || text.includes('mobile');
        if (!isPhone || phoneCountsFilled(value)) continue;
      }
    } else if (el.tagName === 'SELECT' && (el as HTMLSelectElement).value && (el as HTMLSelectElement).selectedIndex > 0) {
      continue;
    }
    if (type === 'search' || type === 'password' || isSearchField(el) || text.includes('search') || text.includes('verify code') || name.includes('search') || placeholder.includes('search')) continue;
    totalUnfilled++;
    let matched: string | null = null;
    let withData = false;
    const fieldName = el.getAttribute('name') || el.getAttribute('id') || '';
    if (fieldName) {
      const variations = fieldNameVariations(fieldName);
      const lowerName = fieldName.toLowerCase();
      for (const k of Object.keys(data)) {
        const kl = k.toLowerCase().trim();
        if (variations.includes(kl) || kl === lowerName || dataKeyMatchesFieldName(lowerName, kl)) {
          matched = k;
          withData = hasValue(data, [k]);
          if (withData) break;
        }
      }
    }
    if (!withData && el.tagName === 'SELECT' && classifySelectForDOB(el) !== 'unknown') {
      matched = 'dob';
      withData = hasValue(data, ['dob', 'DOB', 'dateOfBirth', 'dateofbirth']);
    }
    if (!withData) {
      const username = data.username;
      const rows: ReadonlyArray<readonly [boolean, string, () => boolean]> = [
        [type === 'email' || text.includes('email'), 'email', () => hasValue(data, ['email', 'mail']) || isEmailFormat(username)],
        [type === 'tel' || text.includes('phone') || text.includes('mobile'), 'phone',
          () => hasValue(data, ['phone', 'mobileno', 'mobile', 'telephone']) || (hasValue(data, ['username']) && detectUsernameFormat(username) === 'phone')],
        [text.includes('address') || text.includes('street'), 'address', () => hasValue(data, ['address', 'line1', 'street'])],
        [text.includes('first') && text.includes('name'), 'firstname', () => hasValue(data, ['firstname', 'firstName', 'first_name'])],
        [(text.includes('last') && text.includes('name')) || text.includes('surname'), 'lastname', () => hasValue(data, ['lastname', 'lastName', 'last_name'])],
        [text.includes('name') && !text.includes('user') && !text.includes('company'), 'name', () => hasValue(data, ['name', 'fullname', 'fullName'])],
        [hasAny(text, ['user', 'login', 'account']), 'username', () => hasValue(data, ['username', 'user', 'login'])],
        [hasAny(text, ['company', 'organization']), 'company', () => hasValue(data, ['company', 'companyname', 'organization'])],
        [text.includes('country'), 'country', () => hasValue(data, ['country'])],
        [hasAny(text, ['state', 'province']), 'state', () => hasValue(data, ['state', 'province'])],
        [hasAny(text, ['city', 'town']), 'city', () => hasValue(data, ['city', 'town'])],
        [hasAny(text, ['zip', 'postal']), 'zipcode', () => hasValue(data, ['zipcode', 'zip', 'postalcode', 'postal'])],
        [hasAny(text, ['dob', 'date of birth', 'birthdate']), 'dob', () => hasValue(data, ['dob', 'DOB', 'dateOfBirth'])],
      ];
      for (const [holds, key, has] of rows) {
        if (holds) {
          matched = key;
          withData = !!has();
          break;
        }
      }
    }
    if (matched && withData) fieldsWithData.push(matched);
  }
  const isValid = totalUnfilled > 0 && fieldsWithData.length > 0;
  return { isValid, fieldsWithData: isValid ? fieldsWithData : [], totalUnfilled };
}

interface ChatReply {
  status?: unknown;
  statusText?: unknown;
  body?: unknown;
}

// The key argument is "native" when the native side holds a key, "" otherwise.
export async function callOpenAI(session: EngineSession, discoveredFields: FieldRecord[], userKeys: string[], key: string): Promise<unknown> {
  if (!key) {
    console.warn('[VX Autofill] No API key for AI matching');
    return null;
  }
  try {
    const reply = (await session.native({ kind: 'chat', request: buildChatRequest(discoveredFields, userKeys) })) as ChatReply | null;
    const status = reply && typeof reply.status === 'number' ? reply.status : 0;
    if (status < 200 || status > 299) {
      console.error('[VX Autofill] OpenAI API error:', status, reply ? reply.statusText : '');
      return null;
    }
    const body = JSON.parse(String(reply ? reply.body : '')) as { choices?: Array<{ message?: { content?: unknown } }> } | null;
    const content = body && body.choices && body.choices[0] && body.choices[0].message && body.choices[0].message.content;
    if (typeof content !== 'string') return null;
    return JSON.parse(stripFences(content));
  } catch (e) {
    console.error('[VX Autofill] OpenAI call error:', e);
    return null;
  }
}

function firstValue(data: Record<string, unknown>, keys: string[]): string {
  for (const k of keys) {
    const v = data[k];
    if (v !== null && v !== undefined && v !== '') return String(v);
  }
  return '';
}

export function resolveValueForKey(key: string, given: FillData | null | undefined): string {
  const data: FillData = given || {};
  const own: unknown = data[key];
  if (own !== null && own !== undefined && own !== '') return String(own);
  const canonical = canonicalKey(key);
  for (const k of Object.keys(data)) {
    const v: unknown = data[k];
    if (canonicalKey(k) === canonical && v !== null && v !== undefined && v !== '') return String(v);
  }
  const kl = String(key).toLowerCase();
  const fullName = firstValue(data, ['name', 'fullname', 'fullName', 'full_name']);
  if (kl.includes('firstname') || kl === 'first-name' || kl === 'first_name') {
    if (fullName) return parseFullName(fullName).firstName;
    return firstValue(data, ['firstName', 'first_name', 'first-name', 'firstname']);
  }
  if (kl.includes('lastname') || kl.includes('surname') || kl === 'last-name' || kl === 'last_name') {
    if (fullName) return parseFullName(fullName).lastName;
    return firstValue(data, ['lastName', 'last_name', 'last-name', 'lastname', 'surname']);
  }
  if (['phone', 'mobileno', 'mobile', 'telephone'].includes(kl)) {
    const v = firstValue(data, ['phone', 'mobileno', 'mobile', 'telephone']);
    if (v) return v;
    return data.username && detectUsernameFormat(data.username) === 'phone' ? String(data.username) : '';
  }
  if (kl === 'address' || kl === 'line1') return firstValue(data, ['address', 'line1']);
  if (kl === 'email') {
    const v = firstValue(data, ['email', 'mail']);
    if (v) return v;
    return isEmailFormat(data.username) ? String(data.username) : '';
  }
  if (kl === 'username') return firstValue(data, ['username', 'user', 'login']);
  return '';
}

function aiFieldFilled(field: FieldRecord): boolean {
  const el = field.input;
  if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') {
    const value = readValue(el);
    if (value.trim() === '') return false;
    const type = (el.getAttribute('type') || '').toLowerCase();
    const label = (field.outerHTMLLabel || '').toLowerCase();
    const ph = (el.getAttribute('placeholder') || '').toLowerCase();
    const isPhone = type === 'tel' || label.includes('phone') || label.includes('mobile') || ph.includes('phone');
    return !isPhone || phoneCountsFilled(value);
  }
  if (el.tagName === 'SELECT') return !!(el as HTMLSelectElement).value && (el as HTMLSelectElement).selectedIndex > 0;
  return false;
}

interface AssistReply {
  success?: unknown;
  data?: unknown;
}

// The assisted pass of a run: asks which field each key belongs to and fills
// what the answer names.
export async function assistedPass(
  session: EngineSession,
  fields: FieldRecord[],
  data: FillData,
  key: string,
  unfilledKeys: string[],
  unfilledMap: FillData,
): Promise<void> {
  if (!key || !unfilledKeys || unfilledKeys.length === 0) return;
  const validation = validateUnfilledFieldsWithData(fields, [], data);
  if (!validation.isValid || validation.fieldsWithData.length === 0) return;
  console.log('[VX Autofill] Calling AI for', validation.fieldsWithData.length, 'unfilled fields');
  const discovered = fields.map(enrichInputFieldWithContext).filter((f) => {
    if (isSearchField(f.input)) return false;
    const ph = (f.outerHTMLPlaceholder || '').toLowerCase();
    const lb = (f.outerHTMLLabel || '').toLowerCase();
    return !ph.includes('search') && !lb.includes('search') && !ph.includes('verify code');
  });
  let userKeys = extractKeys(data);
  const hasFirst = userKeys.some((k) => ['firstname', 'first_name', 'first-name'].includes(k));
  const hasLast = userKeys.some((k) => ['lastname', 'last_name', 'last-name', 'surname'].includes(k));
  if (hasFirst && hasLast) userKeys = userKeys.filter((k) => !['fullname', 'full_name', 'full-name', 'name'].includes(k));
  const reply = (await callOpenAI(session, discovered, userKeys, key)) as AssistReply | null;
  if (!reply || typeof reply !== 'object' || reply.success !== true || !reply.data || typeof reply.data !== 'object') return;
  const answer = reply.data as Record<string, unknown>;
  for (const replyKey of Object.keys(answer)) {
    const index = parseInt(String(answer[replyKey]), 10);
    if (isNaN(index) || index < 0 || index >= discovered.length) continue;
    const field = discovered[index];
    if (aiFieldFilled(field)) continue;
    let value = resolveValueForKey(replyKey, data);
    const rk = replyKey.toLowerCase();
    if (rk.includes('dob') || rk === 'dateofbirth') {
      const stored = firstValue(data, ['dob', 'DOB', 'dateOfBirth', 'dateofbirth', 'date-of-birth', 'date_of_birth']);
      const parts = stored ? parseDate(stored) : null;
      if (parts) {
        if (rk.includes('dob-year') || rk.includes('dob_year')) value = parts.year;
        else if (rk.includes('dob-month') || rk.includes('dob_month')) value = String(formatMonthForField(parts.month, field.input));
        else if (rk.includes('dob-date') || rk.includes('dob-day')) value = parts.day;
        else value = formatDateToMatch(stored, detectDateFormat(field.input) || 'DD/MM/YYYY');
      }
    }
    if (!value) continue;
    if (fillField(session, field, value, replyKey)) {
      const canonical = canonicalKey(replyKey);
      for (const k of Object.keys(unfilledMap)) {
        if (k === replyKey || canonicalKey(k) === canonical) delete unfilledMap[k];
      }
    }
  }
  await updateAutofillState(session, Object.keys(data), unfilledMap);
  console.log('[VX Autofill] AI fill done');
}
