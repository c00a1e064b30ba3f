// The window's one snackbar. Every change of message, severity or show flag
// schedules a hide 3 s later; earlier hides are not cancelled.
import { useEffect } from 'react';
import { snackbarstore } from './stores';
import type { ReactNode } from 'react';
import { CheckIcon, InfoIcon, StopIcon, WarningIcon } from './icons';

export const HIDE_AFTER_MS = 3000;
export const MOUNT_CHECK_MS = 5000;

const LOOK: Record<string, { icon: ReactNode; cls: string }> = {
  info: { icon: <InfoIcon />, cls: 'bg-blue-50 text-blue-900 border-blue-300' },
  success: { icon: <CheckIcon />, cls: 'bg-green-50 text-green-900 border-green-300' },
  warning: { icon: <WarningIcon />, cls: 'bg-yellow-50 text-yellow-900 border-yellow-300' },
  error: { icon: <StopIcon />, cls: 'bg-red-50 text-red-900 border-red-300' },
};

function hide() {
  snackbarstore.getState().setShow(false);
  snackbarstore.getState().setMounted(false);
}

export function Snackbar() {
  const isshow = snackbarstore((s) => s.isshow);
  const message = snackbarstore((s) => s.message);
  const severity = snackbarstore((s) => s.severity);

  useEffect(() => {
    const t = setTimeout(() => {
      if (snackbarstore.getState().isshow) hide();
    }, MOUNT_CHECK_MS);
    return () => clearTimeout(t);
  }, []);

  useEffect(() => {
    if (!isshow) return;
    snackbarstore.getState().setMounted(true);
    // Deliberately not cleared on the next change.
    setTimeout(hide, HIDE_AFTER_MS);
  }, [isshow, message, severity]);

  const look = LOOK[severity];
  if (!isshow || !look) return null;
  return (
    <div
      role="alert"
      data-testid="snackbar"
      data-severity={severity}
      className={`fixed bottom-6 left-1/2 z-[9999] flex w-max max-w-[calc(100vw-2rem)] -translate-x-1/2 items-center gap-3 rounded-lg border px-4 py-3 text-sm shadow-lg ${look.cls}`}
    >
      <span aria-hidden="true">{look.icon}</span>
      <span data-testid="snackbar-message">{message}</span>
      <button type="button" aria-label="Close" className="ml-2 font-bold" onClick={() => snackbarstore.getState().setShow(false)}>
        ×
      </button>
    </div>
  );
}
