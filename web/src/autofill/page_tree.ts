// The page's structure as the engine walks it: elements, the windows they
// belong to, open shadow roots and same-origin frames.

export function viewOf(el: Node | null | undefined): Window & typeof globalThis {
  const view = el && el.ownerDocument && el.ownerDocument.defaultView;
  return (view || window) as Window & typeof globalThis;
}

export function isElement(node: unknown): node is Element {
  return !!node && (node as Node).nodeType === 1;
}

export function tagOf(el: Element): string {
  return el.tagName;
}

export function isTextEntry(el: Element): el is HTMLInputElement | HTMLTextAreaElement {
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA';
}

export function isSelect(el: Element): el is HTMLSelectElement {
  return el.tagName === 'SELECT';
}

export function attr(el: Element, name: string): string {
  return el.getAttribute(name) || '';
}

export function lowerAttr(el: Element, name: string): string {
  return attr(el, name).toLowerCase();
}

// Inside a div of our own (its id holds "vormilex" in any case).
export function inOwnElement(el: Element): boolean {
  for (let n: Node | null = el; n; n = n.parentNode || (n as ShadowRoot).host || null) {
    if (n.nodeType === 1) {
      const e = n as Element;
      if (e.tagName === 'DIV' && typeof e.id === 'string' && e.id.toLowerCase().includes('vormilex')) return true;
    }
  }
  return false;
}

export function parentOf(a: Element): Element | null {
  return a.parentElement || ((a.parentNode as ShadowRoot | null)?.host ?? null);
}

export function rootOf(el: Element): Document | ShadowRoot {
  const root = el.getRootNode ? el.getRootNode() : el.ownerDocument;
  return root as Document | ShadowRoot;
}

export function walkTree(root: Document | ShadowRoot | Element): Node[] {
  const out: Node[] = [];
  const doc = root.ownerDocument || (root as Document);
  const walker = doc.createTreeWalker(root, NodeFilter.SHOW_ELEMENT);
  let node: Node | null = walker.currentNode;
  while (node) {
    out.push(node);
    const shadow = (node as Element).shadowRoot;
    if (shadow && node !== root) {
      for (const inner of walkTree(shadow)) out.push(inner);
    }
    node = walker.nextNode();
  }
  return out;
}

export function shadowRoots(doc: Document): ShadowRoot[] {
  const out: ShadowRoot[] = [];
  for (const n of walkTree(doc)) {
    const shadow = n.nodeType === 1 ? (n as Element).shadowRoot : null;
    if (shadow) out.push(shadow);
  }
  return out;
}

// Same-origin frame documents, depth first; cross-origin ones are left out quietly.
export function frameDocuments(win: Window, skipFloat: boolean): Document[] {
  const docs: Document[] = [];
  let frames: Window;
  try {
    frames = win.frames;
  } catch {
    return docs;
  }
  for (let i = 0; i < frames.length; i++) {
    let doc: Document | null = null;
    try {
      doc = frames[i].document;
      if (!doc || !doc.documentElement) doc = null;
    } catch {
      doc = null;
    }
    if (!doc) continue;
    if (skipFloat && doc.querySelector('div[id*="vormilex_floatdiv"]')) continue;
    docs.push(doc);
    for (const inner of frameDocuments(frames[i], skipFloat)) docs.push(inner);
  }
  return docs;
}

export function formOf(el: Element | null): Element | null {
  if (!el) return null;
  const own = (el as HTMLInputElement).form;
  return own || (el.closest ? el.closest('form') : null) || null;
}
