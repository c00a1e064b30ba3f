// The two hands' slot tables: enrolled slots offer "Delete", free ones
// "Enroll" (disabled once five fingers are enrolled).
import { useState } from 'react';
import { FingerprintIcon, LockIcon } from '../../shared/icons';
import { HANDS, MAX_FINGERS, readableSlot, type FingerRecord } from './fingerRules';

const FULL_TITLE = 'Maximum fingerprints reached. Remove an existing fingerprint to enroll a new one.';

export function HandFingerprintTable({ slots, saved, onAction }: { slots: readonly string[]; saved: FingerRecord[]; onAction: (slot: string, finger: FingerRecord | null) => void }) {
  const full = saved.length >= MAX_FINGERS;
  return (
    <table className="w-full text-left text-sm" data-testid="finger-table">
      <thead>
        <tr className="text-body">
          <th className="py-2">SLOT</th>
          <th>FINGER POSITION</th>
          <th>ACTIONS</th>
        </tr>
      </thead>
      <tbody>
        {slots.map((slot, i) => {
          const finger = saved.find((f) => f.fingerprintSlot === slot) ?? null;
          return (
            <tr key={slot} data-testid="finger-row" data-slot={slot} className="border-t border-line">
              <td className="py-2">{i + 1}</td>
              <td>
                <span className="inline-flex items-center gap-2">
                  {finger ? <FingerprintIcon /> : <span aria-hidden>+</span>}
                  {readableSlot(slot)}
                </span>
              </td>
              <td>
                {finger ? (
                  <button type="button" className="rounded border border-red-500 px-3 py-1 text-red-600" onClick={() => onAction(slot, finger)}>
                    Delete
                  </button>
                ) : (
                  <button
                    type="button"
                    className="rounded bg-primary px-3 py-1 text-white disabled:opacity-50"
                    disabled={full}
                    title={full ? FULL_TITLE : undefined}
                    onClick={() => onAction(slot, null)}
                  >
                    Enroll
                  </button>
                )}
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

export function AllManageFingerPrints({ saved, connected, onAction }: { saved: FingerRecord[]; connected: boolean; onAction: (slot: string, finger: FingerRecord | null) => void }) {
  const [tab, setTab] = useState(0);
  return (
    <section className="rounded-xl border border-line bg-white p-5">
      {saved.length >= MAX_FINGERS && (
        <div data-testid="max-fingers" className="mb-3 rounded bg-amber-50 p-3 text-sm text-amber-800">
          <b>Maximum fingerprints reached:</b> You have enrolled 5 fingerprints. Remove an existing fingerprint to enroll a new one.
        </div>
      )}
      {!connected && (
        <div data-testid="connect-hint" className="mb-3 flex items-center gap-2 text-sm text-body">
          <LockIcon /> Connect your device to manage fingerprints
        </div>
      )}
      <div role="tablist" className="mb-3 flex gap-2">
        {HANDS.map((h, i) => (
          <button key={h.label} type="button" role="tab" aria-selected={tab === i} className={`rounded px-3 py-1 text-sm ${tab === i ? 'bg-primary text-white' : 'bg-line text-gray-700'}`} onClick={() => setTab(i)}>
            {h.label}
          </button>
        ))}
      </div>
      <HandFingerprintTable slots={HANDS[tab].slots} saved={saved} onAction={onAction} />
    </section>
  );
}
