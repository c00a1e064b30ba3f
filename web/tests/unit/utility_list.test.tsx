import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { snackbarstore } from '../../src/shared/stores';
import { utilitystore } from '../../src/shared/utilitystore';
import { ListCredentials } from '../../src/utility/ListCredentials';
import { UserDetails } from '../../src/utility/UserDetails';
import { buildList, fieldLabel, fieldRows, fingerprintValid, type MirrorRow } from '../../src/utility/listEntries';
import { nodeSeal } from '../support/node_seal.mjs';
import { installFakeBridge, type FakeBridge } from './fake_bridge';

const PASS = '0123456789abcdef0123456789abcdef';
const t = '2026-01-01T10:00:00.000Z';
const fields = (name: string, username: string, password: string, extra: Record<string, string> = {}) => ({
  website: `https://${name.toLowerCase()}.example.com`,
  servicename: name,
  onlyble: false,
  additionalFields: { username, password, ...extra },
  additionalUrls: [],
});
const record = (uid: string, name: string, f: object, onlyble = false) => ({
  version: 1, uid, name, typeofmaindata: 'credentials', fields: nodeSeal(JSON.stringify(f), PASS), onlyble, createdate: t, updatedate: t,
});
const row = (uid: string, name: string, data: string, onlyble = false): MirrorRow => ({
  id: Number(uid.replace(/\D/g, '')) || 1, uid, name, url: `https://${name}.example.com`, onlyble, data, passtype: 'credential', passperiod: 'permanent',
});
const sealedRow = (uid: string, name: string, f: object, onlyble = false) => row(uid, name, nodeSeal(JSON.stringify(record(uid, name, f, onlyble)), PASS), onlyble);
const plainRow = (uid: string, name: string, f: object) => row(uid, name, `  ${JSON.stringify(record(uid, name, f))}`);

let bridge: FakeBridge;
const store = () => utilitystore.getState();
beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  store().reset();
  bridge = installFakeBridge();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('opening rows', () => {
  it('reads sealed rows, plain JSON rows (even with blanks and line breaks), and leaves out what does not open', async () => {
    const sealed = sealedRow('u1', 'GitHub', fields('GitHub', 'octo', 'S3cret!'));
    const broken = { ...sealed, uid: 'u2', data: sealed.data.replace(/(.{16})/g, '$1\n') };
    const rows = [sealed, broken, plainRow('u3', 'Plain', fields('Plain', 'pl', 'pw')), row('u4', 'Bad', 'U2FsdGVkX1+garbage=='), row('u5', 'Other', nodeSeal(JSON.stringify(record('u5', 'Other', fields('O', 'o', 'p'))), 'another pass'))];
    const { entries, problems } = await buildList({ pass: PASS, passdata: rows, urldetecteddetails: null, chromeSessionPasses: [] });
    expect(entries.map((e) => [e.name, e.username])).toEqual([['GitHub', 'octo'], ['GitHub', 'octo'], ['Plain', 'pl']]);
    expect(problems).toEqual(['ListCredentials error decrypting data', 'ListCredentials error decrypting data']);
  });

  it.each([
    ['no pass', { pass: '', passdata: [] }, 'ListCredentials userpass is empty'],
    ['no rows at all', { pass: PASS, passdata: null }, 'ListCredentials passdata is empty'],
    ['nothing opens', { pass: PASS, passdata: [row('x', 'x', 'nonsense')] }, 'ListCredentials no credentials found'],
  ])('%s gives an empty list', async (_n, s, problem) => {
    const out = await buildList({ urldetecteddetails: null, chromeSessionPasses: [], ...s });
    expect(out.entries).toEqual([]);
    expect(out.problems).toContain(problem);
  });

  it('address mode lists the detected passes, not the mirror rows', async () => {
    const out = await buildList({
      pass: PASS,
      passdata: [sealedRow('m', 'Mirror', fields('Mirror', 'm', 'm'))],
      urldetecteddetails: { passes: [sealedRow('d', 'Detected', fields('Detected', 'd', 'd'))] },
      chromeSessionPasses: [],
    });
    expect(out.entries.map((e) => e.name)).toEqual(['Detected']);
  });

  it('field rows: username, password, then the others labelled', () => {
    expect(fieldRows(fields('A', 'me', 'pw', { dateOfBirth: '1990', pin: '', note: 'n' }))).toEqual([
      { name: 'Username', value: 'me', isPassword: false },
      { name: 'Password', value: 'pw', isPassword: true },
      { name: 'Date Of Birth', value: '1990', isPassword: false },
      { name: 'Note', value: 'n', isPassword: false },
    ]);
    expect(fieldLabel('securityQuestionAnswer')).toBe('Security Question Answer');
  });
});

describe('the fingerprint gate', () => {
  const at = (iso: string) => ({ mkey: false, mkeytime: null, ble: true, bletime: iso });
  const checked = Date.parse('2026-03-01T12:00:00.000Z');
  it.each([
    ['maxAuthTime 0 holds one minute: 59 s later', 0, 59_000, true],
    ['maxAuthTime 0 holds one minute: 60 s later', 0, 60_000, false],
    ['maxAuthTime 2: 90 s later', 2, 90_000, true],
    ['maxAuthTime 2: 120 s later', 2, 120_000, false],
  ])('%s', (_n, max, after, want) => {
    expect(fingerprintValid(at(new Date(checked).toISOString()), max, checked + after)).toBe(want);
  });
  it('no check or no time means covered', () => {
    expect(fingerprintValid({ mkey: true, mkeytime: null, ble: false, bletime: null }, 5)).toBe(false);
    expect(fingerprintValid({ mkey: false, mkeytime: null, ble: true, bletime: null }, 5)).toBe(false);
  });
});

describe('the list screen', () => {
  const setUp = () => {
    store().hydrate({
      pass: PASS,
      passdata: [sealedRow('u1', 'GitHub', fields('GitHub', 'octo', 'Real#Pass1')), sealedRow('u2', 'Bank', fields('Bank', 'me', 'b4nk'), true)],
    });
  };

  it('searches the mirror only from 3 characters, then shows and clears the results', async () => {
    setUp();
    render(<ListCredentials onAuthenticate={() => {}} />);
    const field = screen.getByPlaceholderText('Search by name or URL...');
    fireEvent.change(field, { target: { value: ' gi ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.click(screen.getByTitle('Search'));
    const searches = () => bridge.calls.filter((c) => c.cmd === 'handledatabaseoperations').map((c) => JSON.parse(String(c.args.requestjson)));
    expect(searches()).toEqual([]);
    fireEvent.change(field, { target: { value: ' git ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await act(async () => {});
    expect(searches()).toEqual([{ purpose: 'searchpass', model: 'Pass', data: { text: 'git' } }]);
    act(() => store().setsearchPassData([]));
    expect(await screen.findByText('No results for "git"')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Clear search'));
    expect(await screen.findByText('GitHub')).toBeTruthy();
    expect(store().searchPassData).toBeNull();
  });

  it('has no search in address mode and shows the Reset button', () => {
    store().hydrate({ pass: PASS, urldetecteddetails: { passes: [] }, urlDetected: true });
    render(<ListCredentials onAuthenticate={() => {}} />);
    expect(screen.queryByPlaceholderText('Search by name or URL...')).toBeNull();
    expect(screen.getByText('No credentials found')).toBeTruthy();
    fireEvent.click(screen.getByText('Reset'));
    expect(store().urldetecteddetails).toBeNull();
    expect(store().urlDetected).toBe(false);
  });

  it('the pen on the password arms the real password, and the cover asks for the fingerprint screen', async () => {
    setUp();
    const asked = vi.fn();
    render(<ListCredentials onAuthenticate={asked} />);
    fireEvent.click((await screen.findAllByTitle('View credential details'))[0]);
    expect(screen.getByText('••••••••')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Click to fill Password'));
    await act(async () => {});
    expect(bridge.calls.filter((c) => c.cmd === 'simulatetyping').map((c) => c.args)).toEqual([{ texttowrite: 'Real#Pass1' }]);
    fireEvent.click(screen.getByText('Authenticate Biometric ID'));
    expect(asked).toHaveBeenCalledOnce();
  });

  it('the cover goes once a check holds and comes back when it runs out', async () => {
    // The clock ticks are faked; the rows open on the cipher's own time.
    vi.useFakeTimers({ now: Date.parse('2026-03-01T12:00:00.000Z'), toFake: ['Date', 'setInterval', 'clearInterval'] });
    setUp();
    store().hydrate({ maxAuthTime: 0, authdone: { mkey: false, mkeytime: null, ble: true, bletime: '2026-03-01T12:00:00.000Z' } });
    render(<ListCredentials onAuthenticate={() => {}} />);
    await screen.findAllByTitle('View credential details');
    expect(screen.queryByText('Authenticate Biometric ID')).toBeNull();
    act(() => {
      vi.advanceTimersByTime(61_000);
    });
    expect(screen.getByText('Authenticate Biometric ID')).toBeTruthy();
  });
});

describe('Autofill through the browser session', () => {
  const session = (instanceId: string) => ({
    instanceId,
    pass: JSON.stringify(row('s1', 'Shop', nodeSeal(JSON.stringify(fields('Shop', 'buyer', 'Sh0p!pw')), PASS))),
  });

  it.each([
    ['the extension takes it', () => null, 'Autofill triggered'],
    ['the session has gone', () => { throw 'No active browser session'; }, 'No active browser session'],
    ['any other refusal', () => { throw { InternalError: 'boom' }; }, 'Failed to trigger autofill'],
  ])('%s: the session entry sends its fields and says so', async (_n, answer, shown) => {
    bridge.answer('trigger_chrome_autofill', answer);
    store().hydrate({ pass: PASS, chromeSessionPasses: [session('AbC123')] });
    render(<ListCredentials onAuthenticate={() => {}} />);
    fireEvent.click(await screen.findByTitle('View credential details'));
    fireEvent.click(screen.getByText('Autofill'));
    await act(async () => {});
    const sent = bridge.calls.filter((c) => c.cmd === 'trigger_chrome_autofill').map((c) => c.args);
    expect(sent).toHaveLength(1);
    expect(sent[0].instanceId).toBe('AbC123');
    expect(sent[0].passtype).toBe('credential');
    expect(JSON.parse(String(sent[0].credData)).additionalFields.password).toBe('Sh0p!pw');
    expect(snackbarstore.getState().message).toBe(shown);
  });
});

describe('UserDetails', () => {
  it('opens the personal information with the pass, labels camel-case keys, and arms a value; an empty one only warns', async () => {
    store().hydrate({
      pass: PASS,
      personalInfo: { uid: 'p1', fields: nodeSeal(JSON.stringify({ name: 'Asha', email: 'asha@example.org', phone: '', additionalFields: { dateOfBirth: '1990-01-01' } }), PASS) },
    });
    render(<UserDetails />);
    expect(await screen.findByText('Date Of Birth')).toBeTruthy();
    expect(screen.getAllByTestId('field-value').map((e) => e.textContent)).toEqual(['Asha', 'asha@example.org', '—', '1990-01-01']);
    fireEvent.click(screen.getByTitle('Click to fill Email'));
    await act(async () => {});
    expect(bridge.calls.filter((c) => c.cmd === 'simulatetyping').map((c) => c.args)).toEqual([{ texttowrite: 'asha@example.org' }]);
    fireEvent.click(screen.getByTitle('Click to fill Phone'));
    await act(async () => {});
    expect(snackbarstore.getState().message).toBe('Phone value is empty');
    expect(bridge.calls.filter((c) => c.cmd === 'simulatetyping')).toHaveLength(1);
  });

  it('shows the empty box when the fields do not open', () => {
    store().hydrate({ pass: 'another pass', personalInfo: { fields: nodeSeal('{"name":"x"}', PASS) } });
    render(<UserDetails />);
    expect(screen.getByText('No personal information found')).toBeTruthy();
  });
});
