// The score of a data key against a field of a given role, by fixed weights.
// scoreMatch is pure; calculateMatchScore reads the field's attributes.
import { CONTENT_WORDS } from './field_roles';
import { detectUsernameFormat, hasAny, isCustomerIdKey, isEmailFormat } from './key_matching';
import type { FieldRecord } from './types';

export interface ScoredField {
  label: string;
  placeholder: string;
  name: string;
  id: string;
  type: string;
}

export function scoreMatch(key: string, role: string, f: ScoredField, value: unknown): number {
  const kl = String(key).toLowerCase();
  const rl = String(role).toLowerCase();
  const { label, placeholder, name, id, type } = f;
  const text = value === null || value === undefined ? '' : String(value);
  let score = 0;
  if (kl === rl) score += 100;
  if (kl.includes('email') && (rl === 'email' || type === 'email')) {
    score += 90;
    if (!isEmailFormat(text)) score -= 50;
  }
  if ((hasAny(kl, ['phone', 'mobile', 'tel']) || kl === 'mobileno') && (rl === 'phone' || type === 'tel')) score += 90;
  if (kl.includes('firstname') && rl === 'firstname') score += 90;
  if (kl.includes('lastname') && rl === 'lastname') score += 90;
  if (hasAny(kl, ['jobtitle', 'job_title', 'job-title']) && (rl === 'jobtitle' || label.includes('job title') || label.includes('jobtitle'))) score += 90;
  if (['companyname', 'company_name', 'company-name'].includes(kl) && (rl === 'company' || label.includes('company') || placeholder.includes('company'))) {
    score += 90;
    if (text.includes('@')) score -= 100;
  }
  if (kl === 'username') {
    const format = detectUsernameFormat(text);
    if (rl === 'email' || type === 'email') score += format === 'email' ? 90 : 80;
    else if (rl === 'phone' || type === 'tel') score += format === 'phone' ? 90 : 80;
    else if (rl === 'username') score += 85;
  } else if (kl.includes('username') && rl === 'username') {
    score += 85;
  }
  if (isCustomerIdKey(kl) && (rl === 'customerid' || [label, name, id].some((t) => hasAny(t, ['customer', 'corp', 'domain', 'group'])))) score += 90;
  if (kl.includes('address') && rl === 'address') score += 85;
  if (kl.includes('dob') && rl.includes('dob')) score += 85;
  if (kl === 'zipcode' && (rl === 'zipcode' || hasAny(name, ['zip', 'postal']) || hasAny(id, ['zip', 'postal']))) score += 85;
  if (kl.includes('user') && rl === 'username') score += 70;
  if (kl.includes('name') && !kl.includes('first') && !kl.includes('last') && rl === 'fullname') score += 60;
  if (['name', 'fullname', 'full_name', 'full-name'].includes(kl) && (rl === 'firstname' || rl === 'lastname')) return 0;
  if (name === kl || id === kl) score += 80;
  if (label === kl || placeholder === kl) score += 75;
  if (label.includes(kl) || placeholder.includes(kl)) score += 40;
  if (name.includes(kl) || id.includes(kl)) score += 35;
  if ((kl === 'username' || kl.includes('user')) && CONTENT_WORDS.test([id, name, label, placeholder].join(' '))) return 0;
  if (kl === 'email' && (rl === 'username' || hasAny(label, ['user', 'login']) || hasAny(placeholder, ['user', 'login']))) return 0;
  if (kl === 'password' && rl !== 'password' && type !== 'password') return 0;
  if (
    (kl === 'phone' || kl === 'mobileno') && rl !== 'phone' && type !== 'tel' &&
    !hasAny(label, ['phone', 'mobile', 'tel']) && !hasAny(placeholder, ['phone', 'mobile', 'tel'])
  )
    return 0;
  if (kl === 'email' && (label.includes('company') || placeholder.includes('company'))) score -= 100;
  if (kl === 'name' && (type === 'email' || type === 'tel' || rl === 'email' || rl === 'phone')) score -= 50;
  return score;
}

export function scoredFieldOf(field: FieldRecord): ScoredField {
  const el = field.input;
  return {
    label: (field.outerHTMLLabel || '').toLowerCase(),
    placeholder: (field.outerHTMLPlaceholder || '').toLowerCase(),
    name: (el.getAttribute('name') || '').toLowerCase(),
    id: (el.getAttribute('id') || '').toLowerCase(),
    type: (el.getAttribute('type') || '').toLowerCase(),
  };
}

export function calculateMatchScore(key: string, role: string, field: FieldRecord, value: unknown): number {
  return scoreMatch(key, role, scoredFieldOf(field), value);
}
