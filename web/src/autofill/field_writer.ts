// Writing a value into a field so that the page's own scripts accept it:
// the prototype's setter, the events of typing, and re-checks.
import { viewOf } from './page_tree';
import { hostAllowed, type EngineSession } from './session';
import { isPasswordKey } from './key_matching';
import type { FieldRecord } from './types';

const FILL_MARK = '3px solid orange';

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

export function selectOption(select: HTMLSelectElement, value: unknown): boolean {
  try {
    if (value === null || value === undefined || value === '') return false;
    const wanted = String(value).toLowerCase().trim();
    const word = new RegExp('\\b' + escapeRegExp(wanted) + '\\b', 'i');
    const options = Array.from(select.options || []);
    for (let i = 0; i < options.length; i++) {
      const o = options[i];
      const v = (o.value || '').toLowerCase().trim();
      const t = (o.text || '').toLowerCase().trim();
      if (v === wanted || t === wanted || word.test(o.text || '')) {
        select.selectedIndex = i;
        select.dispatchEvent(new Event('change', { bubbles: true }));
        select.dispatchEvent(new Event('input', { bubbles: true }));
        return true;
      }
    }
    return false;
  } catch (e) {
    console.error('[VX Autofill] selectOption error:', e);
    return false;
  }
}

export function dispatchInputEvents(element: Element, value: string): void {
  const view = viewOf(element);
  let ev: Event | null = null;
  try {
    ev = new view.InputEvent('input', { bubbles: true, cancelable: true, inputType: 'insertText', data: value });
  } catch {
    ev = null;
  }
  element.dispatchEvent(ev || new view.Event('input', { bubbles: true }));
  element.dispatchEvent(new view.Event('change', { bubbles: true }));
}

function valueDescriptor(el: Element): PropertyDescriptor | undefined {
  const view = viewOf(el);
  const proto = el.tagName === 'TEXTAREA' ? view.HTMLTextAreaElement.prototype : view.HTMLInputElement.prototype;
  return Object.getOwnPropertyDescriptor(proto, 'value');
}

// The value setter of the element's own class, so a setter that the page put
// on the element itself is passed by.
export function writeValue(el: Element, value: string): void {
  const desc = valueDescriptor(el);
  if (desc && desc.set) desc.set.call(el, value);
  else (el as HTMLInputElement).value = value;
}

export function readValue(el: Element): string {
  const desc = valueDescriptor(el);
  return desc && desc.get ? (desc.get.call(el) as string) : (el as HTMLInputElement).value;
}

export function isPasswordInput(el: Element | null | undefined): boolean {
  return !!el && el.tagName === 'INPUT' && String((el as HTMLInputElement).type || '').toLowerCase() === 'password';
}

export function fillField(session: EngineSession, field: Pick<FieldRecord, 'input'> | null | undefined, value: unknown, key: string): boolean {
  try {
    const el = field && field.input;
    if (!el || !hostAllowed(session)) return false;
    const text = value === null || value === undefined ? '' : String(value);
    if (isPasswordKey(key) && !isPasswordInput(el)) {
      // A password in any other field would show in the clear.
      console.warn('[VX Autofill] password not written to a field that is not a password field, key ' + key);
      return false;
    }
    if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') {
      const entry = el as HTMLInputElement | HTMLTextAreaElement;
      const current = readValue(entry);
      if (current && current.trim() !== '' && !isPasswordInput(entry) && !String(key).toLowerCase().includes('password')) return false;
      const onfocus = entry.getAttribute('onfocus');
      const removedOnfocus = onfocus !== null && onfocus.includes('return false');
      if (removedOnfocus) entry.removeAttribute('onfocus');
      const view = viewOf(entry);
      entry.dispatchEvent(new view.FocusEvent('focus', { bubbles: true }));
      entry.focus();
      writeValue(entry, text);
      entry.dispatchEvent(new view.MouseEvent('click', { bubbles: true, cancelable: true }));
      dispatchInputEvents(entry, text);
      entry.dispatchEvent(new view.FocusEvent('blur', { bubbles: true }));
      entry.blur();
      const recheck = (): void => {
        if (!hostAllowed(session)) return;
        if (readValue(entry) !== text) {
          writeValue(entry, text);
          dispatchInputEvents(entry, text);
        }
      };
      setTimeout(() => {
        if (removedOnfocus && onfocus !== null) entry.setAttribute('onfocus', onfocus);
        recheck();
      }, 100);
      setTimeout(recheck, 300);
      setTimeout(recheck, 600);
      const now = readValue(entry);
      const ok = now === text || (now !== '' && text !== '');
      if (ok) entry.style.outline = FILL_MARK;
      return ok;
    }
    if (el.tagName === 'SELECT') {
      const ok = selectOption(el as HTMLSelectElement, text);
      if (ok) (el as HTMLSelectElement).style.outline = FILL_MARK;
      return ok;
    }
    return false;
  } catch (e) {
    console.error('[VX Autofill] fillField error for key ' + key + ':', e);
    return false;
  }
}
