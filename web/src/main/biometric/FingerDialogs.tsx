// The enrol confirmation, the enrolment progress dialog and the removal
// confirmation.
import { useEffect, useRef } from 'react';
import { Dialog } from '../../shared/Dialog';
import { bluetoothstore } from '../../shared/stores';
import { closeEnrollProgress, DEFAULT_PROGRESS_COLOUR, startEnrollment } from './enrollment';
import { EnrollRing } from './EnrollRing';
import { ENROLL_PROMPT_DELAY_MS, readableSlot, ringProgress, spacedSlot } from './fingerRules';

export function EnrollConfirm({ slot, onCancel, onConfirm }: { slot: string; onCancel: () => void; onConfirm: () => void }) {
  return (
    <Dialog title="Enroll Fingerprint" onClose={onCancel}>
      <p className="text-sm">{`Would you like to enroll ${slot.replace('_', ' ')}?`}</p>
      <div className="mt-4 flex justify-end gap-2">
        <button type="button" className="rounded border px-3 py-1" onClick={onCancel}>Cancel</button>
        <button type="button" className="rounded bg-primary px-3 py-1 text-white" onClick={onConfirm}>Confirm</button>
      </div>
    </Dialog>
  );
}

export function EnrollProgressDialog({ slot, touches }: { slot: string; touches: 5 | 11 }) {
  const text = bluetoothstore((s) => s.enrollprogresstext);
  const colour = bluetoothstore((s) => s.enrollprogresstextcolor);
  const value = bluetoothstore((s) => s.fingerAnimation);
  const open = useRef(true);
  useEffect(() => {
    open.current = true;
    void startEnrollment(slot, ENROLL_PROMPT_DELAY_MS, () => open.current).then((stays) => {
      if (!stays && open.current) closeEnrollProgress();
    });
    return () => {
      open.current = false;
    };
  }, [slot]);
  const lit = value === null ? 0 : ringProgress(touches, value).lit;
  return (
    <Dialog title="Enroll Finger" onClose={closeEnrollProgress}>
      <div className="flex flex-col items-center gap-3 text-center text-sm">
        <div>{`${spacedSlot(slot)} finger selected`}</div>
        <div data-testid="enroll-progress-text" style={{ color: colour || DEFAULT_PROGRESS_COLOUR }}>{text}</div>
        <EnrollRing segments={touches} lit={lit} />
      </div>
    </Dialog>
  );
}

export function RemoveConfirm({ slot, onCancel, onConfirm }: { slot: string; onCancel: () => void; onConfirm: () => void }) {
  return (
    <Dialog title="Remove Fingerprint" onClose={onCancel}>
      <p className="text-sm">{`Please authenticate to remove the fingerprint for ${readableSlot(slot)}.`}</p>
      <div className="mt-4 flex justify-end gap-2">
        <button type="button" className="rounded border px-3 py-1" onClick={onCancel}>Cancel</button>
        <button type="button" className="rounded bg-red-600 px-3 py-1 text-white" onClick={onConfirm}>Confirm</button>
      </div>
    </Dialog>
  );
}
