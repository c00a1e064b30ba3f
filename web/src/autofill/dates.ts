// Dates of birth as texts: reading the written forms and writing them in the
// form a field expects. Pure: no page access.

export const MONTH_NAMES_SHORT: readonly string[] = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];
export const MONTH_NAMES_FULL: readonly string[] = [
  'january', 'february', 'march', 'april', 'may', 'june',
  'july', 'august', 'september', 'october', 'november', 'december',
];

function buildMonthMap(): Readonly<Record<string, string>> {
  const map: Record<string, string> = {};
  MONTH_NAMES_SHORT.forEach((m, i) => (map[m] = String(i + 1).padStart(2, '0')));
  MONTH_NAMES_FULL.forEach((m, i) => {
    if (m !== 'may') map[m] = String(i + 1).padStart(2, '0');
  });
  return Object.freeze(map);
}

export const MONTH_MAP = buildMonthMap();

export interface ParsedDate {
  year: string;
  month: string;
  day: string;
}

export function pad2(n: number | string): string {
  return String(n).padStart(2, '0');
}

export function parseDate(text: unknown): ParsedDate | null {
  if (text === null || text === undefined) return null;
  const s = String(text).trim().replace(/\s+/g, ' ');
  const named = /([a-zA-Z]+)\s+(\d{1,2})\s*,?\s*(\d{4})/i.exec(s);
  if (named) {
    const word = named[1].toLowerCase();
    const month = MONTH_MAP[word] || MONTH_MAP[word.slice(0, 3)];
    if (month) return { year: named[3], month, day: pad2(named[2]) };
  }
  let m = /^(\d{4})[-/.\s]+(\d{1,2})[-/.\s]+(\d{1,2})$/.exec(s);
  if (m) return { year: m[1], month: pad2(m[2]), day: pad2(m[3]) };
  m = /^(\d{1,2})[-/.\s]+(\d{1,2})[-/.\s]+(\d{4})$/.exec(s);
  if (m) {
    const a = parseInt(m[1], 10);
    const b = parseInt(m[2], 10);
    if (a > 12 && b <= 12) return { year: m[3], month: pad2(m[2]), day: pad2(m[1]) };
    return { year: m[3], month: pad2(m[1]), day: pad2(m[2]) };
  }
  m = /^(\d{1,2})[-/.\s]+(\d{1,2})[-/.\s]+(\d{2})$/.exec(s);
  if (m) {
    const yy = parseInt(m[3], 10);
    return { year: (yy <= 30 ? '20' : '19') + m[3], month: pad2(m[2]), day: pad2(m[1]) };
  }
  return null;
}

// The format a placeholder text asks for, or null.
export function dateFormatOfPlaceholder(placeholder: string): string | null {
  const ph = placeholder.toLowerCase().replace(/\s+/g, '');
  const rows: ReadonlyArray<readonly [readonly string[], string]> = [
    [['mm/dd/yyyy', 'mm-dd-yyyy'], 'MM/DD/YYYY'],
    [['dd/mm/yyyy', 'dd-mm-yyyy'], 'DD/MM/YYYY'],
    [['yyyy-mm-dd', 'yyyy/mm/dd'], 'YYYY-MM-DD'],
    [['mm/dd/yy', 'mm-dd-yy'], 'MM/DD/YY'],
    [['dd/mm/yy', 'dd-mm-yy'], 'DD/MM/YY'],
  ];
  for (const [forms, name] of rows) {
    if (forms.some((f) => ph.includes(f))) return name;
  }
  return null;
}

export function formatDateToMatch(text: string, format: string | null | undefined): string {
  if (!format) return text;
  let parts = parseDate(text);
  if (!parts) {
    const d = new Date(text);
    if (isNaN(d.getTime())) return text;
    parts = { year: String(d.getFullYear()), month: pad2(d.getMonth() + 1), day: pad2(d.getDate()) };
  }
  const yy = parts.year.slice(-2);
  switch (format) {
    case 'YYYY-MM-DD': return `${parts.year}-${parts.month}-${parts.day}`;
    case 'MM/DD/YYYY': return `${parts.month}/${parts.day}/${parts.year}`;
    case 'DD/MM/YYYY': return `${parts.day}/${parts.month}/${parts.year}`;
    case 'MM-DD-YYYY': return `${parts.month}-${parts.day}-${parts.year}`;
    case 'DD-MM-YYYY': return `${parts.day}-${parts.month}-${parts.year}`;
    case 'MM/DD/YY': return `${parts.month}/${parts.day}/${yy}`;
    case 'DD/MM/YY': return `${parts.day}/${parts.month}/${yy}`;
    default: return text;
  }
}

export interface OptionText {
  value: string;
  text: string;
}

// The month in the form a drop-down's options use; null options: not a
// drop-down (the month padded to two digits).
export function formatMonthForOptions<T>(month: T, options: readonly OptionText[] | null): T | string {
  if (month === null || month === undefined || (month as unknown) === '') return month;
  const n = parseInt(String(month), 10);
  if (!/^\s*\d+\s*$/.test(String(month)) || n < 1 || n > 12) return month;
  const padded = pad2(n);
  if (!options || !options.length) return padded;
  const texts: string[] = [];
  options.forEach((o) => {
    texts.push((o.value || '').toLowerCase().trim());
    texts.push((o.text || '').toLowerCase().trim());
  });
  const allNames = MONTH_NAMES_SHORT.concat(MONTH_NAMES_FULL);
  if (texts.some((t) => allNames.some((name) => t === name || t.includes(name)))) {
    const full = MONTH_NAMES_FULL[n - 1];
    const short = MONTH_NAMES_SHORT[n - 1];
    for (const o of options) {
      const v = (o.value || '').toLowerCase().trim();
      const t = (o.text || '').toLowerCase().trim();
      if (v === full || t === full) return full;
      if (v === short || t === short) return short;
    }
    return short;
  }
  const values = options.map((o) => parseInt(o.value, 10)).filter((v) => !isNaN(v));
  if (values.length) {
    const min = Math.min(...values);
    const max = Math.max(...values);
    if (min === 0 && max === 11) return String(n - 1);
    if (min === 1 && max === 12) return String(n);
  }
  return padded;
}
