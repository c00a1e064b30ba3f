// Field roles: what a field asks for, from its own attributes and label
// (classifyFieldText, pure) and from its surroundings.
import { classifySelectForDOB } from './date_fields';
import { hasAny, hasWord } from './key_matching';
import { getLabelText } from './labels';

export const CONTENT_WORDS = /\b(description|message|body|comment|details|notes|content)\b/;
// Login identifiers by the word, in the languages our users' sites speak.
const LOGIN_WORDS =
  /\b(username|user|usr|login|logon|logn|log|account|userid|pseudo|nickname|nick|benutzername|benutzer|anmeldename|identifiant|utilisateur|usuario|vartotojas|vartotojo|naudotojo|naudotojas|prisijungimo)\b/;
const LOGIN_WORDS_UNSPACED: readonly string[] = ['ユーザー名', 'ユーザーid', 'ユーザid', 'ログインid', 'ログイン名', 'アカウント'];
const EMAIL_WORDS: readonly string[] = ['email', 'mail', 'correo', 'courriel', 'paštas', 'メール'];

// The words of a name or id: "txt_username", "loginUsername" and
// "ctl00$Main$txtUserID" hold their words without a boundary between them.
export function nameWords(name: string): string {
  return name
    .replace(/([a-z0-9])([A-Z])/g, '$1 $2')
    .replace(/([A-Z]+)([A-Z][a-z])/g, '$1 $2')
    .replace(/[_\-$.:[\]]+/g, ' ')
    .toLowerCase()
    .trim();
}

export interface FieldText {
  type: string;
  name: string;
  id: string;
  placeholder: string;
  label: string;
  autocomplete: string;
}

export function classifyFieldText(f: FieldText): string {
  const text = [f.type, f.name, f.id, f.placeholder, f.label].join(' ').toLowerCase().trim();
  // The login words are looked for in the name's and id's words too
  // ("user_pass" is no user name); the other rows keep to the markup's own
  // text ("user_pass" is no password either).
  const words = [nameWords(f.name), nameWords(f.id)].filter(Boolean).join(' ');
  const type = f.type.toLowerCase();
  const autocomplete = f.autocomplete.toLowerCase();
  const dobWords =
    hasAny(text, ['dob', 'date of birth', 'birthdate', 'birth date', 'birthday']) ||
    (text.includes('birth') && (text.includes('date') || type === 'date'));
  if (autocomplete === 'bday' || autocomplete === 'birthday' || (type === 'date' && dobWords) || (dobWords && !text.includes('time'))) {
    if (text.includes('day') && !text.includes('birthday')) return 'dob-date';
    if (text.includes('month')) return 'dob-month';
    if (text.includes('year')) return 'dob-year';
    return 'dob';
  }
  // "pass" only as a word: passport and passenger fields are no password fields.
  if (hasAny(text, ['password', 'passwd', 'pwd']) || /\bpass\b/.test(text)) return 'password';
  if (hasAny(text, EMAIL_WORDS)) return 'email';
  if (
    hasAny(text, ['customer id', 'customerid', 'cust_id', 'corpid', 'corp id', 'corporate id', 'corporate', 'domain id', 'domainid', 'group id', 'groupid']) ||
    hasWord(text, ['corp', 'cid', 'domain', 'group'])
  )
    return 'customerid';
  if (CONTENT_WORDS.test(text)) return 'unknown';
  if (LOGIN_WORDS.test(text) || (LOGIN_WORDS.test(words) && !/\b(pass|pin)\b/.test(words)) || hasAny(text, LOGIN_WORDS_UNSPACED)) return 'username';
  if (hasAny(text, ['phone', 'number', 'tel', 'mobile', 'telephone'])) return 'phone';
  if (text.includes('address')) return 'address';
  if (text.includes('first') && text.includes('name')) return 'firstname';
  if ((text.includes('last') && text.includes('name')) || text.includes('surname') || /\bfamily\s*name\b/.test(text)) return 'lastname';
  if (hasAny(text, ['job title', 'jobtitle'])) return 'jobtitle';
  if (text.includes('name') && !text.includes('user')) return 'fullname';
  if (text.includes('company')) return 'company';
  if (text.includes('country')) return 'country';
  if (hasAny(text, ['state', 'province'])) return 'state';
  if (text.includes('city')) return 'city';
  if (hasAny(text, ['zip', 'postal'])) return 'zipcode';
  if (hasAny(text, ['gender', 'sex'])) return 'gender';
  return 'unknown';
}

export function classifyInput(element: Element, label: string): string {
  return classifyFieldText({
    type: element.getAttribute('type') || '',
    name: element.getAttribute('name') || '',
    id: element.getAttribute('id') || '',
    placeholder: element.getAttribute('placeholder') || '',
    label: label || '',
    autocomplete: element.getAttribute('autocomplete') || '',
  });
}

export function getRoleFromParentElements(element: Element): string {
  const label = getLabelText(element).toLowerCase();
  if (label) {
    if (label.includes('first name')) return 'firstname';
    if (label.includes('last name') || label.includes('surname')) return 'lastname';
    if (label.includes('email')) return 'email';
    if (label.includes('mobile') || label.includes('phone')) return 'phone';
    if (label.includes('address')) return 'address';
    if (hasAny(label, ['dob', 'date of birth', 'birthdate'])) return 'dob';
    if (label.includes('name') && !label.includes('user') && !label.includes('company')) return 'name';
  }
  let node = element.parentElement;
  for (let level = 0; node && level < 5; level++, node = node.parentElement) {
    const firstLabel = node.querySelector('label');
    let labelText = firstLabel ? firstLabel.textContent || '' : '';
    if (firstLabel && !labelText.trim()) {
      const span = firstLabel.querySelector('span');
      labelText = span ? span.textContent || '' : '';
    }
    const firstSpan = node.querySelector('span');
    const cls = (node.getAttribute('class') || '').toLowerCase();
    const text = [labelText, firstSpan ? firstSpan.textContent || '' : '', cls, node.getAttribute('role') || ''].join(' ').toLowerCase();
    if (text.includes('password') || text.includes('passwd') || cls.includes('password')) return 'password';
    if (
      hasAny(text, ['customer id', 'customerid', 'corporate id', 'domain id', 'domainid', 'group id', 'groupid', 'corporate']) ||
      hasWord(text, ['corp', 'cid', 'domain', 'group'])
    )
      return 'customerid';
    if (text.includes('email')) return 'email';
    if (text.includes('mobile') || text.includes('phone')) return 'phone';
    if (text.includes('address')) return 'address';
    if (hasAny(text, ['dob', 'date of birth', 'birthdate'])) return 'dob';
    if (text.includes('first name') || text.includes('firstname')) return 'firstname';
    if (text.includes('last name') || text.includes('lastname')) return 'lastname';
    if (text.includes('name') && !text.includes('user') && !text.includes('company')) return 'name';
  }
  return 'unknown';
}

// A field's role as the rule pass uses it.
export function roleOf(el: Element): string {
  if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') {
    let role = classifyInput(el, getLabelText(el).toLowerCase());
    if (role === 'unknown' || role === 'username') {
      const fromParents = getRoleFromParentElements(el);
      // A login word of the field's own ("Benutzername") outweighs the
      // "name" its surroundings read.
      if (fromParents !== 'unknown' && !(role === 'username' && fromParents === 'name')) role = fromParents;
    }
    return role;
  }
  if (el.tagName === 'SELECT') {
    const role = classifySelectForDOB(el);
    if (role !== 'unknown') return role;
  }
  return 'unknown';
}
