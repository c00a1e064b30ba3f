// The texts that name a field: its label and its ARIA label.
import { isElement, rootOf } from './page_tree';

function renderedOrRaw(el: Element): string {
  const rendered = ((el as HTMLElement).innerText || '').trim();
  if (rendered) return rendered;
  return (el.textContent || '').trim();
}

function labelledByText(el: Element, renderedOnly: boolean): string {
  const ids = (el.getAttribute('aria-labelledby') || '').split(/\s+/).filter(Boolean);
  const doc = el.ownerDocument;
  const root = rootOf(el);
  const parts: string[] = [];
  for (const id of ids) {
    const found = ('getElementById' in root && root.getElementById(id)) || doc.getElementById(id);
    if (!found) continue;
    const text = renderedOnly ? ((found as HTMLElement).innerText || '').trim() : renderedOrRaw(found);
    if (text) parts.push(text);
  }
  return parts.join(' ');
}

export function getLabelText(input: unknown): string {
  if (!isElement(input)) return '';
  if (input.id) {
    try {
      const label = rootOf(input).querySelector('label[for="' + CSS.escape(input.id) + '"]');
      if (label) {
        const text = renderedOrRaw(label);
        if (text) return text;
      }
    } catch {
      /* ignored */
    }
  }
  const enclosing = input.closest ? input.closest('label') : null;
  if (enclosing) {
    // Rendered text without the fields' own text; the page is not touched.
    let text = enclosing.innerText || '';
    enclosing.querySelectorAll('select, textarea').forEach((n) => {
      const own = (n as HTMLElement).innerText || '';
      if (own) text = text.replace(own, '');
    });
    text = text.trim();
    if (!text) {
      const copy = enclosing.cloneNode(true) as Element;
      copy.querySelectorAll('input, textarea, select').forEach((n) => n.remove());
      text = (copy.textContent || '').trim();
    }
    if (text) return text;
  }
  const aria = (input.getAttribute('aria-label') || '').trim();
  if (aria) return aria;
  if (input.hasAttribute('aria-labelledby')) return labelledByText(input, false);
  return '';
}

export function getAriaLabelText(input: unknown): string {
  if (!isElement(input)) return '';
  const aria = (input.getAttribute('aria-label') || '').trim();
  if (aria) return aria;
  if (input.hasAttribute('aria-labelledby')) return labelledByText(input, true);
  return '';
}
