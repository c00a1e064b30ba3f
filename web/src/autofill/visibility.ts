// Whether an element is shown: its own style and size and those of its
// ancestors. Elements of same-origin frames are tested against their own
// document and window.
import { isElement, parentOf, rootOf, viewOf } from './page_tree';

export function hasSize(rect: DOMRect | null | undefined): boolean {
  return !!rect && rect.width > 0 && rect.height > 0;
}

type StyleLike = CSSStyleDeclaration & { webkitClipPath?: string; webkitTransform?: string };

export function isClipped(style: CSSStyleDeclaration | null | undefined): boolean {
  if (!style) return false;
  const s = style as StyleLike;
  const clipPath = s.clipPath || s.webkitClipPath;
  if (clipPath && clipPath !== 'none') return true;
  return !!s.clip && s.clip !== 'auto';
}

export function isZeroScale(style: CSSStyleDeclaration | null | undefined): boolean {
  if (!style) return false;
  const s = style as StyleLike;
  const t = s.transform || s.webkitTransform;
  if (!t || t === 'none') return false;
  if (/scale\(\s*0[),]/.test(t)) return true;
  const m = /^matrix\(([^)]*)\)$/.exec(t.trim());
  if (m) {
    const nums = m[1].split(',').map((x) => parseFloat(x));
    if (nums.length >= 4 && (nums[0] === 0 || nums[3] === 0)) return true;
  }
  return false;
}

function styleHides(style: CSSStyleDeclaration | null | undefined): boolean {
  if (!style) return false;
  if (style.display === 'none') return true;
  if (style.visibility === 'hidden' || style.visibility === 'collapse') return true;
  return parseFloat(style.opacity) === 0;
}

export function hasFormIndicators(el: Element): boolean {
  if (el.hasAttribute('name') || el.hasAttribute('id')) return true;
  if (el.closest && (el.closest('form') || el.closest('label'))) return true;
  if (el.id) {
    try {
      if (rootOf(el).querySelector('label[for="' + CSS.escape(el.id) + '"]')) return true;
    } catch {
      /* an odd id is no indicator */
    }
  }
  return false;
}

// Whether the element's own attributes or style hide it (not its size).
function hidesItself(a: Element, view: Window): boolean {
  if (a.hasAttribute('hidden') || a.getAttribute('aria-hidden') === 'true') return true;
  const s = view.getComputedStyle(a);
  return isClipped(s) || isZeroScale(s) || styleHides(s);
}

export type VisibilityTest = (el: unknown) => boolean;

// The visibility test for many elements of an unchanging page: what an
// ancestor chain gives is kept, so the fields of one form share their
// ancestors' styles instead of computing them again for every field. Use it
// only while nothing changes the page (one collection).
export function visibilityTester(): VisibilityTest {
  const chainShown = new Map<Element, boolean>();
  // Every ancestor from `start` up to, but not including, the document's
  // root element shows (the chain of one document: shadow hosts are followed).
  const shown = (start: Element | null, rootEl: Element | null, view: Window): boolean => {
    const path: Element[] = [];
    let result = true;
    for (let a = start; a && a !== rootEl; a = parentOf(a)) {
      const known = chainShown.get(a);
      if (known !== undefined) {
        result = known;
        break;
      }
      path.push(a);
      if (hidesItself(a, view)) {
        result = false;
        break;
      }
    }
    // Each element passed shares the answer: its chain ends in the same place.
    for (const p of path) chainShown.set(p, result);
    return result;
  };
  return (candidate: unknown): boolean => {
    if (!isElement(candidate)) return false;
    const el = candidate;
    if (el.hasAttribute('hidden') || el.getAttribute('aria-hidden') === 'true') return false;
    const view = viewOf(el);
    const rect = el.getBoundingClientRect();
    const style = view.getComputedStyle(el);
    const tag = el.tagName;
    const isFormInput = tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT';
    const indicators = isFormInput && hasFormIndicators(el);
    if (isClipped(style) || isZeroScale(style)) return false;
    if (styleHides(style)) return false;
    if (!indicators && !hasSize(rect)) return false;
    return shown(parentOf(el), el.ownerDocument.documentElement, view);
  };
}

export function isVisibleDeep(el: unknown): boolean {
  return visibilityTester()(el);
}

// Hidden by the element's own attributes or style (its size aside).
export function hiddenByOwnAttributes(el: Element): boolean {
  if (el.hasAttribute('hidden') || el.getAttribute('aria-hidden') === 'true') return true;
  const style = viewOf(el).getComputedStyle(el);
  return style.display === 'none' || style.visibility === 'hidden';
}
