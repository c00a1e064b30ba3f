// The collectors of candidate fields: inputs and textareas, and drop-downs,
// in the top document, open shadow roots and same-origin frames.
import { getAriaLabelText, getLabelText } from './labels';
import { frameDocuments, inOwnElement, shadowRoots } from './page_tree';
import type { FieldRecord } from './types';
import { visibilityTester } from './visibility';

const CANDIDATE_SELECTORS = [
  'input:not([type])',
  'input[type="text" i]',
  'input[type="search" i]',
  'input[type="date" i]',
  'input[type="datetime-local" i]',
  'input[type="month" i]',
  'input[type="time" i]',
  'input[type="week" i]',
  'input[type="email" i]',
  'input[type="password" i]',
  'input[type="tel" i]',
  'input[type="url" i]',
  'input[type="number" i]',
  'textarea',
].join(', ');

const EXCLUDED_INPUT_TYPES: readonly string[] = ['button', 'submit', 'reset', 'checkbox', 'radio', 'file', 'image', 'hidden', 'range', 'color'];

export function collectCandidates(): Element[] {
  const seen = new Set<Element>();
  const add = (el: Element): void => {
    if (seen.has(el) || inOwnElement(el)) return;
    if (el.tagName === 'TEXTAREA') {
      seen.add(el);
      return;
    }
    if (el.tagName !== 'INPUT') return;
    const type = (el.getAttribute('type') || '').toLowerCase();
    if (!EXCLUDED_INPUT_TYPES.includes(type)) seen.add(el);
  };
  const feed = (root: Document | ShadowRoot): void => {
    root.querySelectorAll(CANDIDATE_SELECTORS).forEach(add);
    root.querySelectorAll('input').forEach(add);
  };
  feed(document);
  for (const sr of shadowRoots(document)) feed(sr);
  for (const doc of frameDocuments(window, true)) feed(doc);
  return Array.from(seen);
}

function dropdownRecord(el: Element): FieldRecord {
  const label = getLabelText(el);
  const aria = getAriaLabelText(el);
  return {
    outerHTMLInput: el.outerHTML || null,
    outerHTMLLabel: label || null,
    outerHTMLAria: aria || null,
    outerHTMLPlaceholder: null,
    input: el,
  };
}

export function collectAllDropdownElements(): FieldRecord[] {
  const out: FieldRecord[] = [];
  const visible = visibilityTester();
  const consider = (el: Element): void => {
    if (!inOwnElement(el) && visible(el)) out.push(dropdownRecord(el));
  };
  try {
    document.querySelectorAll('select').forEach(consider);
    const roots = shadowRoots(document);
    for (const sr of roots) sr.querySelectorAll('select').forEach(consider);
    for (const doc of frameDocuments(window, true)) doc.querySelectorAll('select').forEach(consider);
    const selectors = ['[role="combobox"]', '[role="listbox"]', 'div[aria-controls]', 'div[aria-haspopup="listbox"]'];
    selectors.forEach((sel, i) => {
      const isDivSelector = i >= 2;
      document.querySelectorAll(sel).forEach((el) => {
        if (!(el instanceof HTMLElement)) return;
        if (isDivSelector) {
          const role = el.getAttribute('role');
          if (role === 'combobox' || role === 'listbox') return;
        }
        consider(el);
      });
      for (const sr of roots) {
        sr.querySelectorAll(sel).forEach((el) => {
          if (el instanceof HTMLElement) consider(el);
        });
      }
    });
  } catch (e) {
    console.error('[VX Autofill] collectAllDropdownElements error:', e);
  }
  return out;
}

// A field record for an input or textarea (its placeholder from its attribute).
export function fieldRecord(el: Element): FieldRecord {
  const label = getLabelText(el);
  const aria = getAriaLabelText(el);
  return {
    outerHTMLInput: el.outerHTML || null,
    outerHTMLLabel: label || null,
    outerHTMLAria: aria || null,
    outerHTMLPlaceholder: el.getAttribute('placeholder'),
    input: el,
  };
}
