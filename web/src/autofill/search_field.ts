// Search, query and one-time-code boxes, which never receive a credential.
import { getLabelText } from './labels';
import { isElement } from './page_tree';

const SEARCH_NAME_PATTERNS = [/\bsearch\b/, /\bquery\b/, /^q$/, /^search$/, /searchbox/, /search-input/, /search-field/];

const FORM_FIELD_WORDS =
  /email|phone|name|firstname|lastname|address|city|state|country|zip|postal|dob|birth|username|password|account|company|organization|institution|business/;

export function isSearchField(input: unknown): boolean {
  if (!isElement(input)) return false;
  const type = (input.getAttribute('type') || '').toLowerCase();
  if (type === 'search') return true;
  const placeholder = (input.getAttribute('placeholder') || '').toLowerCase().trim();
  if (
    placeholder === 'search' ||
    placeholder.startsWith('search') ||
    placeholder.includes('search...') ||
    placeholder.includes('verify code') ||
    placeholder.includes('otp') ||
    placeholder.includes('enter code')
  )
    return true;
  const name = (input.getAttribute('name') || '').toLowerCase();
  const id = (input.getAttribute('id') || '').toLowerCase();
  if (SEARCH_NAME_PATTERNS.some((p) => p.test(name) || p.test(id))) return true;
  const label = getLabelText(input).toLowerCase();
  const formWords = FORM_FIELD_WORDS.test([name, id, placeholder, label].join(' '));
  if (!formWords) {
    const cls = (input.getAttribute('class') || '').toLowerCase();
    if (/\bsearch\b/.test(cls) || ['searchbox', 'search-input', 'search-field', 'searchcontainer'].some((w) => cls.includes(w))) return true;
  }
  const aria = (input.getAttribute('aria-label') || '').toLowerCase();
  if (aria.includes('search') || aria.includes('query') || label.includes('search') || label.includes('query')) return true;
  if (!formWords) {
    let p = input.parentElement;
    for (let level = 0; p && level < 3; level++, p = p.parentElement) {
      const role = (p.getAttribute('role') || '').toLowerCase();
      if (role === 'search' || role === 'searchbox') return true;
      const cls = (p.getAttribute('class') || '').toLowerCase();
      const pid = (p.getAttribute('id') || '').toLowerCase();
      if (/\bsearch\b/.test(cls) || /\bsearch\b/.test(pid)) return true;
      if (cls.includes('searchcontainer') || pid.includes('searchcontainer')) return true;
    }
  }
  return false;
}
