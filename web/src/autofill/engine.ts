// The engine as the credential view installs it in each document: the entry
// window.__vormilexAutofill__ and the resume of a pending login.
import { autoFillForm } from './autofill_run';
import { normalizeCredentialData } from './normalize';
import { resumeFromSavedState } from './resume';
import { saveAutofillState } from './saved_state';
import { createSession, hostAllowed, type EngineSession } from './session';
import { createTrace } from './trace';

// Options of the entry beyond the native side's four arguments.
export interface EntryOptions {
  trace?: boolean;
}

export type AutofillEntry = (
  credentialFields: unknown,
  passtype?: string,
  apiKey?: string,
  expectedHost?: string,
  options?: EntryOptions,
) => void;

declare global {
  interface Window {
    __vormilexAutofill__?: AutofillEntry;
  }
}

// The entry: the credential's fields, its pass type, "native" when the native
// side holds a chat key ("" otherwise), and the credential's host.
function entryOf(session: EngineSession): AutofillEntry {
  return (credentialFields, passtype, apiKey, expectedHost, options) => {
    try {
      console.log('[VX Autofill] Triggered', { passtype, hasApiKey: !!apiKey });
      if (session.inProgress) {
        // The run in progress keeps its saved state.
        console.log('[VX Autofill] Already in progress, skipping');
        return;
      }
      session.expectedHost = typeof expectedHost === 'string' ? expectedHost : '';
      session.trace = createTrace(!!(options && options.trace === true));
      if (!hostAllowed(session)) {
        console.warn('[VX Autofill] Host mismatch, nothing filled');
        return;
      }
      const data = normalizeCredentialData(credentialFields, passtype || 'credentials');
      const keys = Object.keys(data);
      if (keys.length === 0) {
        console.warn('[VX Autofill] No data to fill after normalization');
        return;
      }
      console.log('[VX Autofill] Normalized data keys:', keys);
      session.inProgress = true;
      saveAutofillState(session, data, [], keys)
        .then(() => {
          session.inProgress = false;
          return autoFillForm(session, data, apiKey || '');
        })
        .catch((e: unknown) => {
          console.error('[VX Autofill] Error:', e);
          session.inProgress = false;
        });
    } catch (e) {
      console.error('[VX Autofill] Error in __vormilexAutofill__:', e);
      session.inProgress = false;
    }
  };
}

// Installs the entry on the window, schedules the resume and says so; the
// session is returned for the page tests' surface only.
export function installAutofillEngine(win: Window): EngineSession {
  const session = createSession(win);
  win.__vormilexAutofill__ = entryOf(session);
  resumeFromSavedState(session).catch(() => {});
  console.log('[VX Autofill] Engine loaded \u2014 window.__vormilexAutofill__ ready');
  return session;
}
