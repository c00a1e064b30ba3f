// The roles the engine reads from a field's own attributes and label.
import { describe, expect, it } from 'vitest';
import { classifyFieldText, type FieldText } from '../../src/autofill/field_roles';

const field = (f: Partial<FieldText>): FieldText => ({ type: 'text', name: '', id: '', placeholder: '', label: '', autocomplete: '', ...f });

describe('classifyFieldText', () => {
  const cases: Array<[string, Partial<FieldText>, string]> = [
    ['a password field by its type', { type: 'password' }, 'password'],
    ['a passport field is no password', { name: 'passport_no' }, 'unknown'],
    ['"pass" as a word is a password', { label: 'Pass' }, 'password'],
    ['an e-mail field', { label: 'Email or mobile' }, 'email'],
    ['a login word', { name: 'login' }, 'username'],
    ['a customer id', { label: 'Customer ID' }, 'customerid'],
    ['a content box is not a user field', { name: 'user_comment', label: 'comment' }, 'unknown'],
    ['hotel_name holds "tel"', { name: 'hotel_name' }, 'phone'],
    ['a date of birth split by day', { name: 'dob_day' }, 'dob-date'],
    ['birthday autocomplete', { autocomplete: 'bday' }, 'dob'],
    ['a family name', { label: 'Family name' }, 'lastname'],
    ['a full name', { label: 'Your name' }, 'fullname'],
  ];
  it.each(cases)('%s', (_name, f, role) => expect(classifyFieldText(field(f))).toBe(role));
});

describe('user-name fields by the words of their names and labels', () => {
  const names = ['txt_username', 'login_username', 'vb_login_username', 'user_name', 'loginUsername', 'log', 'logn', 'pseudo', 'nickname',
    'userId', 'logonId', 'memberLogin', 'USER_LOGIN', 'ctl00$ContentPlaceHolder1$UserName', 'ctl00$Main$txtUserID'];
  it.each(names)('name %s', (name) => expect(classifyFieldText(field({ name }))).toBe('username'));
  const labels = ['Benutzername', 'Identifiant', "Nom d'utilisateur", 'Nombre de usuario', 'Vartotojo vardas', 'Prisijungimo vardas', 'ユーザー名', 'ログインID'];
  it.each(labels)('label %s', (label) => expect(classifyFieldText(field({ label }))).toBe('username'));
  it('keeps a password name of a login form out', () => {
    expect(classifyFieldText(field({ name: 'user_pass' }))).toBe('unknown');
    expect(classifyFieldText(field({ name: 'pwd' }))).toBe('password');
  });
});
