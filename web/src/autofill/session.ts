// What one installed engine remembers between calls in one document: the
// credential's host, whether a run is going on, the form and field that
// received the password, the native channel and the trace.
import { takeNativeChannel, type NativeCall } from './native_channel';
import { createTrace, type Trace } from './trace';

export interface EngineSession {
  expectedHost: string;
  inProgress: boolean;
  passwordForm: Element | null;
  passwordField: Element | null;
  readonly native: NativeCall;
  trace: Trace;
}

export function createSession(win: Window): EngineSession {
  return { expectedHost: '', inProgress: false, passwordForm: null, passwordField: null, native: takeNativeChannel(win), trace: createTrace(false) };
}

// Writes happen only on the credential's host.
export function hostAllowed(session: EngineSession): boolean {
  const expected = String(session.expectedHost || '').toLowerCase();
  return expected !== '' && String(location.hostname).toLowerCase() === expected;
}

// The form that received the password in this document, while it is there.
export function currentPasswordForm(session: EngineSession): Element | null {
  if (session.passwordForm && session.passwordForm.isConnected) return session.passwordForm;
  session.passwordForm = null;
  return null;
}
