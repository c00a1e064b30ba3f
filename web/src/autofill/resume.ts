// The resume at every document load: a login spread over several documents
// goes on with the keys still pending in the saved state.
import { addsField, sleep } from './autofill_run';
import { collectCandidates } from './candidates';
import { discoverAndFillFieldsManually } from './manual_pass';
import { clearAutofillState, loadAutofillState, loadAutofillStateReply, saveAutofillState } from './saved_state';
import { hostAllowed, type EngineSession } from './session';
import type { FillData } from './types';
import { visibilityTester } from './visibility';

export async function resumeFromSavedState(session: EngineSession): Promise<void> {
  const reply = await loadAutofillStateReply(session);
  if (!reply || !reply.state) return;
  if (typeof reply.host === 'string' && !session.expectedHost) session.expectedHost = reply.host;
  if (!hostAllowed(session)) return;
  const state = await loadAutofillState(session);
  if (!state || !Array.isArray(state.unfilled) || state.unfilled.length === 0) return;
  const data = state.data;
  if (!data || typeof data !== 'object' || Object.keys(data).length === 0 || !state.unfilled.some((k) => data[k] !== null && data[k] !== undefined)) {
    await clearAutofillState(session);
    return;
  }
  const allKeys = Object.keys(data);
  const pending: FillData = {};
  for (const k of state.unfilled) {
    if (data[k] !== null && data[k] !== undefined) pending[k] = data[k];
  }
  console.log('[VX Autofill] Resuming from saved state, pending keys:', state.unfilled);
  const saveAgain = (): Promise<void> => saveAutofillState(session, data, allKeys.filter((k) => !(k in pending)), Object.keys(pending));
  for (const wait of [500, 1000, 2000, 3500]) {
    await sleep(wait);
    const visible = visibilityTester();
    const candidates = collectCandidates().filter((el) => visible(el));
    if (!candidates.length) continue;
    const result = discoverAndFillFieldsManually(session, pending, false);
    if (result.filled.length) {
      console.log('[VX Autofill] Resume filled:', result.filled);
      for (const k of result.filled) delete pending[k];
    }
    if (Object.keys(pending).length === 0) {
      await clearAutofillState(session);
      return;
    }
    await saveAgain();
    const target = document.body || document.documentElement;
    const observer = new MutationObserver((records) => {
      const added = records.some((r) => Array.from(r.addedNodes).some(addsField));
      if (!added || Object.keys(pending).length === 0) return;
      setTimeout(async () => {
        if (Object.keys(pending).length === 0) return;
        const again = discoverAndFillFieldsManually(session, pending, false);
        if (!again.filled.length) return;
        for (const k of again.filled) delete pending[k];
        if (Object.keys(pending).length === 0) {
          observer.disconnect();
          await clearAutofillState(session);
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
