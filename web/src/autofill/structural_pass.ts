// After the rule pass: when the user name found no field and the password's
// form has exactly one visible password field, the nearest visible, enabled
// text, e-mail or telephone input before that field takes the user name,
// unless it is clearly something else (search, captcha, one-time code,
// remember-me, a hidden honeypot).
import { getLabelText } from './labels';
import { fillField, isPasswordInput, readValue, writeValue } from './field_writer';
import { canonicalKey } from './key_matching';
import { groupOf } from './login_form';
import { isSearchField } from './search_field';
import type { EngineSession } from './session';
import { fieldLabel } from './trace';
import type { FieldRecord, FillData } from './types';

const ENTRY_TYPES: readonly string[] = ['', 'text', 'email', 'tel'];
const SOMETHING_ELSE = /captcha|otp|one.?time|verification|verify|security.?code|sms.?code|\bcode\b|remember|honey|\bhp\b|trap|coupon|promo|voucher/;
const HINT_WORDS = /^(user ?name|user|login|log ?in|e-?mail|email address|account|benutzername|identifiant|usuario|ユーザー名)$/;

// The user name (a key that names the user or the login) takes the
// structural place; e-mail and phone keys keep to the fields that say so.
function identityKeyToPlace(keys: string[]): string | null {
  const candidates = keys.filter((k) => /user|login/.test(canonicalKey(k)));
  return candidates.find((k) => canonicalKey(k) === 'username') || candidates[0] || null;
}

// A value the page put there as a hint, which it clears when the field gets
// the focus: the markup's own value, and a focus handler that empties it or
// a text that names the field.
export function isClearingHint(el: HTMLInputElement): boolean {
  const value = readValue(el);
  if (!value.trim() || value !== el.defaultValue) return false;
  const handlers = [el.getAttribute('onfocus'), el.getAttribute('onclick'), el.getAttribute('onfocusin')].join(' ');
  if (/value\s*=\s*(''|""|``)/.test(handlers) || /defaultValue/.test(handlers)) return true;
  const lower = value.trim().toLowerCase();
  if (lower === (el.getAttribute('placeholder') || '').trim().toLowerCase()) return true;
  if (lower === getLabelText(el).trim().toLowerCase()) return true;
  return HINT_WORDS.test(lower);
}

function clearlySomethingElse(el: HTMLInputElement): string | null {
  if (isSearchField(el)) return 'search or code box';
  if ((el.getAttribute('autocomplete') || '').toLowerCase() === 'one-time-code') return 'one-time code';
  const text = [el.name, el.id, el.className, el.getAttribute('placeholder') || '', getLabelText(el)].join(' ').toLowerCase();
  if (SOMETHING_ELSE.test(text)) return 'captcha, code, remember-me or trap';
  const rect = el.getBoundingClientRect();
  const view = el.ownerDocument.defaultView || window;
  if (rect.right <= 0 || rect.bottom <= 0 || rect.left >= view.innerWidth + 1000) return 'off-screen honeypot';
  if (el.tabIndex < 0 && (el.getAttribute('autocomplete') || '').toLowerCase() === 'off') return 'honeypot';
  return null;
}

// Places one identity key structurally; returns it when it was filled.
export function structuralPass(session: EngineSession, fields: FieldRecord[], data: FillData, unfilledKeys: string[], written: Set<Element>): string | null {
  const trace = session.trace;
  const key = identityKeyToPlace(unfilledKeys);
  const password = session.passwordField;
  if (!key || !password || !password.isConnected) return null;
  const value = data[key];
  if (value === undefined || String(value).trim() === '') return null;
  const group = groupOf(password);
  const passwords = fields.filter((f) => isPasswordInput(f.input) && groupOf(f.input) === group);
  if (passwords.length !== 1) {
    if (trace.on) trace.add({ pass: 'structural', key, verdict: `${passwords.length} visible password fields in the form` });
    return null;
  }
  const before = fields
    .map((f) => f.input)
    .filter((el): el is HTMLInputElement =>
      el.tagName === 'INPUT' &&
      el !== password &&
      groupOf(el) === group &&
      ENTRY_TYPES.includes((el.getAttribute('type') || '').toLowerCase()) &&
      !!(el.compareDocumentPosition(password) & Node.DOCUMENT_POSITION_FOLLOWING));
  for (let i = before.length - 1; i >= 0; i--) {
    const el = before[i];
    const why = el.disabled || el.readOnly ? 'disabled or read-only' : clearlySomethingElse(el);
    if (why) {
      if (trace.on) trace.add({ pass: 'structural', key, field: fieldLabel(el), verdict: 'passed over: ' + why });
      continue;
    }
    if (written.has(el)) return null;
    if (readValue(el).trim() !== '') {
      if (!isClearingHint(el)) {
        if (trace.on) trace.add({ pass: 'structural', key, field: fieldLabel(el), verdict: 'holds a value' });
        return null;
      }
      writeValue(el, '');
    }
    const ok = fillField(session, { input: el }, value, key);
    if (trace.on) trace.add({ pass: 'structural', key, field: fieldLabel(el), verdict: ok ? 'filled' : 'fill refused' });
    if (ok) written.add(el);
    return ok ? key : null;
  }
  if (trace.on) trace.add({ pass: 'structural', key, verdict: 'no entry field before the password' });
  return null;
}
