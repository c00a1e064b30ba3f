// English relative wording ("yesterday", "3 hours ago") for record dates.
const UNITS: [Intl.RelativeTimeFormatUnit, number][] = [
  ['year', 365 * 86400],
  ['month', 30 * 86400],
  ['week', 7 * 86400],
  ['day', 86400],
  ['hour', 3600],
  ['minute', 60],
  ['second', 1],
];
const fmt = new Intl.RelativeTimeFormat('en', { numeric: 'auto' });

export function relativeTime(date: string | null | undefined, now: number = Date.now()): string {
  if (!date) return '';
  const t = Date.parse(date);
  if (Number.isNaN(t)) return '';
  const diff = Math.round((t - now) / 1000);
  const abs = Math.abs(diff);
  for (const [unit, len] of UNITS) {
    if (abs >= len || unit === 'second') return fmt.format(Math.round(diff / len), unit);
  }
  return '';
}

export function createdUpdatedLine(createdate: string, updatedate: string, now: number = Date.now()): string {
  const parts: string[] = [];
  const c = relativeTime(createdate, now);
  const u = relativeTime(updatedate, now);
  if (c) parts.push(`Created ${c}`);
  if (u) parts.push(`Updated ${u}`);
  return parts.join(' • ');
}
