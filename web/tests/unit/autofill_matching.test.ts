// The engine's key rules and match scores, on plain field descriptions.
import { describe, expect, it } from 'vitest';
import { canonicalKey, dataKeyMatchesFieldName, detectUsernameFormat, isPasswordKey, roleFitsKey } from '../../src/autofill/key_matching';
import { scoreMatch, type ScoredField } from '../../src/autofill/match_score';

const f = (x: Partial<ScoredField>): ScoredField => ({ label: '', placeholder: '', name: '', id: '', type: 'text', ...x });

describe('scoreMatch', () => {
  const cases: Array<[string, string, string, Partial<ScoredField>, string, number]> = [
    ['an e-mail user name on an e-mail field', 'username', 'email', { type: 'email' }, 'ann@example.org', 90],
    ['a plain user name on an e-mail field', 'username', 'email', { type: 'email' }, 'ann', 80],
    ['ten digits on a telephone field', 'username', 'phone', { type: 'tel' }, '9876543210', 90],
    ['an email key on a User ID field', 'email', 'username', { label: 'user id' }, 'ann@example.org', 0],
    ['a password key on a text field', 'password', 'unknown', { name: 'secret' }, 'pw', 0],
    ['a name key on a first-name field', 'name', 'firstname', { name: 'first' }, 'Ann Lee', 0],
    ['a label equal to the key adds both label rows', 'corpid', 'unknown', { label: 'corpid' }, 'c1', 90 + 75 + 40],
  ];
  it.each(cases)('%s', (_name, key, role, field, value, want) => expect(scoreMatch(key, role, f(field), value)).toBe(want));
});

describe('key rules', () => {
  it('tells the user name formats apart', () => {
    expect(detectUsernameFormat('ann@example.org')).toBe('email');
    expect(detectUsernameFormat('+49 (30) 12345')).toBe('phone');
    expect(detectUsernameFormat('ann.lee')).toBe('username');
    expect(detectUsernameFormat('')).toBe('username');
  });
  it('matches field names that contain the key, but no full name in a name part', () => {
    expect(dataKeyMatchesFieldName('user_email', 'email')).toBe(true);
    expect(dataKeyMatchesFieldName('first_name', 'name')).toBe(false);
    expect(dataKeyMatchesFieldName('phone', 'email')).toBe(false);
  });
  it('knows password keys and canonical forms', () => {
    expect(['password', 'Pass_Word', 'pwd', 'passwd'].map(isPasswordKey)).toEqual([true, true, true, true]);
    expect(['passport', 'passenger'].map(isPasswordKey)).toEqual([false, false]);
    expect(canonicalKey('First_Name - x')).toBe('firstnamex');
  });
  it('lets only fitting roles take a score below 90', () => {
    expect(roleFitsKey('username', 'phone')).toBe(true);
    expect(roleFitsKey('user_name', 'email')).toBe(false);
    expect(roleFitsKey('zipcode', 'zipcode')).toBe(true);
  });
});
