// The fingerprint key's slots and the enrolment progress rules: which slot
// is which, how many touches a key wants, and what the ring and its text say
// after each touch the key reports.

export const LEFT_HAND = ['LEFT_THUMB', 'LEFT_INDEX', 'LEFT_MIDDLE', 'LEFT_RING', 'LEFT_LITTLE'] as const;
export const RIGHT_HAND = ['RIGHT_THUMB', 'RIGHT_INDEX', 'RIGHT_MIDDLE', 'RIGHT_RING', 'RIGHT_LITTLE'] as const;
export const HANDS = [
  { label: 'Left Hand', slots: LEFT_HAND },
  { label: 'Right Hand', slots: RIGHT_HAND },
] as const;
export const MAX_FINGERS = 5;
export const SAVING_TEXT = 'Wait — we are saving Fingerprint';
export const PROGRESS_GREEN = 'green';

export interface FingerRecord {
  id: string;
  deviceFingerprintId: string;
  fingerprintSlot: string;
}

// "LEFT_THUMB" -> "Left Thumb".
export function readableSlot(slot: string): string {
  return slot
    .split('_')
    .map((w) => (w ? w[0].toUpperCase() + w.slice(1).toLowerCase() : w))
    .join(' ');
}

// "LEFT_THUMB" -> "LEFT THUMB", as the dialogs show it.
export const spacedSlot = (slot: string) => slot.replace(/_/g, ' ');

// Keys of our own product line want 11 touches, any other 5.
export function touchesFor(deviceName: string | null | undefined): 5 | 11 {
  const name = deviceName ?? '';
  return name.startsWith('Vrx-') || name.toLowerCase().startsWith('vrx-') ? 11 : 5;
}

export interface RingProgress {
  lit: number;
  step: number;
}

// The key counts down from 11 on the long form and up from 0 on the short.
export function ringProgress(touches: 5 | 11, value: number): RingProgress {
  return touches === 11 ? { lit: Math.max(0, 11 - value), step: 11 - value } : { lit: Math.min(value, 5), step: value + 1 };
}

const more = (n: number) => `Great! Please repeat the same for ${n} ${n === 1 ? 'more time' : 'more times'}`;

// The text for a step counter, or null when the counter is outside the
// range (the text stays as it was).
export function progressText(touches: 5 | 11, step: number): string | null {
  if (!Number.isInteger(step) || step < 1 || step > touches + (touches === 5 ? 1 : 0)) return null;
  if (step === (touches === 11 ? 11 : 6)) return SAVING_TEXT;
  return more(touches === 11 ? 11 - step : 6 - step);
}

// Each entry of the back end's finger list is a JSON text (an object is
// taken as it is); unreadable entries are left out.
export function parseFingers(list: unknown): FingerRecord[] {
  if (!Array.isArray(list)) return [];
  const out: FingerRecord[] = [];
  for (const item of list) {
    try {
      const f = typeof item === 'string' ? JSON.parse(item) : item;
      if (f && typeof f === 'object' && typeof (f as FingerRecord).fingerprintSlot === 'string') out.push(f as FingerRecord);
    } catch {
      // an unreadable entry names no slot
    }
  }
  return out;
}

// Connecting: +1/6 % every 100 ms; the hint shows from 25 %.
export const SCAN_TICK_MS = 100;
export const SCAN_STEP_PERCENT = 1 / 6;
export const SCAN_LIMIT_MS = 30_000;
export const scanPercent = (ticks: number) => Math.min(100, ticks * SCAN_STEP_PERCENT);
export const showScanHint = (percent: number) => percent >= 25;

export const DELETE_TIMEOUT_MS = 10_000;
export const ENROLL_PROMPT_DELAY_MS = 2_000;
export const ENROLL_PROMPT = 'Tap your selected finger on fingerprint sensor for 1 second and remove immediately';
