// Autofill engine, section 1: field discovery. Reads the page, changes nothing.
// Elements of same-origin frames are tested against their own document and
// window (their styles, labels and ids live there).

const VX_CANDIDATE_SELECTORS = [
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

const VX_EXCLUDED_INPUT_TYPES = ['button', 'submit', 'reset', 'checkbox', 'radio', 'file', 'image', 'hidden', 'range', 'color'];

const VX_SEARCH_NAME_PATTERNS = [/\bsearch\b/, /\bquery\b/, /^q$/, /^search$/, /searchbox/, /search-input/, /search-field/];

const VX_FORM_FIELD_WORDS =
  /email|phone|name|firstname|lastname|address|city|state|country|zip|postal|dob|birth|username|password|account|company|organization|institution|business/;

const VX_EMAIL_FORMAT = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function vxViewOf(el) {
  return (el && el.ownerDocument && el.ownerDocument.defaultView) || window;
}

function vxIsElement(node) {
  return !!node && node.nodeType === 1;
}

function vxInOwnElement(el) {
  for (let n = el; n; n = n.parentNode || n.host) {
    if (n.nodeType === 1 && n.tagName === 'DIV' && typeof n.id === 'string' && n.id.toLowerCase().includes('vormilex')) return true;
  }
  return false;
}

function vxHasSize(rect) {
  return !!rect && rect.width > 0 && rect.height > 0;
}

function vxIsClipped(style) {
  if (!style) return false;
  const clipPath = style.clipPath || style.webkitClipPath;
  if (clipPath && clipPath !== 'none') return true;
  return !!style.clip && style.clip !== 'auto';
}

function vxIsZeroScale(style) {
  if (!style) return false;
  const t = style.transform || style.webkitTransform;
  if (!t || t === 'none') return false;
  if (/scale\(\s*0[),]/.test(t)) return true;
  const m = /^matrix\(([^)]*)\)$/.exec(t.trim());
  if (m) {
    const nums = m[1].split(',').map((s) => parseFloat(s));
    if (nums.length >= 4 && (nums[0] === 0 || nums[3] === 0)) return true;
  }
  return false;
}

function vxStyleHides(style) {
  if (!style) return false;
  if (style.display === 'none') return true;
  if (style.visibility === 'hidden' || style.visibility === 'collapse') return true;
  return parseFloat(style.opacity) === 0;
}

function vxHasFormIndicators(el) {
  if (el.hasAttribute('name') || el.hasAttribute('id')) return true;
  if (el.closest && (el.closest('form') || el.closest('label'))) return true;
  if (el.id) {
    try {
      const root = el.getRootNode ? el.getRootNode() : el.ownerDocument;
      if (root.querySelector && root.querySelector('label[for="' + CSS.escape(el.id) + '"]')) return true;
    } catch (e) {
      /* an odd id is no indicator */
    }
  }
  return false;
}

function vxIsVisibleDeep(el) {
  return vxVisibilityTester()(el);
}

// Whether the element's own attributes or style hide it (not its size).
function vxHidesItself(a, view) {
  if (a.hasAttribute('hidden') || a.getAttribute('aria-hidden') === 'true') return true;
  const s = view.getComputedStyle(a);
  return vxIsClipped(s) || vxIsZeroScale(s) || vxStyleHides(s);
}

function vxParentOf(a) {
  return a.parentElement || (a.parentNode && a.parentNode.host) || null;
}

// vxIsVisibleDeep for many elements of an unchanging page: what an ancestor
// chain gives is kept, so the fields of one form share their ancestors'
// styles instead of computing them again for every field. Use it only while
// nothing changes the page (one collection).
function vxVisibilityTester() {
  const chainShown = new Map();
  // Every ancestor from `a` up to, but not including, the document's root
  // element shows (the chain of one document: shadow hosts are followed).
  const shown = (a, rootEl, view) => {
    const path = [];
    let result = true;
    for (; a && a !== rootEl; a = vxParentOf(a)) {
      if (chainShown.has(a)) {
        result = chainShown.get(a);
        break;
      }
      path.push(a);
      if (vxHidesItself(a, view)) {
        result = false;
        break;
      }
    }
    // Each element passed shares the answer: its chain ends in the same place.
    for (const p of path) chainShown.set(p, result);
    return result;
  };
  return (el) => {
    if (!vxIsElement(el)) return false;
    if (el.hasAttribute('hidden') || el.getAttribute('aria-hidden') === 'true') return false;
    const view = vxViewOf(el);
    const rect = el.getBoundingClientRect();
    const style = view.getComputedStyle(el);
    const tag = el.tagName;
    const isFormInput = tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT';
    const indicators = isFormInput && vxHasFormIndicators(el);
    if (vxIsClipped(style) || vxIsZeroScale(style)) return false;
    if (vxStyleHides(style)) return false;
    if (!indicators && !vxHasSize(rect)) return false;
    return shown(vxParentOf(el), el.ownerDocument.documentElement, view);
  };
}

function vxRenderedOrRaw(el) {
  const rendered = (el.innerText || '').trim();
  if (rendered) return rendered;
  return (el.textContent || '').trim();
}

function vxLabelledByText(el, renderedOnly) {
  const ids = (el.getAttribute('aria-labelledby') || '').split(/\s+/).filter(Boolean);
  const doc = el.ownerDocument;
  const root = el.getRootNode ? el.getRootNode() : doc;
  const parts = [];
  for (const id of ids) {
    const found = (root.getElementById && root.getElementById(id)) || doc.getElementById(id);
    if (!found) continue;
    const text = renderedOnly ? (found.innerText || '').trim() : vxRenderedOrRaw(found);
    if (text) parts.push(text);
  }
  return parts.join(' ');
}

function vxGetLabelText(input) {
  if (!vxIsElement(input)) return '';
  if (input.id) {
    try {
      const root = input.getRootNode ? input.getRootNode() : input.ownerDocument;
      const label = root.querySelector('label[for="' + CSS.escape(input.id) + '"]');
      if (label) {
        const text = vxRenderedOrRaw(label);
        if (text) return text;
      }
    } catch (e) {
      /* ignored */
    }
  }
  const enclosing = input.closest ? input.closest('label') : null;
  if (enclosing) {
    // Rendered text without the fields' own text; the page is not touched.
    let text = enclosing.innerText || '';
    enclosing.querySelectorAll('select, textarea').forEach((n) => {
      const own = n.innerText || '';
      if (own) text = text.replace(own, '');
    });
    text = text.trim();
    if (!text) {
      const copy = enclosing.cloneNode(true);
      copy.querySelectorAll('input, textarea, select').forEach((n) => n.remove());
      text = (copy.textContent || '').trim();
    }
    if (text) return text;
  }
  const aria = (input.getAttribute('aria-label') || '').trim();
  if (aria) return aria;
  if (input.hasAttribute('aria-labelledby')) return vxLabelledByText(input, false);
  return '';
}

function vxGetAriaLabelText(input) {
  if (!vxIsElement(input)) return '';
  const aria = (input.getAttribute('aria-label') || '').trim();
  if (aria) return aria;
  if (input.hasAttribute('aria-labelledby')) return vxLabelledByText(input, true);
  return '';
}

function vxIsSearchField(input) {
  if (!vxIsElement(input)) return false;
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
  if (VX_SEARCH_NAME_PATTERNS.some((p) => p.test(name) || p.test(id))) return true;
  const label = vxGetLabelText(input).toLowerCase();
  const formWords = VX_FORM_FIELD_WORDS.test([name, id, placeholder, label].join(' '));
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

function vxIsEmailFormat(value) {
  return typeof value === 'string' && VX_EMAIL_FORMAT.test(value);
}

function vxWalkTree(root) {
  const out = [];
  const doc = root.ownerDocument || root;
  const walker = doc.createTreeWalker(root, NodeFilter.SHOW_ELEMENT);
  let node = walker.currentNode;
  while (node) {
    out.push(node);
    if (node.shadowRoot && node !== root) {
      for (const inner of vxWalkTree(node.shadowRoot)) out.push(inner);
    }
    node = walker.nextNode();
  }
  return out;
}

function vxShadowRoots(doc) {
  return vxWalkTree(doc)
    .filter((n) => n.nodeType === 1 && n.shadowRoot)
    .map((n) => n.shadowRoot);
}

// Same-origin frame documents, depth first; cross-origin ones are left out quietly.
function vxFrameDocuments(win, skipFloat) {
  const docs = [];
  let frames;
  try {
    frames = win.frames;
  } catch (e) {
    return docs;
  }
  for (let i = 0; i < frames.length; i++) {
    let doc = null;
    try {
      doc = frames[i].document;
      if (!doc || !doc.documentElement) doc = null;
    } catch (e) {
      doc = null;
    }
    if (!doc) continue;
    if (skipFloat && doc.querySelector('div[id*="vormilex_floatdiv"]')) continue;
    docs.push(doc);
    for (const inner of vxFrameDocuments(frames[i], skipFloat)) docs.push(inner);
  }
  return docs;
}

function vxCollectCandidates() {
  const seen = new Set();
  const add = (el) => {
    if (seen.has(el) || vxInOwnElement(el)) return;
    if (el.tagName === 'TEXTAREA') {
      seen.add(el);
      return;
    }
    if (el.tagName !== 'INPUT') return;
    const type = (el.getAttribute('type') || '').toLowerCase();
    if (!VX_EXCLUDED_INPUT_TYPES.includes(type)) seen.add(el);
  };
  const feed = (root) => {
    root.querySelectorAll(VX_CANDIDATE_SELECTORS).forEach(add);
    root.querySelectorAll('input').forEach(add);
  };
  feed(document);
  for (const sr of vxShadowRoots(document)) feed(sr);
  for (const doc of vxFrameDocuments(window, true)) feed(doc);
  return Array.from(seen);
}

function vxDropdownRecord(el) {
  const label = vxGetLabelText(el);
  const aria = vxGetAriaLabelText(el);
  return {
    outerHTMLInput: el.outerHTML || null,
    outerHTMLLabel: label || null,
    outerHTMLAria: aria || null,
    outerHTMLPlaceholder: null,
    input: el,
  };
}

function vxCollectAllDropdownElements() {
  const out = [];
  const visible = vxVisibilityTester();
  const consider = (el) => {
    if (!vxInOwnElement(el) && visible(el)) out.push(vxDropdownRecord(el));
  };
  try {
    document.querySelectorAll('select').forEach(consider);
    const roots = vxShadowRoots(document);
    for (const sr of roots) sr.querySelectorAll('select').forEach(consider);
    for (const doc of vxFrameDocuments(window, true)) doc.querySelectorAll('select').forEach(consider);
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

function vxContextFromParent(el) {
  const parent = el.parentElement;
  if (!parent) return null;
  const list = [];
  parent.querySelectorAll('label, span, div, p, small, .label, .hint, .helper-text').forEach((n) => {
    if (n === el || n.contains(el)) return;
    const text = (n.textContent || '').trim();
    if (text.length >= 1 && text.length <= 99) {
      const lower = text.toLowerCase();
      if (!lower.includes('search') && !lower.includes('verify code')) list.push(text);
    }
  });
  for (const attr of ['data-label', 'data-field-name', 'data-placeholder']) {
    const v = parent.getAttribute(attr);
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
  const fallback = [];
  grand.querySelectorAll('label, .label, .field-label').forEach((n) => {
    if (n.contains(el)) return;
    const text = (n.textContent || '').trim();
    if (text.length >= 1 && text.length <= 99 && !text.toLowerCase().includes('search')) fallback.push(text);
  });
  return fallback.length ? fallback.join(' | ') : null;
}

function vxEnrichInputFieldWithContext(field) {
  const el = field.input;
  if (vxIsSearchField(el)) return Object.assign({}, field, { outerHTMLPlaceholder: null });
  const attr = (n) => (el.getAttribute(n) || '').trim();
  let context;
  const described = ['placeholder', 'name', 'id', 'aria-label', 'aria-labelledby'].some((n) => attr(n) !== '');
  if (described || el.getAttribute('type') !== 'text') {
    context = attr('placeholder') || attr('name') || attr('id') || attr('aria-label') || null;
  } else {
    context = vxContextFromParent(el);
  }
  if (context && context.toLowerCase().includes('search')) context = null;
  return Object.assign({}, field, { outerHTMLPlaceholder: context });
}

function vxExtractKeys(data) {
  const keys = [];
  const visit = (obj) => {
    for (const k of Object.keys(obj)) {
      const v = obj[k];
      if (v && typeof v === 'object' && !Array.isArray(v)) visit(v);
      else if (typeof v === 'string' && v.trim() !== '') keys.push(k.toLowerCase().trim());
    }
  };
  if (data && typeof data === 'object') visit(data);
  return keys;
}

// A field record for an input or textarea (its placeholder from its attribute).
function vxFieldRecord(el) {
  const label = vxGetLabelText(el);
  const aria = vxGetAriaLabelText(el);
  return {
    outerHTMLInput: el.outerHTML || null,
    outerHTMLLabel: label || null,
    outerHTMLAria: aria || null,
    outerHTMLPlaceholder: el.getAttribute('placeholder'),
    input: el,
  };
}
