// The context text that describes a field to the assisted matching, and the
// data keys it is told about.
import { isSearchField } from './search_field';
import type { FieldRecord } from './types';

function contextFromParent(el: Element): string | null {
  const parent = el.parentElement;
  if (!parent) return null;
  const list: string[] = [];
  parent.querySelectorAll('label, span, div, p, small, .label, .hint, .helper-text').forEach((n) => {
    if (n === el || n.contains(el)) return;
    const text = (n.textContent || '').trim();
    if (text.length >= 1 && text.length <= 99) {
      const lower = text.toLowerCase();
      if (!lower.includes('search') && !lower.includes('verify code')) list.push(text);
    }
  });
  for (const name of ['data-label', 'data-field-name', 'data-placeholder']) {
    const v = parent.getAttribute(name);
    if (v) {
      if (!v.toLowerCase().includes('search')) list.unshift(v);
      break;
    }
  }
  const cls = parent.getAttribute('class') || '';
  const m = /(?:field|input|form)[_-]?(\w+)/i.exec(cls);
  if (m && !m[1].toLowerCase().includes('search')) list.push(m[1]);
  if (list.length) return list.join(' | ');
  const grand = parent.parentElement;
  if (!grand) return null;
  const fallback: string[] = [];
  grand.querySelectorAll('label, .label, .field-label').forEach((n) => {
    if (n.contains(el)) return;
    const text = (n.textContent || '').trim();
    if (text.length >= 1 && text.length <= 99 && !text.toLowerCase().includes('search')) fallback.push(text);
  });
  return fallback.length ? fallback.join(' | ') : null;
}

export function enrichInputFieldWithContext(field: FieldRecord): FieldRecord {
  const el = field.input;
  if (isSearchField(el)) return Object.assign({}, field, { outerHTMLPlaceholder: null });
  const attr = (n: string): string => (el.getAttribute(n) || '').trim();
  let context: string | null;
  const described = ['placeholder', 'name', 'id', 'aria-label', 'aria-labelledby'].some((n) => attr(n) !== '');
  if (described || el.getAttribute('type') !== 'text') {
    context = attr('placeholder') || attr('name') || attr('id') || attr('aria-label') || null;
  } else {
    context = contextFromParent(el);
  }
  if (context && context.toLowerCase().includes('search')) context = null;
  return Object.assign({}, field, { outerHTMLPlaceholder: context });
}

export function extractKeys(data: unknown): string[] {
  const keys: string[] = [];
  const visit = (obj: Record<string, unknown>): void => {
    for (const k of Object.keys(obj)) {
      const v = obj[k];
      if (v && typeof v === 'object' && !Array.isArray(v)) visit(v as Record<string, unknown>);
      else if (typeof v === 'string' && v.trim() !== '') keys.push(k.toLowerCase().trim());
    }
  };
  if (data && typeof data === 'object') visit(data as Record<string, unknown>);
  return keys;
}
