// What a data key is and which field names and roles fit it. Pure.

const EMAIL_FORMAT = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function hasAny(text: string, words: readonly string[]): boolean {
  return words.some((w) => text.includes(w));
}

export function hasWord(text: string, words: readonly string[]): boolean {
  return words.some((w) => new RegExp('\\b' + w + '\\b').test(text));
}

export function isEmailFormat(value: unknown): boolean {
  return typeof value === 'string' && EMAIL_FORMAT.test(value);
}

export function canonicalKey(key: unknown): string {
  return String(key).toLowerCase().replace(/[_\-\s]/g, '');
}

// Keys that carry the credential's password.
export function isPasswordKey(key: unknown): boolean {
  const c = String(key || '').toLowerCase().replace(/[_\-\s]/g, '');
  return c.includes('password') || c.includes('passwd') || c === 'pass' || c === 'pwd';
}

// Keys that name the login identity, which belongs in the password's own form.
export function isIdentityKey(key: unknown): boolean {
  const c = String(key).toLowerCase().replace(/[_\-\s]/g, '');
  return c.includes('user') || c.includes('email') || c.includes('login') || c === 'mail' || c === 'mobileno' || c === 'mobile' || c === 'phone';
}

export function isSpecificNamePartFieldName(name: string): boolean {
  if (['surname', 'firstname', 'lastname', 'fname', 'lname'].includes(name)) return true;
  if (hasAny(name, ['first_name', 'last_name', 'first-name', 'last-name'])) return true;
  if ((name.includes('first') || name.includes('given')) && name.includes('name')) return true;
  return (name.includes('last') || name.includes('sur') || name.includes('family')) && name.includes('name');
}

export function dataKeyMatchesFieldName(fieldName: string, key: string): boolean {
  if (!fieldName.includes(key) && !key.includes(fieldName)) return false;
  if (['name', 'fullname', 'full_name', 'full-name'].includes(key) && isSpecificNamePartFieldName(fieldName)) return false;
  return true;
}

export function detectUsernameFormat(value: unknown): 'email' | 'phone' | 'username' {
  if (value === null || value === undefined || value === '') return 'username';
  const text = String(value).trim();
  if (isEmailFormat(text)) return 'email';
  if (/^\+?[\d\s\-().]{7,15}$/.test(text) && text.replace(/[\s\-+().]/g, '').length >= 7) return 'phone';
  return 'username';
}

export function isCustomerIdKey(kl: string): boolean {
  return (
    hasAny(kl, ['customerid', 'corpid', 'corporate', 'domainid', 'domain_id', 'domain-id', 'groupid', 'group_id', 'group-id']) ||
    ['corp', 'cid', 'domain', 'group'].includes(kl) ||
    /\bcid\b/.test(kl)
  );
}

// Whether a role fits a key well enough for a score below 90.
export function roleFitsKey(kl: string, rl: string): boolean {
  if (kl === 'username') return ['username', 'email', 'phone'].includes(rl);
  if (kl.includes('username')) return rl === 'username';
  if (kl.includes('email')) return rl === 'email';
  if (kl.includes('phone') || kl === 'mobileno') return rl === 'phone';
  if (kl.includes('firstname')) return rl === 'firstname';
  if (kl.includes('lastname')) return rl === 'lastname';
  if (kl.includes('jobtitle') || kl.includes('job_title')) return rl === 'jobtitle';
  if (kl.includes('address') || kl === 'line1') return rl === 'address';
  if (kl.includes('password')) return rl === 'password';
  if (hasAny(kl, ['customerid', 'corpid', 'corporate', 'domainid', 'domain', 'groupid', 'group']) || kl === 'corp' || kl === 'cid') return rl === 'customerid';
  if (kl.includes('company')) return rl === 'company';
  if (['zipcode', 'city', 'state', 'country'].includes(kl)) return rl === kl;
  return false;
}

export function parseFullName(name: unknown): { firstName: string; lastName: string } {
  if (typeof name !== 'string' || name.trim() === '') return { firstName: '', lastName: '' };
  const words = name.trim().split(/\s+/);
  if (words.length === 1) return { firstName: words[0], lastName: '' };
  return { firstName: words[0], lastName: words.slice(1).join(' ') };
}
