// Remaining whole seconds of a fingerprint check's validity.
export function remainingSeconds(bleAuthTime: string | null, minutes: number, now: number): number {
  if (!bleAuthTime) return 0;
  const start = Date.parse(bleAuthTime);
  if (Number.isNaN(start)) return 0;
  const end = start + minutes * 60_000;
  return Math.max(0, Math.floor((end - now) / 1000));
}

export function formatMinutesSeconds(total: number): string {
  const m = Math.floor(total / 60);
  const s = total % 60;
  return `${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}`;
}
