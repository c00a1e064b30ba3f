// Autofill engine, section 5: the entry point, normalization, the run with its
// passes, retries and page watcher, and the saved state that lets a login go
// on across documents. The saved state lives on the native side, per view and
// origin, and comes back only to documents of the credential's host.

let __vxAutofillInProgress = false;
const VX_STATE_KEY = '__vormilex_autofill_state__';
const VX_STATE_TTL_MS = 5 * 60 * 1000;
const VX_MODAL_SELECTOR = '[role="dialog"], [role="alertdialog"], .modal, dialog, [class*="modal"], [class*="dialog"]';

function vxSleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function vxIsTaken(v) {
  return v !== null && v !== undefined && String(v).trim() !== '';
}

function vxNormalizeCredentialData(fields, passtype) {
  const data = {};
  if (!fields || typeof fields !== 'object' || Array.isArray(fields)) return data;
  // Texts, numbers and booleans; a nested object has no text of its own.
  const take = (obj, key) => {
    const v = obj ? obj[key] : undefined;
    if (typeof v !== 'object' && vxIsTaken(v)) data[key] = String(v);
  };
  const takeAll = (obj) => {
    if (obj && typeof obj === 'object' && !Array.isArray(obj)) Object.keys(obj).forEach((k) => take(obj, k));
  };
  switch (passtype) {
    case 'credentials':
      takeAll(fields.additionalFields);
      break;
    case 'address':
      ['name', 'line1', 'line2', 'line3', 'city', 'state', 'zipcode', 'country'].forEach((k) => take(fields, k));
      break;
    case 'credit_cards':
      ['cardholdername', 'cardtype', 'cardnumber', 'expirydate', 'cvv'].forEach((k) => take(fields, k));
      break;
    case 'personal_information':
      ['name', 'email', 'phone'].forEach((k) => take(fields, k));
      takeAll(fields.additionalFields);
      break;
    default:
      for (const k of Object.keys(fields)) {
        const v = fields[k];
        if (v && typeof v === 'object' && !Array.isArray(v)) takeAll(v);
        else if (typeof v !== 'object') take(fields, k);
      }
  }
  return data;
}

// Saved state, kept by the native side under VX_STATE_KEY of this origin.
// Failures are ignored: without a native side there is simply no saved state.
async function vxSaveAutofillState(data, filled, unfilled, ts) {
  try {
    await vxNativeCall({ kind: 'state_save', key: VX_STATE_KEY, state: { data, filled, unfilled, ts: ts === undefined ? Date.now() : ts } });
  } catch (e) {
    /* no saved state */
  }
}

async function vxLoadAutofillStateReply() {
  try {
    return (await vxNativeCall({ kind: 'state_load', key: VX_STATE_KEY })) || null;
  } catch (e) {
    return null;
  }
}

async function vxLoadAutofillState() {
  const reply = await vxLoadAutofillStateReply();
  const state = reply && reply.state;
  if (!state || typeof state !== 'object') return null;
  if (typeof state.ts !== 'number' || Date.now() - state.ts > VX_STATE_TTL_MS) {
    await vxClearAutofillState();
    return null;
  }
  return state;
}

async function vxClearAutofillState() {
  try {
    await vxNativeCall({ kind: 'state_clear', key: VX_STATE_KEY });
  } catch (e) {
    /* nothing to clear */
  }
}

async function vxUpdateAutofillState(allKeys, unfilledMap) {
  const state = await vxLoadAutofillState();
  if (!state) return;
  const unfilled = Object.keys(unfilledMap);
  if (unfilled.length === 0) {
    await vxClearAutofillState();
    return;
  }
  const filled = allKeys.filter((k) => !unfilled.includes(k));
  await vxSaveAutofillState(state.data, filled, unfilled, state.ts);
}

function vxHiddenByOwnAttributes(el) {
  if (el.hasAttribute('hidden') || el.getAttribute('aria-hidden') === 'true') return true;
  const style = vxViewOf(el).getComputedStyle(el);
  return style.display === 'none' || style.visibility === 'hidden';
}

function vxCollectRunFields() {
  const visible = vxVisibilityTester();
  const inputs = vxCollectCandidates().filter((el) => {
    if (visible(el)) return true;
    const indicators = el.hasAttribute('name') || el.hasAttribute('id') || !!el.closest('form') || !!el.closest('label');
    return indicators && !vxHiddenByOwnAttributes(el);
  });
  const dropdowns = vxCollectAllDropdownElements();
  return { inputs, dropdowns };
}

function vxResetModeFromModals() {
  for (const modal of document.querySelectorAll(VX_MODAL_SELECTOR)) {
    if (modal.getAttribute('aria-hidden') === 'true') continue;
    if (vxViewOf(modal).getComputedStyle(modal).display === 'none') continue;
    if (!vxIsVisibleDeep(modal)) continue;
    const visible = Array.from(modal.querySelectorAll('input, textarea, select')).filter(vxIsVisibleDeep);
    const blank = visible.filter((el) => {
      const type = (el.getAttribute('type') || '').toLowerCase();
      if (type === 'password' || type === 'search' || vxIsSearchField(el)) return false;
      return String(el.value || '').trim() === '';
    });
    if (visible.length > 0 && blank.length > 0) return modal;
  }
  return null;
}

function vxAddsField(node) {
  if (node.nodeType !== 1) return false;
  if (['INPUT', 'TEXTAREA', 'SELECT'].includes(node.tagName)) return true;
  return !!node.querySelector && !!node.querySelector('input, textarea, select');
}

function vxIsModalNode(node) {
  const role = node.getAttribute('role');
  const cls = String(node.getAttribute('class') || '');
  return role === 'dialog' || role === 'alertdialog' || cls.includes('modal') || cls.includes('dialog');
}

// A manual pass on the live map; returns the keys it filled (and drops them).
async function vxRefillFromMap(allKeys, unfilledMap) {
  const result = vxDiscoverAndFillFieldsManually(unfilledMap, false);
  for (const k of result.filled) delete unfilledMap[k];
  if (result.filled.length) await vxUpdateAutofillState(allKeys, unfilledMap);
  return result.filled;
}

function vxWatchPage(data, key, unfilledMap) {
  const allKeys = Object.keys(data);
  let debounce = null;
  const target = document.body || document.documentElement;
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node.nodeType !== 1) continue;
        if (vxIsModalNode(node)) {
          clearTimeout(debounce);
          observer.disconnect();
          console.log('[VX Autofill] Modal detected, re-triggering fill in 600ms');
          setTimeout(() => {
            __vxAutofillInProgress = false;
            vxAutoFillForm(data, key).catch((e) => console.error('[VX Autofill] Error:', e));
          }, 600);
          return;
        }
        if (vxAddsField(node) && Object.keys(unfilledMap).length > 0) {
          clearTimeout(debounce);
          debounce = setTimeout(async () => {
            console.log('[VX Autofill] New fields detected, retrying unfilled keys:', Object.keys(unfilledMap));
            const filled = await vxRefillFromMap(allKeys, unfilledMap);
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

async function vxAutoFillForm(data, key) {
  if (__vxAutofillInProgress) {
    console.log('[VX Autofill] Already in progress, skipping');
    return;
  }
  __vxAutofillInProgress = true;
  let unfilledMap = {};
  try {
    const allKeys = Object.keys(data);
    console.log('[VX Autofill] Starting autofill', { keys: allKeys });
    // Reset mode, carried as the modal that asked for it.
    const reset = vxResetModeFromModals();
    if (reset) await vxSleep(500);
    let found = vxCollectRunFields();
    for (const wait of [200, 500, 1000, 1500]) {
      if (found.inputs.length || found.dropdowns.length) break;
      await vxSleep(wait);
      found = vxCollectRunFields();
    }
    if (!found.inputs.length && !found.dropdowns.length && !document.querySelector('input, textarea, select')) {
      console.log('[VX Autofill] No form fields found');
      return;
    }
    let fields = found.inputs.map(vxFieldRecord).concat(found.dropdowns);
    if (!fields.length) {
      await vxSleep(1000);
      found = vxCollectRunFields();
      fields = found.inputs.map(vxFieldRecord).concat(found.dropdowns);
      if (!fields.length) {
        console.log('[VX Autofill] No fields after retry');
        return;
      }
    }
    const manual = vxDiscoverAndFillFieldsManually(data, reset);
    console.log('[VX Autofill] Manual fill done', { filled: manual.filled.length, unfilled: manual.unfilledKeys.length });
    for (const k of manual.unfilledKeys) {
      if (data[k] !== null && data[k] !== undefined) unfilledMap[k] = data[k];
    }
    await vxUpdateAutofillState(allKeys, unfilledMap);
    let unfilledKeys = manual.unfilledKeys;
    if (unfilledKeys.length) {
      await vxSleep(800);
      const retry = vxDiscoverAndFillFieldsManually(unfilledMap, false);
      console.log('[VX Autofill] Retry fill done', { filled: retry.filled.length, unfilled: retry.unfilledKeys.length });
      for (const k of retry.filled) delete unfilledMap[k];
      await vxUpdateAutofillState(allKeys, unfilledMap);
      unfilledKeys = retry.unfilledKeys;
    }
    await vxAssistedPass(fields, data, key, unfilledKeys, unfilledMap);
    if (Object.keys(unfilledMap).length) {
      for (const delay of [1500, 3000, 5000]) {
        setTimeout(async () => {
          if (!Object.keys(unfilledMap).length) return;
          const filled = await vxRefillFromMap(allKeys, unfilledMap);
          if (filled.length) console.log('[VX Autofill] Timed retry (' + delay + 'ms) filled:', filled);
        }, delay);
      }
    }
    vxWatchPage(data, key, unfilledMap);
  } finally {
    __vxAutofillInProgress = false;
  }
}

// The entry: the credential's fields, its pass type, "native" when the native
// side holds a chat key ("" otherwise), and the credential's host.
window.__vormilexAutofill__ = function (credentialFields, passtype, apiKey, expectedHost) {
  try {
    console.log('[VX Autofill] Triggered', { passtype, hasApiKey: !!apiKey });
    if (__vxAutofillInProgress) {
      // The run in progress keeps its saved state.
      console.log('[VX Autofill] Already in progress, skipping');
      return;
    }
    __vxExpectedHost = typeof expectedHost === 'string' ? expectedHost : '';
    if (!vxHostAllowed()) {
      console.warn('[VX Autofill] Host mismatch, nothing filled');
      return;
    }
    const data = vxNormalizeCredentialData(credentialFields, passtype || 'credentials');
    const keys = Object.keys(data);
    if (keys.length === 0) {
      console.warn('[VX Autofill] No data to fill after normalization');
      return;
    }
    console.log('[VX Autofill] Normalized data keys:', keys);
    __vxAutofillInProgress = true;
    vxSaveAutofillState(data, [], keys)
      .then(() => {
        __vxAutofillInProgress = false;
        return vxAutoFillForm(data, apiKey || '');
      })
      .catch((e) => {
        console.error('[VX Autofill] Error:', e);
        __vxAutofillInProgress = false;
      });
  } catch (e) {
    console.error('[VX Autofill] Error in __vormilexAutofill__:', e);
    __vxAutofillInProgress = false;
  }
};

async function vxResumeFromSavedState() {
  const reply = await vxLoadAutofillStateReply();
  if (!reply || !reply.state) return;
  if (typeof reply.host === 'string' && !__vxExpectedHost) __vxExpectedHost = reply.host;
  if (!vxHostAllowed()) return;
  const state = await vxLoadAutofillState();
  if (!state || !Array.isArray(state.unfilled) || state.unfilled.length === 0) return;
  const data = state.data;
  if (!data || typeof data !== 'object' || Object.keys(data).length === 0 || !state.unfilled.some((k) => data[k] !== null && data[k] !== undefined)) {
    await vxClearAutofillState();
    return;
  }
  const allKeys = Object.keys(data);
  const pending = {};
  for (const k of state.unfilled) {
    if (data[k] !== null && data[k] !== undefined) pending[k] = data[k];
  }
  console.log('[VX Autofill] Resuming from saved state, pending keys:', state.unfilled);
  const saveAgain = () => vxSaveAutofillState(data, allKeys.filter((k) => !(k in pending)), Object.keys(pending));
  for (const wait of [500, 1000, 2000, 3500]) {
    await vxSleep(wait);
    const visible = vxVisibilityTester();
    const candidates = vxCollectCandidates().filter((el) => visible(el));
    if (!candidates.length) continue;
    const result = vxDiscoverAndFillFieldsManually(pending, false);
    if (result.filled.length) {
      console.log('[VX Autofill] Resume filled:', result.filled);
      for (const k of result.filled) delete pending[k];
    }
    if (Object.keys(pending).length === 0) {
      await vxClearAutofillState();
      return;
    }
    await saveAgain();
    const target = document.body || document.documentElement;
    const observer = new MutationObserver((records) => {
      const addsField = records.some((r) => Array.from(r.addedNodes).some(vxAddsField));
      if (!addsField || Object.keys(pending).length === 0) return;
      setTimeout(async () => {
        if (Object.keys(pending).length === 0) return;
        const again = vxDiscoverAndFillFieldsManually(pending, false);
        if (!again.filled.length) return;
        for (const k of again.filled) delete pending[k];
        if (Object.keys(pending).length === 0) {
          observer.disconnect();
          await vxClearAutofillState();
        } else {
          await saveAgain();
        }
      }, 400);
    });
    observer.observe(target, { childList: true, subtree: true });
    setTimeout(() => observer.disconnect(), 30000);
    return;
  }
  console.log('[VX Autofill] Resume: no fields found after all retries');
}

vxResumeFromSavedState().catch(() => {});
console.log('[VX Autofill] Engine loaded \u2014 window.__vormilexAutofill__ ready');
