// One run of the engine: the rule pass and its retry, the assisted pass,
// the timed retries and the page watcher that reacts to new fields and
// modal dialogs.
import { assistedPass } from './assisted_pass';
import { collectAllDropdownElements, collectCandidates, fieldRecord } from './candidates';
import { discoverAndFillFieldsManually } from './manual_pass';
import { viewOf } from './page_tree';
import { updateAutofillState } from './saved_state';
import { isSearchField } from './search_field';
import type { EngineSession } from './session';
import type { FieldRecord, FillData } from './types';
import { hiddenByOwnAttributes, isVisibleDeep, visibilityTester } from './visibility';

const MODAL_SELECTOR = '[role="dialog"], [role="alertdialog"], .modal, dialog, [class*="modal"], [class*="dialog"]';

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

interface RunFields {
  inputs: Element[];
  dropdowns: FieldRecord[];
}

function collectRunFields(): RunFields {
  const visible = visibilityTester();
  const inputs = collectCandidates().filter((el) => {
    if (visible(el)) return true;
    const indicators = el.hasAttribute('name') || el.hasAttribute('id') || !!el.closest('form') || !!el.closest('label');
    return indicators && !hiddenByOwnAttributes(el);
  });
  const dropdowns = collectAllDropdownElements();
  return { inputs, dropdowns };
}

function resetModeFromModals(): Element | null {
  for (const modal of Array.from(document.querySelectorAll(MODAL_SELECTOR))) {
    if (modal.getAttribute('aria-hidden') === 'true') continue;
    if (viewOf(modal).getComputedStyle(modal).display === 'none') continue;
    if (!isVisibleDeep(modal)) continue;
    const visible = Array.from(modal.querySelectorAll('input, textarea, select')).filter(isVisibleDeep);
    const blank = visible.filter((el) => {
      const type = (el.getAttribute('type') || '').toLowerCase();
      if (type === 'password' || type === 'search' || isSearchField(el)) return false;
      return String((el as HTMLInputElement).value || '').trim() === '';
    });
    if (visible.length > 0 && blank.length > 0) return modal;
  }
  return null;
}

export function addsField(node: Node): boolean {
  if (node.nodeType !== 1) return false;
  const el = node as Element;
  if (['INPUT', 'TEXTAREA', 'SELECT'].includes(el.tagName)) return true;
  return !!el.querySelector && !!el.querySelector('input, textarea, select');
}

function isModalNode(node: Element): boolean {
  const role = node.getAttribute('role');
  const cls = String(node.getAttribute('class') || '');
  return role === 'dialog' || role === 'alertdialog' || cls.includes('modal') || cls.includes('dialog');
}

// A rule pass on the live map; returns the keys it filled (and drops them).
async function refillFromMap(session: EngineSession, allKeys: string[], unfilledMap: FillData): Promise<string[]> {
  const result = discoverAndFillFieldsManually(session, unfilledMap, false);
  for (const k of result.filled) delete unfilledMap[k];
  if (result.filled.length) await updateAutofillState(session, allKeys, unfilledMap);
  return result.filled;
}

function watchPage(session: EngineSession, data: FillData, key: string, unfilledMap: FillData): void {
  const allKeys = Object.keys(data);
  let debounce: ReturnType<typeof setTimeout> | undefined;
  const target = document.body || document.documentElement;
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      for (const node of Array.from(record.addedNodes)) {
        if (node.nodeType !== 1) continue;
        if (isModalNode(node as Element)) {
          clearTimeout(debounce);
          observer.disconnect();
          console.log('[VX Autofill] Modal detected, re-triggering fill in 600ms');
          setTimeout(() => {
            session.inProgress = false;
            autoFillForm(session, data, key).catch((e: unknown) => console.error('[VX Autofill] Error:', e));
          }, 600);
          return;
        }
        if (addsField(node) && Object.keys(unfilledMap).length > 0) {
          clearTimeout(debounce);
          debounce = setTimeout(async () => {
            console.log('[VX Autofill] New fields detected, retrying unfilled keys:', Object.keys(unfilledMap));
            const filled = await refillFromMap(session, allKeys, unfilledMap);
            if (filled.length) console.log('[VX Autofill] Observer re-fill:', filled);
            if (Object.keys(unfilledMap).length === 0) observer.disconnect();
          }, 400);
        }
      }
    }
  });
  observer.observe(target, { childList: true, subtree: true });
  setTimeout(() => {
    clearTimeout(debounce);
    observer.disconnect();
  }, 30000);
}

export async function autoFillForm(session: EngineSession, data: FillData, key: string): Promise<void> {
  if (session.inProgress) {
    console.log('[VX Autofill] Already in progress, skipping');
    return;
  }
  session.inProgress = true;
  const unfilledMap: FillData = {};
  try {
    const allKeys = Object.keys(data);
    console.log('[VX Autofill] Starting autofill', { keys: allKeys });
    // Reset mode, carried as the modal that asked for it.
    const reset = resetModeFromModals();
    if (reset) await sleep(500);
    let found = collectRunFields();
    for (const wait of [200, 500, 1000, 1500]) {
      if (found.inputs.length || found.dropdowns.length) break;
      await sleep(wait);
      found = collectRunFields();
    }
    if (!found.inputs.length && !found.dropdowns.length && !document.querySelector('input, textarea, select')) {
      console.log('[VX Autofill] No form fields found');
      return;
    }
    let fields = found.inputs.map(fieldRecord).concat(found.dropdowns);
    if (!fields.length) {
      await sleep(1000);
      found = collectRunFields();
      fields = found.inputs.map(fieldRecord).concat(found.dropdowns);
      if (!fields.length) {
        console.log('[VX Autofill] No fields after retry');
        return;
      }
    }
    const manual = discoverAndFillFieldsManually(session, data, reset);
    console.log('[VX Autofill] Manual fill done', { filled: manual.filled.length, unfilled: manual.unfilledKeys.length });
    for (const k of manual.unfilledKeys) {
      if (data[k] !== null && data[k] !== undefined) unfilledMap[k] = data[k];
    }
    await updateAutofillState(session, allKeys, unfilledMap);
    let unfilledKeys = manual.unfilledKeys;
    if (unfilledKeys.length) {
      await sleep(800);
      const retry = discoverAndFillFieldsManually(session, unfilledMap, false);
      console.log('[VX Autofill] Retry fill done', { filled: retry.filled.length, unfilled: retry.unfilledKeys.length });
      for (const k of retry.filled) delete unfilledMap[k];
      await updateAutofillState(session, allKeys, unfilledMap);
      unfilledKeys = retry.unfilledKeys;
    }
    await assistedPass(session, fields, data, key, unfilledKeys, unfilledMap);
    if (Object.keys(unfilledMap).length) {
      for (const delay of [1500, 3000, 5000]) {
        setTimeout(async () => {
          if (!Object.keys(unfilledMap).length) return;
          const filled = await refillFromMap(session, allKeys, unfilledMap);
          if (filled.length) console.log('[VX Autofill] Timed retry (' + delay + 'ms) filled:', filled);
        }, delay);
      }
    }
    watchPage(session, data, key, unfilledMap);
  } finally {
    session.inProgress = false;
  }
}
