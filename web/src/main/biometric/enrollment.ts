// Enrolment of one finger: the state it keeps in the key store and the
// steps that move it on. The key reports progress through events (the main
// window's bluetooth handler); these steps react to what it stored.
import { invoke } from '../../shared/bridge';
import { log } from '../../shared/logger';
import { bluetoothstore, drawerstore } from '../../shared/stores';
import { ENROLL_PROMPT, PROGRESS_GREEN } from './fingerRules';

export const DEFAULT_PROGRESS_COLOUR = '#0071E3';

export function resetEnrollFinger(calledFrom: string, isCancel = false): void {
  log({ message: 'Biometric resetEnrollFinger called calledFrom : ', object: { calledFrom, isCancel } });
  const bt = bluetoothstore.getState();
  bt.setEnrollingslotname(null);
  bt.setEnrollingslotid(null);
  bt.setEnrollprogresstext(null);
  bt.setEnrollprogresstextcolor(DEFAULT_PROGRESS_COLOUR);
  bt.setEnrollfingerstarted(false);
  bt.setEnrollfingercomplete(false);
  bt.setEnrollfingerfailed(false);
  bt.setFingerAnimation(null);
}

// The progress dialog opened: ask the key to start. Answers whether the
// dialog stays open; the prompt follows `promptDelayMs` later.
export async function startEnrollment(slot: string, promptDelayMs: number, isCurrent: () => boolean): Promise<boolean> {
  try {
    const r = await invoke<{ result?: string }>('startenrollprocess', { fingertoenroll: slot });
    log({ message: 'Biometric startenrollprocess result', object: { result: r?.result } });
    if (r?.result !== 'ok') return false;
    setTimeout(() => {
      if (!isCurrent()) return;
      const bt = bluetoothstore.getState();
      bt.setEnrollprogresstext(ENROLL_PROMPT);
      bt.setEnrollprogresstextcolor(PROGRESS_GREEN);
    }, promptDelayMs);
    return true;
  } catch (e) {
    log({ message: 'main app EnrollFingerprint initprocess catch error', level: 'error', object: e });
    return false;
  }
}

// Closes the progress dialog; the page resets a running enrolment when it
// sees the dialog go (`enrollDialogClosed`), however it was closed.
export function closeEnrollProgress(): void {
  drawerstore.getState().setIsShowReadFingerprint(false);
}

export function enrollDialogClosed(): void {
  log({ message: 'Biometric closeEnrollProgressModal called' });
  if (bluetoothstore.getState().enrollingslotname) resetEnrollFinger('closeEnrollProgressModal', true);
}
