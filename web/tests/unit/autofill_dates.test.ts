// The engine's date texts: written forms read, dates and months written in
// the form a field asks for.
import { describe, expect, it } from 'vitest';
import { dateFormatOfPlaceholder, formatDateToMatch, formatMonthForOptions, parseDate } from '../../src/autofill/dates';

describe('parseDate', () => {
  const cases: Array<[string, ReturnType<typeof parseDate>]> = [
    ['Oct 10, 2001', { year: '2001', month: '10', day: '10' }],
    ['october 10 2001', { year: '2001', month: '10', day: '10' }],
    ['2001-10-10', { year: '2001', month: '10', day: '10' }],
    ['13/05/1990', { year: '1990', month: '05', day: '13' }],
    ['05/13/1990', { year: '1990', month: '05', day: '13' }],
    ['05/06/1990', { year: '1990', month: '05', day: '06' }],
    ['05/06/90', { year: '1990', month: '06', day: '05' }],
    ['05/06/30', { year: '2030', month: '06', day: '05' }],
    ['05/06/31', { year: '1931', month: '06', day: '05' }],
    ['Foo 10, 2001', null],
    ['not a date', null],
  ];
  it.each(cases)('%s', (text, want) => expect(parseDate(text)).toEqual(want));
});

describe('formats', () => {
  it('reads the format a placeholder asks for, blanks and dashes aside', () => {
    expect(dateFormatOfPlaceholder('DD - MM - YYYY')).toBe('DD/MM/YYYY');
    expect(dateFormatOfPlaceholder('mm/dd/yy')).toBe('MM/DD/YY');
    expect(dateFormatOfPlaceholder('Birthday')).toBeNull();
  });
  it('writes a date in each named format and leaves others alone', () => {
    expect(formatDateToMatch('1990-05-17', 'DD/MM/YYYY')).toBe('17/05/1990');
    expect(formatDateToMatch('1990-05-17', 'MM/DD/YY')).toBe('05/17/90');
    expect(formatDateToMatch('1990-05-17', 'YYYY.MM')).toBe('1990-05-17');
    expect(formatDateToMatch('1990-05-17', null)).toBe('1990-05-17');
  });
});

describe('formatMonthForOptions', () => {
  const names = (list: string[]) => list.map((t) => ({ value: t, text: t }));
  const numbers = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => ({ value: String(from + i), text: String(from + i) }));
  it.each([
    ['full names', names(['January', 'February', 'March', 'April', 'May']), '1', 'january'],
    ['short names', names(['Jan', 'Feb', 'Mar', 'Apr', 'May']), '1', 'jan'],
    ['values 0 to 11', numbers(0, 11), '5', '4'],
    ['values 1 to 12', numbers(1, 12), '05', '5'],
    ['no drop-down', null, '5', '05'],
  ] as const)('%s', (_name, options, month, want) => expect(formatMonthForOptions(month, options)).toBe(want));
  it('leaves a month that is no month alone', () => expect(formatMonthForOptions('13', null)).toBe('13'));
});
