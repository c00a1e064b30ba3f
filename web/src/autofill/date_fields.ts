// Date fields of the page: the format a field expects, the month form of its
// options, and the date-of-birth role of a drop-down.
import { dateFormatOfPlaceholder, formatMonthForOptions } from './dates';
import { getLabelText } from './labels';

export function detectDateFormat(field: Element | null | undefined): string | null {
  if (!field || field.tagName !== 'INPUT') return null;
  if ((field.getAttribute('type') || '').toLowerCase() === 'date') return 'YYYY-MM-DD';
  const pattern = field.getAttribute('pattern');
  if (pattern && pattern.includes('MM') && pattern.includes('DD') && pattern.includes('YYYY')) {
    return pattern.replace(/M+/g, 'MM').replace(/D+/g, 'DD').replace(/Y+/g, 'YYYY');
  }
  const fromPlaceholder = dateFormatOfPlaceholder(field.getAttribute('placeholder') || '');
  if (fromPlaceholder) return fromPlaceholder;
  const dataFormat = field.getAttribute('data-format') || field.getAttribute('data-date-format');
  if (dataFormat) return dataFormat.toUpperCase();
  const cls = field.getAttribute('class') || '';
  if (cls.includes('datepicker') || cls.includes('date-picker')) return 'MM/DD/YYYY';
  return null;
}

export function formatMonthForField<T>(month: T, field: Element | null | undefined): T | string {
  if (!field || field.tagName !== 'SELECT') return formatMonthForOptions(month, null);
  const options = Array.from((field as HTMLSelectElement).options || []).map((o) => ({ value: o.value, text: o.text }));
  return formatMonthForOptions(month, options);
}

export function classifySelectForDOB(select: Element): string {
  const label = getLabelText(select).toLowerCase();
  const name = (select.getAttribute('name') || '').toLowerCase();
  const id = (select.getAttribute('id') || '').toLowerCase();
  const joined = [label, name, id].join(' ');
  const fieldset = select.closest ? select.closest('fieldset') : null;
  const legendEl = fieldset ? fieldset.querySelector('legend') : null;
  const legend = legendEl ? (legendEl.textContent || '').toLowerCase() : '';
  const dobContext =
    legend.includes('date of birth') || legend.includes('birth') ||
    joined.includes('dob') || joined.includes('date of birth') || joined.includes('birthdate');
  if (dobContext) {
    if (name.includes('date') || label.includes('date') || joined.includes('select date')) return 'dob-date';
    if (joined.includes('month')) return 'dob-month';
    if (joined.includes('year')) return 'dob-year';
    return 'dob';
  }
  if (name.includes('date') && !name.includes('time')) return 'dob-date';
  if (name.includes('month')) return 'dob-month';
  if (name.includes('year')) return 'dob-year';
  return 'unknown';
}
