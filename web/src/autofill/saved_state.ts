// Saved state, kept by the native side under STATE_KEY of this origin, so a
// login spread over several documents goes on. Failures are ignored: without
// a native side there is simply no saved state.
import type { EngineSession } from './session';
import type { FillData } from './types';

export const STATE_KEY = '__vormilex_autofill_state__';
export const STATE_TTL_MS = 5 * 60 * 1000;

export interface SavedState {
  data: FillData;
  filled: string[];
  unfilled: string[];
  ts: number;
}

export interface StateReply {
  state?: unknown;
  host?: unknown;
}

export async function saveAutofillState(s: EngineSession, data: FillData, filled: string[], unfilled: string[], ts?: number): Promise<void> {
  try {
    await s.native({ kind: 'state_save', key: STATE_KEY, state: { data, filled, unfilled, ts: ts === undefined ? Date.now() : ts } });
  } catch {
    /* no saved state */
  }
}

export async function loadAutofillStateReply(s: EngineSession): Promise<StateReply | null> {
  try {
    const reply = await s.native({ kind: 'state_load', key: STATE_KEY });
    return reply && typeof reply === 'object' ? (reply as StateReply) : null;
  } catch {
    return null;
  }
}

export async function clearAutofillState(s: EngineSession): Promise<void> {
  try {
    await s.native({ kind: 'state_clear', key: STATE_KEY });
  } catch {
    /* nothing to clear */
  }
}

export async function loadAutofillState(s: EngineSession): Promise<SavedState | null> {
  const reply = await loadAutofillStateReply(s);
  const state = reply && reply.state;
  if (!state || typeof state !== 'object') return null;
  const st = state as SavedState;
  if (typeof st.ts !== 'number' || Date.now() - st.ts > STATE_TTL_MS) {
    await clearAutofillState(s);
    return null;
  }
  return st;
}

export async function updateAutofillState(s: EngineSession, allKeys: string[], unfilledMap: FillData): Promise<void> {
  const state = await loadAutofillState(s);
  if (!state) return;
  const unfilled = Object.keys(unfilledMap);
  if (unfilled.length === 0) {
    await clearAutofillState(s);
    return;
  }
  const filled = allKeys.filter((k) => !unfilled.includes(k));
  await saveAutofillState(s, state.data, filled, unfilled, state.ts);
}
