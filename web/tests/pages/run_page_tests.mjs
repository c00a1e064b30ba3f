// Page tests of the main window in Chromium, against the built pages.
//   node tests/pages/run_page_tests.mjs [--dist <built page folder>] [--shots <folder>]
// Exit 77 (skipped) when Chromium is missing, unless CI is set: then it fails.
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { nodeOpen, nodeSeal } from '../support/node_seal.mjs';
import { checkScreen, openPage, pageTestOptions, runPageTests, waitFor } from './harness.mjs';
import { makeNative, PASS, PHONE, storedAccount } from './native_standin.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const options = pageTestOptions(join(here, '..', '..', 'dist'));
const { shots } = options;

// --- fixtures, sealed with Node's crypto ------------------------------------
const t = '2026-01-01T10:00:00.000Z';
const v1 = (uid, kind, name, fields, onlyble = false) =>
  JSON.stringify({ version: 1, uid, name, typeofmaindata: kind, fields, onlyble, createdate: t, updatedate: t });
const cred = (name, website, username, password, onlyble = false, extra = {}) =>
  ({ website, servicename: name, onlyble, additionalFields: { username, password, ...extra }, additionalUrls: [] });
const XSS = '<img src=x onerror=alert(1)>';
const fixtures = [
  { uid: '11', credentials: nodeSeal(v1('l-11', 'credentials', 'GitHub', cred('GitHub', 'github.com', 'octo', 'Str0ng!Pass#1')), PASS) },
  // legacy flat record, stored with line breaks inside the text
  { uid: '12', credentials: nodeSeal(JSON.stringify({ website: 'mail.example.org', servicename: 'Legacy Mail', username: 'old', password: 'abc', onlyble: 'false', createdat: t, updatedat: t, pin: '42', colour: 'red' }), PASS).replace(/(.{20})/g, '$1\n') },
  { uid: '13', credentials: nodeSeal(JSON.stringify({ version: 2, uid: 'x', name: 'Future', typeofmaindata: 'credentials', fields: {} }), PASS) },
  { uid: '14', credentials: 'U2FsdGVkX1+this is not a sealed record at all==' },
  { uid: '15', credentials: nodeSeal(v1('l-15', 'credentials', 'GitLab', cred('GitLab', 'https://gitlab.com', 'lab', 'x')), PASS) },
  { uid: '16', credentials: nodeSeal(v1('l-16', 'credentials', XSS, cred(XSS, 'evil.example.com', XSS, XSS)), PASS) },
  { uid: '17', credentials: nodeSeal(v1('l-17', 'credentials', 'Bank', cred('Bank', 'bank.example.com', 'me', 'b@nkPass99', true), true), PASS) },
  { uid: '21', credentials: nodeSeal(v1('l-21', 'address', 'Home', { name: 'Home', line1: '1 Main St', line2: '', line3: '', city: 'Pune', state: 'MH', zipcode: '411001', country: 'India' }), PASS) },
  { uid: '31', credentials: nodeSeal(v1('l-31', 'credit_cards', 'A Holder', { cardholdername: 'A Holder', cardnumber: '4111 1111 1111 1111', expirydate: '12/30', cvv: '123', cardtype: 'Debit' }), PASS) },
  { uid: '41', credentials: nodeSeal(v1('l-41', 'personal_information', 'Personal Information', { name: 'Asha', email: 'asha@example.org', phone: PHONE, additionalFields: { dateOfBirth: '1990-01-01' } }), PASS) },
];

// --- checks shared by every flow -------------------------------------------
// A screen on the way: checked for accessibility, saved at both window sizes.
const screen = (ctx, name) => checkScreen(ctx, name, shots);

async function afterFlow(ctx, name) {
  await screen(ctx, name);
  const storage = await ctx.page.evaluate(() => ({ local: Object.keys(localStorage), session: Object.keys(sessionStorage), cookie: document.cookie }));
  assert.deepEqual(storage.local.filter((k) => k !== 'isInitDone'), [], 'web storage holds only isInitDone');
  assert.deepEqual(storage.session, []);
  assert.equal(storage.cookie, '');
  assert.deepEqual(ctx.outside, [], 'no request left 127.0.0.1');
  assert.deepEqual(ctx.reports, [], 'no policy violation, alert or dialog');
  const logged = JSON.stringify(ctx.callsOf('loggerfront'));
  for (const secret of [PASS, 'TOKEN-XYZ', 'TOKEN-PIN', 'TOKEN-STORED', 'Str0ng!Pass#1', 'b@nkPass99']) {
    assert.ok(!logged.includes(secret), `no log record holds ${secret.slice(0, 4)}…`);
  }
  await ctx.close();
}

const snackbar = (page) => page.getByTestId('snackbar-message').textContent();
// Waits for a snackbar message that showed since the last wait for it.
const waitSnack = (page, text) => waitFor(() => page.evaluate((t) => {
  const at = window.__vxSnacks.indexOf(t);
  if (at >= 0) window.__vxSnacks.splice(0, at + 1);
  return at >= 0;
}, text), `snackbar "${text}"`);
const lastSealed = (ctx, cmd) => JSON.parse(nodeOpen(ctx.callsOf(cmd).at(-1).credential, PASS));
const names = (page) => page.getByTestId('card-name').allTextContents();

// --- flows -----------------------------------------------------------------
const tests = {
  async 'start-up, phone approval, dashboard and the title bar'(browser, origin) {
    const native = makeNative({ records: fixtures.slice(0, 1) });
    // The phone approves once the approval screen has been looked at.
    let held = true;
    const approve = native.handlers.checkphoneauth;
    native.handlers.checkphoneauth = (args) => (held ? { resultreceived: false, success: false, message: 'pending' } : approve(args));
    const ctx = await openPage(browser, origin, native.handlers);
    const { page } = ctx;
    await page.locator('#phone').waitFor();
    // The cover goes once the start-up latch opens, a moment after the field shows.
    await waitFor(async () => (await page.getByTestId('white-cover').count()) === 0, 'the white cover gone');
    assert.equal(await page.getByTestId('white-cover').count(), 0);
    await screen(ctx, '01a-login');
    assert.equal(await page.evaluate(() => document.body.className), 'os-win');
    // Outside links are plain https links to a new browsing context, which the
    // shell hands to the default browser.
    const outsideLinks = () => page.evaluate(() => [...document.querySelectorAll('a[href]')].map((a) => [a.textContent.trim(), new URL(a.href).protocol, a.target]));
    assert.deepEqual(await outsideLinks(), [['Terms', 'https:', '_blank'], ['Privacy Policy', 'https:', '_blank']]);
    await page.locator('#phone').fill('98 765-43210 77');
    assert.equal(await page.locator('#phone').inputValue(), '9876543210');
    await page.getByRole('button', { name: /Login with mobile/ }).click();
    await page.getByTestId('approval-number').waitFor();
    await screen(ctx, '01b-approval');
    held = false;
    await page.getByTestId('dashboard').waitFor();
    assert.deepEqual(ctx.callsOf('initphoneauth'), [{ mobileno: PHONE }]);
    assert.ok(ctx.callsOf('checkphoneauth').length >= 2);
    assert.deepEqual(await names(page), ['GitHub']);
    assert.equal(await page.getByTestId('signed-in-number').textContent(), `+${PHONE}`);
    assert.deepEqual(await outsideLinks(), [['Setup Guide', 'https:', '_blank'], ['Support', 'https:', '_blank'], ['Privacy Policy', 'https:', '_blank']]);
    // Title bar (bound 500 ms after load).
    await page.waitForTimeout(600);
    const before = ctx.calls.length;
    await page.locator('#win-minimize').click();
    await page.locator('#win-maximize').click();
    await page.locator('#win-close').click();
    await waitFor(() => ctx.calls.slice(before).some((c) => c.cmd === 'plugin:window|close'), 'close');
    const windowCalls = ctx.calls.slice(before).filter((c) => c.cmd.startsWith('plugin:window|')).map((c) => [c.cmd.slice(14), c.args]);
    assert.deepEqual(windowCalls, [
      ['is_minimizable', {}], ['set_minimizable', { value: true }], ['minimize', {}],
      ['is_maximized', {}], ['maximize', {}],
      ['close', {}],
    ]);
    await page.locator('#draggable-area').dispatchEvent('mousedown', { button: 0 });
    await waitFor(() => ctx.callsOf('plugin:window|start_dragging').length === 1, 'start dragging');
    await afterFlow(ctx, '01-dashboard-after-phone-login');
  },

  async 'PIN set-up for a new user'(browser, origin) {
    const native = makeNative({ appData: storedAccount({ token: '', pass: null, isnewuser: true }) });
    const ctx = await openPage(browser, origin, native.handlers);
    const { page } = ctx;
    await page.locator('#sp1').waitFor();
    await screen(ctx, '02a-pin-setup-set');
    for (const [i, d] of [...'1234'].entries()) await page.locator(`#sp${i + 1}`).fill(d);
    await page.locator('#btnPinContinue').click();
    await page.locator('#cp1').waitFor();
    await screen(ctx, '02b-pin-setup-confirm');
    for (const [i, d] of [...'1234'].entries()) await page.locator(`#cp${i + 1}`).fill(d);
    await page.locator('#btnCreatePin').click();
    await page.getByTestId('dashboard').waitFor();
    assert.deepEqual(ctx.callsOf('userauth'), [{ mobileno: PHONE, pass: PASS }]);
    await afterFlow(ctx, '02-pin-setup');
  },

  async 'PIN login: a refused PIN, then the right one'(browser, origin) {
    const native = makeNative({ appData: storedAccount({ token: '', pass: null, isnewuser: false }) });
    const ctx = await openPage(browser, origin, native.handlers);
    const { page } = ctx;
    await page.locator('#mpin1').waitFor();
    await screen(ctx, '03a-pin-login');
    for (const [i, d] of [...'9999'].entries()) await page.locator(`#mpin${i + 1}`).fill(d);
    await page.locator('#btnMasterPin').click();
    await waitSnack(page, 'Error code C-001');
    await page.locator('#mpin1').waitFor();
    assert.equal(await page.getByTestId('login-page').getAttribute('data-step'), 'MasterKeyLogin');
    for (const [i, d] of [...'1234'].entries()) await page.locator(`#mpin${i + 1}`).fill(d);
    await page.locator('#btnMasterPin').click();
    await page.getByTestId('dashboard').waitFor();
    assert.equal(ctx.callsOf('userauth').length, 2);
    assert.equal(ctx.callsOf('userauth')[1].pass, PASS);
    await afterFlow(ctx, '03-pin-login');
  },

  async 'vault from independent fixtures, search and literal names'(browser, origin) {
    const native = makeNative({ appData: storedAccount(), records: fixtures });
    const ctx = await openPage(browser, origin, native.handlers);
    const { page } = ctx;
    await page.getByTestId('dashboard').waitFor();
    await waitFor(async () => (await names(page)).length === 5, 'five password cards');
    assert.deepEqual(await names(page), ['GitHub', 'Legacy Mail', 'GitLab', XSS, 'Bank']);
    assert.equal(await page.locator('img[src="x"]').count(), 0, 'the name is text, not markup');
    await screen(ctx, '04a-tab-passwords');
    await page.getByPlaceholder('Search passwords...').fill('gi');
    assert.equal((await names(page)).length, 5);
    await page.getByPlaceholder('Search passwords...').fill('git');
    assert.deepEqual(await names(page), ['GitHub', 'GitLab']);
    await page.getByPlaceholder('Search passwords...').fill('');
    // The mirror: cleared first, then the five password rows, each opening to its record.
    await waitFor(() => ctx.dbRequests().some((r) => r.purpose === 'bulkadd'), 'bulk add');
    const reqs = ctx.dbRequests();
    assert.deepEqual(reqs.slice(0, 2).map((r) => r.purpose), ['delete', 'bulkadd']);
    const rows = reqs[1].data;
    assert.deepEqual(rows.map((r) => [r.uid, r.url, r.onlyble]), [
      ['11', 'https://github.com', false], ['12', 'https://mail.example.org', false], ['15', 'https://gitlab.com', false],
      ['16', 'https://evil.example.com', false], ['17', 'https://bank.example.com', true],
    ]);
    const legacy = JSON.parse(nodeOpen(rows[1].data, PASS));
    assert.deepEqual(JSON.parse(nodeOpen(legacy.fields, PASS)).additionalFields, { username: 'old', password: 'abc', pin: '42' });
    await waitFor(() => ctx.dbRequests().some((r) => r.purpose === 'readfirstthree'), 'first three rows asked');
    // The other kinds.
    await page.getByRole('button', { name: 'Payment Cards' }).click();
    assert.equal(await page.getByTestId('card-number').textContent(), '•••• 1111 • Expires 12/30');
    assert.deepEqual(await names(page), ['Debit Card']);
    await screen(ctx, '04b-tab-payment-cards');
    await page.getByRole('button', { name: 'Addresses' }).click();
    assert.deepEqual(await names(page), ['Home']);
    await screen(ctx, '04c-tab-addresses');
    await page.getByRole('button', { name: 'Personal Info' }).click();
    const panel = await page.getByTestId('personal-panel').textContent();
    await screen(ctx, '04d-tab-personal-info');
    for (const s of ['Asha', 'asha@example.org', PHONE, 'Date Of Birth', '1990-01-01']) assert.ok(panel.includes(s), s);
    assert.ok(JSON.parse(ctx.callsOf('sendpersonalinfotoutility')[0].personalinfojson).fields.length > 20);
    await page.getByRole('button', { name: 'Passwords' }).click();
    // A card button's hint shows on hover and is gone once the dialog the
    // button opens is up: no browser tooltip (one floats above every page
    // layer and stays on until the pointer moves), the page's own hint instead.
    assert.deepEqual(await page.locator('[data-testid=record-list] [title]').evaluateAll((l) => l.map((e) => e.title)), []);
    const viewButton = page.getByTestId('password-card').nth(3).getByRole('button', { name: 'View' });
    await viewButton.hover();
    await viewButton.getByTestId('button-hint').waitFor();
    assert.equal(await viewButton.getByTestId('button-hint').textContent(), 'View');
    // View shows the literal fields.
    await viewButton.click();
    await page.getByRole('dialog').waitFor();
    assert.equal(await page.getByTestId('button-hint').count(), 0, 'no hint while the dialog is open');
    assert.equal(await page.getByTestId('view-servicename').textContent(), XSS);
    assert.equal(await page.getByTestId('view-username').textContent(), XSS);
    await afterFlow(ctx, '04e-view-dialog');
  },

  async 'the gate: unlocked by a bluetoothevent'(browser, origin) {
    const native = makeNative({ appData: storedAccount(), records: fixtures.slice(6, 7) });
    const ctx = await openPage(browser, origin, native.handlers);
    const { page } = ctx;
    await page.getByTestId('gate-layer').waitFor();
    await page.getByTestId('gate-layer').click();
    await waitFor(() => ctx.callsOf('passviewauthcommand').length === 1, 'passviewauthcommand');
    await waitSnack(page, 'Place your enrolled finger on fingerprint sensor after led turns blue .');
    await ctx.emit('bluetoothevent', { type: 'authresponse', data: JSON.stringify({ commandpurpose: 'PASSVIEWAUTHCHECk', authsuccess: true, reason: null }) });
    await waitFor(async () => (await page.getByTestId('dashboard').getAttribute('data-gate')) === 'unlocked', 'unlocked');
    assert.equal(await page.getByTestId('gate-layer').count(), 0);
    await page.getByTestId('auth-countdown').waitFor();
    assert.match(await page.getByTestId('auth-countdown').textContent(), /0[12]:[0-5][0-9]/);
    await afterFlow(ctx, '05-gate-unlocked');
  },

  async 'the gate: a silent key ends the check after 30 s'(browser, origin) {
    const native = makeNative({ appData: storedAccount(), records: fixtures.slice(6, 7) });
    native.state.ble = { is_connected: false, device_name: 'none', blefirstmsg: false };
    const ctx = await openPage(browser, origin, native.handlers);
    const { page } = ctx;
    await page.clock.install();
    await page.getByTestId('gate-layer').waitFor();
    await page.getByTestId('gate-layer').click();
    await waitFor(() => ctx.callsOf('connecttodevice').length === 1, 'connecttodevice');
    await page.clock.fastForward(29_000);
    assert.equal(ctx.callsOf('resetauthprocess').length, 0);
    await page.clock.fastForward(1_500);
    await waitFor(() => ctx.callsOf('resetauthprocess').length === 1, 'resetauthprocess');
    await waitSnack(page, 'Authentication timed out');
    assert.equal(await page.getByTestId('dashboard').getAttribute('data-gate'), 'locked');
    await afterFlow(ctx, '06-gate-timeout');
  },

  async 'add, edit and delete of each kind'(browser, origin) {
    const native = makeNative({ appData: storedAccount(), records: [] });
    const ctx = await openPage(browser, origin, native.handlers);
    const { page } = ctx;
    await page.getByTestId('dashboard').waitFor();
    const dialog = () => page.getByRole('dialog');
    const uidOf = (name) => native.state.records.find((r) => JSON.parse(nodeOpen(r.credentials, PASS)).name === name)?.uid;

    // Password (made a moment after the list was drawn, to see its date)
    await page.waitForTimeout(1600);
    await page.getByRole('button', { name: 'Add Password' }).click();
    await dialog().getByLabel('Service Name').fill('Forum');
    await dialog().getByLabel('Webpage sign in URL').fill('forum.example.net');
    await dialog().getByLabel('Username').fill('me@forum');
    await dialog().getByLabel('Password', { exact: true }).fill('Pa55word!');
    await dialog().getByRole('button', { name: 'Add New Field' }).click();
    await dialog().getByLabel('Enter Key').fill('password');
    await dialog().getByLabel('Enter Value').fill('overwritten');
    await screen(ctx, '07a-add-password');
    await dialog().getByRole('button', { name: 'Save' }).click();
    await waitSnack(page, 'Successfully saved credentials');
    let r = lastSealed(ctx, 'addcredentials');
    assert.equal(r.version, 1);
    assert.equal(r.typeofmaindata, 'credentials');
    assert.equal(r.name, 'Forum');
    assert.match(r.uid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.deepEqual(r.fields, { website: 'forum.example.net', servicename: 'Forum', onlyble: false, additionalFields: { password: 'Pa55word!', username: 'me@forum' }, additionalUrls: [] });
    await waitFor(async () => (await names(page)).includes('Forum'), 'the new card');
    // A record made after the page's last clock tick is not dated in the future.
    assert.doesNotMatch(await page.getByTestId('card-dates').first().textContent(), /\bin \d/);
    await page.getByTestId('password-card').getByRole('button', { name: 'Edit' }).click();
    assert.equal(await dialog().getByLabel('Username').inputValue(), 'me@forum');
    await screen(ctx, '07b-edit-password');
    await dialog().getByLabel('Username').fill('new@forum');
    await dialog().getByRole('button', { name: 'Update' }).click();
    await waitSnack(page, 'Successfully edited credentials');
    const edit = ctx.callsOf('editcredentials').at(-1);
    assert.equal(edit.uid, uidOf('Forum'));
    const edited = JSON.parse(nodeOpen(edit.credential, PASS));
    assert.equal(edited.uid, edit.uid, 'an edit keeps the back end identifier');
    assert.equal(edited.createdate, r.createdate);
    assert.ok(edited.updatedate >= r.updatedate);
    assert.equal(edited.fields.additionalFields.username, 'new@forum');
    await page.getByTestId('password-card').getByRole('button', { name: 'Delete' }).click();
    await screen(ctx, '07c-delete-confirm');
    await dialog().getByRole('button', { name: 'Confirm' }).click();
    await waitSnack(page, 'Successfully deleted credentials');
    assert.deepEqual(ctx.callsOf('deletecredentials').at(-1), { mobileno: PHONE, uid: edit.uid });
    await waitFor(async () => (await names(page)).length === 0, 'the card gone');

    // Address
    await page.getByRole('button', { name: 'Addresses' }).click();
    await page.getByRole('button', { name: 'Add New Address' }).click();
    const address = { 'Address Name': 'Office', 'Line 1': '2 Park Rd', 'Line 2': 'Floor 3', 'Line 3': 'Desk 9', City: 'Mumbai', State: 'MH', 'Pin Code': '400001', Country: 'India' };
    for (const [label, value] of Object.entries(address)) await dialog().getByLabel(label, { exact: true }).fill(value);
    await screen(ctx, '07d-add-address');
    await dialog().getByRole('button', { name: 'Save' }).click();
    await waitSnack(page, 'Successfully saved address');
    r = lastSealed(ctx, 'addcredentials');
    assert.deepEqual([r.typeofmaindata, r.name, r.onlyble], ['address', 'Office', false]);
    assert.deepEqual(r.fields, { name: 'Office', line1: '2 Park Rd', line2: 'Floor 3', line3: 'Desk 9', city: 'Mumbai', state: 'MH', zipcode: '400001', country: 'India' });
    await waitFor(async () => (await names(page)).includes('Office'), 'address card');
    await page.getByTestId('address-card').getByRole('button', { name: 'Edit' }).click();
    await dialog().getByLabel('City', { exact: true }).fill('Thane');
    await screen(ctx, '07e-edit-address');
    await dialog().getByRole('button', { name: 'Update' }).click();
    await waitSnack(page, 'Successfully edited address');
    assert.equal(lastSealed(ctx, 'editcredentials').fields.city, 'Thane');
    await page.getByTestId('address-card').getByRole('button', { name: 'Delete' }).click();
    await dialog().getByRole('button', { name: 'Confirm' }).click();
    await waitSnack(page, 'Successfully deleted credentials');

    // Payment card
    await page.getByRole('button', { name: 'Payment Cards' }).click();
    await page.getByRole('button', { name: 'Add Payment Card' }).click();
    await dialog().getByLabel('Card Holder Name').fill('Asha K');
    await dialog().getByLabel('Card Type').selectOption('Prepaid');
    await dialog().getByLabel('Card Number').fill('4111111111111111');
    await dialog().getByLabel('Expiry Date').fill('1230');
    await dialog().getByLabel('CVV', { exact: true }).fill('123');
    await screen(ctx, '07f-add-payment-card');
    await dialog().getByRole('button', { name: 'Save' }).click();
    await waitSnack(page, 'Successfully saved credit card');
    r = lastSealed(ctx, 'addcredentials');
    assert.deepEqual([r.typeofmaindata, r.name], ['credit_cards', 'Asha K']);
    assert.deepEqual(r.fields, { cardholdername: 'Asha K', cardnumber: '4111 1111 1111 1111', expirydate: '12/30', cvv: '123', cardtype: 'Prepaid' });
    await waitFor(async () => (await names(page)).includes('Prepaid Card'), 'card');
    await page.getByTestId('payment-card').getByRole('button', { name: 'Edit' }).click();
    await dialog().getByLabel('Card Holder Name').fill('Asha Kumar');
    await screen(ctx, '07g-edit-payment-card');
    await dialog().getByRole('button', { name: 'Update' }).click();
    await waitSnack(page, 'Successfully edited credit card');
    assert.equal(lastSealed(ctx, 'editcredentials').fields.cardholdername, 'Asha Kumar');
    await page.getByTestId('payment-card').getByRole('button', { name: 'Delete' }).click();
    await dialog().getByRole('button', { name: 'Confirm' }).click();
    await waitSnack(page, 'Successfully deleted credentials');

    // Personal information (added and edited; the panel has no delete)
    await page.getByRole('button', { name: 'Personal Info' }).click();
    await page.getByRole('button', { name: 'Edit Profile' }).click();
    await dialog().getByLabel('Name', { exact: true }).fill('Ravi');
    await dialog().getByLabel('Email').fill('ravi@example.org');
    await screen(ctx, '07h-add-personal-info');
    await dialog().getByRole('button', { name: 'Save' }).click();
    await waitSnack(page, 'Successfully saved personal information');
    r = lastSealed(ctx, 'addcredentials');
    assert.deepEqual([r.typeofmaindata, r.name, r.onlyble], ['personal_information', 'Personal Information', false]);
    assert.deepEqual(r.fields, { name: 'Ravi', email: 'ravi@example.org', phone: PHONE, additionalFields: {} });
    await waitFor(async () => (await page.getByTestId('personal-panel').textContent()).includes('Ravi'), 'panel');
    await page.getByRole('button', { name: 'Edit Profile' }).click();
    assert.equal(await dialog().getByLabel('Name', { exact: true }).inputValue(), 'Ravi');
    await dialog().getByLabel('Email').fill('ravi@example.com');
    await screen(ctx, '07i-edit-personal-info');
    await dialog().getByRole('button', { name: 'Update' }).click();
    await waitSnack(page, 'Successfully edited personal information');
    assert.equal(lastSealed(ctx, 'editcredentials').fields.email, 'ravi@example.com');
    // Nothing was ever sent in the clear.
    for (const c of [...ctx.callsOf('addcredentials'), ...ctx.callsOf('editcredentials')]) assert.match(c.credential, /^U2FsdGVkX1/);
    await afterFlow(ctx, '07-records');
  },

  async 'a long vault draws what is in view, scrolls to its end and mirrors every record'(browser, origin) {
    const records = Array.from({ length: 400 }, (_, i) => ({
      uid: String(1000 + i),
      credentials: nodeSeal(v1(`l-${i}`, 'credentials', `Site ${i}`, cred(`Site ${i}`, `site${i}.example.com`, `u${i}`, `Pw-${i}-x!`, i === 399), i === 399), PASS),
    }));
    const native = makeNative({ appData: storedAccount(), records });
    const ctx = await openPage(browser, origin, native.handlers);
    const { page } = ctx;
    await page.locator('[data-testid=record-list][data-count="400"] [data-testid=password-card]').first().waitFor();
    const drawn = await page.getByTestId('password-card').count();
    assert.ok(drawn >= 12 && drawn < 100, `${drawn} cards drawn for a screenful`);
    await waitFor(() => ctx.dbRequests().some((r) => r.purpose === 'bulkadd'), 'bulk add');
    const rows = ctx.dbRequests().find((r) => r.purpose === 'bulkadd').data;
    assert.deepEqual(rows.map((r) => r.uid), records.map((r) => r.uid));
    assert.equal(JSON.parse(nodeOpen(rows[399].data, PASS)).name, 'Site 399');
    // To the end: the last card is drawn, gated, and the first is gone.
    await page.getByTestId('dashboard').evaluate((area) => (area.scrollTop = area.scrollHeight));
    await page.locator('[data-testid=password-card][data-uid="1399"]').waitFor();
    assert.equal(await page.locator('[data-testid=password-card][data-uid="1399"] [data-testid=gate-layer]').count(), 1);
    assert.equal(await page.locator('[data-testid=password-card][data-uid="1000"]').count(), 0);
    // Back to the top, and a search that finds one record far down the list.
    await page.getByTestId('dashboard').evaluate((area) => (area.scrollTop = 0));
    await page.locator('[data-testid=password-card][data-uid="1000"]').waitFor();
    await page.getByPlaceholder('Search passwords...').fill('site 377');
    await waitFor(async () => (await names(page)).join() === 'Site 377', 'one card found');
    await afterFlow(ctx, '08-long-vault');
  },

  async 'settings: save, refusals and log export'(browser, origin) {
    const native = makeNative({ appData: storedAccount() });
    const ctx = await openPage(browser, origin, native.handlers);
    const { page } = ctx;
    await page.getByTestId('dashboard').waitFor();
    await page.getByRole('button', { name: 'Manage Settings' }).click();
    await page.getByTestId('settings').waitFor();
    const timeout = page.getByLabel('Session Timeout');
    await waitFor(async () => (await timeout.inputValue()) === '2', 'loaded settings');
    await screen(ctx, '09a-settings');
    for (const typed of ['0', '11', '']) {
      await timeout.fill(typed);
      await page.getByRole('button', { name: 'Save' }).click();
      await waitSnack(page, 'Session Timeout must be 2 to 10 minutes');
      await page.getByTestId('snackbar').getByRole('button', { name: 'Close' }).click();
    }
    assert.equal(ctx.callsOf('updatesettings').length, 0);
    await timeout.fill('5');
    await page.getByLabel('Auto-Connect Device').check();
    await page.getByRole('button', { name: 'Save' }).click();
    await waitFor(() => ctx.callsOf('updatesettings').length === 1, 'updatesettings');
    assert.deepEqual(ctx.callsOf('updatesettings')[0], {
      appSettings: { id: 1, systemstart: false, autodeviceconnect: true, maxauthtime: 5, main_window_hidden: false, utility_window_hidden: false },
    });
    await waitFor(() => ctx.callsOf('getsettings').length >= 3, 'reload after save');
    await page.getByRole('button', { name: 'Share Logs' }).click();
    await screen(ctx, '09b-share-logs');
    await page.getByRole('button', { name: 'Download Logs' }).click();
    await waitFor(() => ctx.callsOf('plugin:opener|open_path').length === 1, 'open_path');
    assert.deepEqual(ctx.callsOf('plugin:opener|open_path')[0], { path: native.state.exportPath });
    await afterFlow(ctx, '09c-settings-saved');
  },

  async 'logout shows the login screen without the white cover'(browser, origin) {
    const native = makeNative({ appData: storedAccount() });
    const ctx = await openPage(browser, origin, native.handlers);
    const { page } = ctx;
    await page.getByTestId('dashboard').waitFor();
    await page.getByRole('button', { name: 'Logout' }).click();
    await screen(ctx, '10a-logout-confirm');
    await page.getByRole('dialog').getByRole('button', { name: 'Logout' }).click();
    await page.locator('#phone').waitFor();
    assert.equal(await page.getByTestId('white-cover').count(), 0);
    assert.equal(ctx.callsOf('logout_frontend').length, 1);
    assert.equal(ctx.callsOf('startinitprocess').length, 1, 'start-up ran once');
    assert.equal(await page.evaluate(() => localStorage.getItem('isInitDone')), 'false');
    await afterFlow(ctx, '10b-after-logout');
  },
};

await runPageTests(tests, options);
