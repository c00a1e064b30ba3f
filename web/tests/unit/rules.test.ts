import { describe, expect, it } from 'vitest';
import { detectBrand, formatCardNumber, formatCvv, formatExpiry, luhnOk, validateCard } from '../../src/main/forms/cardRules';
import { formatMinutesSeconds, remainingSeconds } from '../../src/main/layout/countdown';
import { chooseStep, phoneDigits, progressPercent, remainingText } from '../../src/main/login/stepRule';
import { validTimeout } from '../../src/main/settings/settingsRules';
import { addressLines, maskCardNumber, profileLabel } from '../../src/main/vault/Cards';
import { filterByName } from '../../src/main/vault/Dashboard';
import { relativeTime } from '../../src/main/vault/relativeTime';

describe('card brands', () => {
  it.each([
    ['6522 0000', 'rupay'],
    ['4111', 'visa'],
    ['5105', 'mastercard'],
    ['2221', 'mastercard'],
    ['2720', 'mastercard'],
    ['3782', 'amex'],
    ['3400', 'amex'],
    ['6011', 'discover'],
    ['6500', 'discover'],
    ['6445', 'discover'],
    ['6221', 'discover'],
    ['3600', 'diners'],
    ['3800', 'diners'],
    ['3050', 'diners'],
    ['3900', 'diners'],
    ['3530', 'jcb'],
    ['3589', 'jcb'],
    ['3590', 'unknown'],
    ['1234', 'unknown'],
    ['', 'unknown'],
  ])('%s is %s', (digits, brand) => expect(detectBrand(digits)).toBe(brand));
});

describe('card validation', () => {
  const now = new Date(2026, 11, 27);
  const ok = { cardholdername: 'A B', cardnumber: '4111 1111 1111 1111', expirydate: '12/26', cvv: '123' };
  it.each([
    ['a valid visa', {}, {}],
    ['a blank holder', { cardholdername: '  ' }, { cardholdername: 'Card Holder Name is required' }],
    ['a visa of 17 digits passing Luhn', { cardnumber: '4111 1111 1111 1111 3' }, { cardnumber: 'Enter a valid card number' }],
    ['a failing Luhn check', { cardnumber: '4111 1111 1111 1112' }, { cardnumber: 'Enter a valid card number' }],
    ['an unknown brand', { cardnumber: '1234 5678 9012 3452' }, { cardnumber: 'Enter a valid card number' }],
    ['the month before', { expirydate: '11/26' }, { expirydate: 'Card expired' }],
    ['the current month', { expirydate: '12/26' }, {}],
    ['month 13', { expirydate: '13/27' }, { expirydate: 'Expiry must be MM/YY' }],
    ['no slash', { expirydate: '1227' }, { expirydate: 'Expiry must be MM/YY' }],
    ['a short CVV', { cvv: '12' }, { cvv: 'CVV must be 3 digits' }],
    ['an amex with a 3-digit CVV', { cardnumber: '3782 822463 10005', cvv: '123' }, { cvv: 'CVV must be 4 digits' }],
    ['an amex with 4 digits', { cardnumber: '3782 822463 10005', cvv: '1234' }, {}],
  ])('%s', (_n, change, errors) => expect(validateCard({ ...ok, ...change }, now)).toEqual(errors));

  it('the 17-digit visa number really passes Luhn', () => expect(luhnOk('41111111111111113')).toBe(true));

  it.each([
    ['4111111111111111', '4111 1111 1111 1111'],
    ['378282246310005', '3782 822463 10005'],
    ['3782 8224 6310 0059 99', '3782 822463 10005'],
    ['41-11 ab11', '4111 11'],
  ])('number %s is written %s', (input, out) => expect(formatCardNumber(input)).toBe(out));
  it.each([
    ['1', '1'],
    ['12', '12'],
    ['122', '12/2'],
    ['1227', '12/27'],
    ['12/279', '12/27'],
  ])('expiry %s is written %s', (input, out) => expect(formatExpiry(input)).toBe(out));
  it('CVV keeps 3 digits, 4 for amex', () => {
    expect(formatCvv('12a345', 'visa')).toBe('123');
    expect(formatCvv('12a345', 'amex')).toBe('1234');
  });
  it.each([
    ['4111 1111 1111 1111', '•••• 1111'],
    ['', '••••'],
    [undefined, '••••'],
  ])('card number %j is listed as %s', (n, out) => expect(maskCardNumber(n)).toBe(out));
});

describe('relative times', () => {
  const now = Date.parse('2026-12-27T12:00:00.000Z');
  it.each([
    ['2026-12-27T12:00:00.000Z', 'now'],
    ['2026-12-27T11:59:30.000Z', '30 seconds ago'],
    ['2026-12-27T11:58:00.000Z', '2 minutes ago'],
    ['2026-12-27T09:00:00.000Z', '3 hours ago'],
    ['2026-12-26T12:00:00.000Z', 'yesterday'],
    ['2026-12-24T12:00:00.000Z', '3 days ago'],
    ['2026-12-13T12:00:00.000Z', '2 weeks ago'],
    ['2026-10-28T12:00:00.000Z', '2 months ago'],
    ['2025-12-27T12:00:00.000Z', 'last year'],
    ['2023-12-27T12:00:00.000Z', '3 years ago'],
    ['2026-12-28T12:00:00.000Z', 'tomorrow'],
    ['not a date', ''],
    ['', ''],
  ])('%s reads %j', (date, text) => expect(relativeTime(date, now)).toBe(text));
});

describe('login step rule', () => {
  it.each([
    [{ pass: 'p', isAuth: false, isotpverified: true, isnewuser: false }, { route: '/masterkeyverify-v2' }],
    [{ pass: 'p', isAuth: true, isotpverified: true, isnewuser: false }, { route: '/dashboard' }],
    [{ pass: null, isAuth: true, isotpverified: true, isnewuser: true }, { route: '/dashboard' }],
    [{ pass: null, isAuth: false, isotpverified: true, isnewuser: true }, { step: 'MasterKeySetup' }],
    [{ pass: null, isAuth: false, isotpverified: true, isnewuser: false }, { step: 'MasterKeyLogin' }],
    [{ pass: null, isAuth: true, isotpverified: false, isnewuser: false }, { step: 'Phone' }],
    [{ pass: '', isAuth: false, isotpverified: false, isnewuser: true }, { step: 'Phone' }],
  ])('%j goes to %j', (inputs, out) => expect(chooseStep(inputs)).toEqual(out));

  it.each([
    ['98 76a54-32101234', '9876543210'],
    ['12345', '12345'],
    ['', ''],
  ])('phone input %j keeps %j', (input, out) => expect(phoneDigits(input)).toBe(out));

  it.each([
    [0, '1:00', 0],
    [1, '0:59', 2],
    [30, '0:30', 50],
    [59, '0:01', 98],
    [60, '0:00', 100],
    [75, '0:00', 100],
  ])('after %i s: %s and %i %%', (elapsed, text, pct) => {
    expect(remainingText(elapsed)).toBe(text);
    expect(progressPercent(elapsed)).toBe(pct);
  });
});

describe('header countdown', () => {
  const t0 = Date.parse('2026-12-27T10:00:00.000Z');
  it.each([
    [5, 0, 300, '05:00'],
    [5, 299_500, 0, '00:00'],
    [5, 241_000, 59, '00:59'],
    [2, 61_000, 59, '00:59'],
    [5, 300_000, 0, '00:00'],
  ])('%i min, %i ms later: %i s', (minutes, later, left, text) => {
    const r = remainingSeconds(new Date(t0).toISOString(), minutes, t0 + later);
    expect(r).toBe(left);
    expect(formatMinutesSeconds(r)).toBe(text);
  });
  it('an unknown time counts nothing', () => expect(remainingSeconds(null, 2, t0)).toBe(0));
});

describe('lists', () => {
  const list = [{ name: 'GitHub' }, { name: 'Mail' }, { name: 'gitlab' }];
  it.each([
    ['gi', 3],
    [' g ', 3],
    ['git', 2],
    ['GIT', 2],
    ['mai', 1],
    ['xyz', 0],
  ])('search %j shows %i', (s, n) => expect(filterByName(list, s)).toHaveLength(n));
  it('address lines skip empty parts', () => {
    expect(addressLines({ name: 'H', line1: 'A', line2: '', line3: 'C', city: 'Pune', state: '', zipcode: '411001', country: 'India' })).toEqual([
      'A', 'C', 'Pune, 411001 • India',
    ]);
  });
  it.each([
    ['dateOfBirth', 'Date Of Birth'],
    ['nickname', 'Nickname'],
  ])('profile label of %s is %s', (k, l) => expect(profileLabel(k)).toBe(l));
});

describe('session timeout', () => {
  it.each([
    ['2', 2],
    ['10', 10],
    ['5', 5],
    ['0', null],
    ['11', null],
    ['', null],
    ['2.5', null],
    ['-3', null],
  ])('%j is %j', (typed, v) => expect(validTimeout(typed)).toBe(v));
});
