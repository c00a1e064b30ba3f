// Page tests of the utility button and its form window in Chromium, against
// the built pages, with a scripted native side that keeps one utility state
// and announces it as the program does.
//   node tests/pages/run_utility_page_tests.mjs [--dist <built pages>] [--shots <folder>]
// Exit 77 (skipped) when Chromium is missing, unless CI is set: then it fails.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { nodeOpen, nodeSeal } from '../support/node_seal.mjs';
import { assertAccessible, openPage, pageTestOptions, runPageTests, waitFor } from './harness.mjs';
import { PASS, PHONE } from './native_standin.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const options = pageTestOptions(join(here, '..', '..', 'dist'));
const { dist, shots } = options;
for (const page of ['utilityButton.html', 'utilityButtonForms.html']) {
  if (!existsSync(join(dist, page))) {
    console.error(`FAIL: no ${page} in ${dist} (npm run build)`);
    process.exit(1);
  }
}

// --- fixtures ----------------------------------------------------------------
const t = '2026-01-01T10:00:00.000Z';
const SECRET = 'Real#Pass-77';
const row = (id, name, username, password) => {
  const fields = nodeSeal(JSON.stringify({ website: `https://${name.toLowerCase()}.example.com`, servicename: name, onlyble: false, additionalFields: { username, password }, additionalUrls: [] }), PASS);
  const record = { version: 1, uid: `u-${id}`, name, typeofmaindata: 'credentials', fields, onlyble: false, createdate: t, updatedate: t };
  return { id, uid: `u-${id}`, name, url: `https://${name.toLowerCase()}.example.com`, onlyble: false, data: nodeSeal(JSON.stringify(record), PASS), passtype: 'credential', passperiod: 'permanent' };
};

function emptyState() {
  return {
    initDone: false, platformid: '', phone: '', pass: '', regbledevice: null, bledevice: null, isbluetoothconnected: false,
    isFingerprintAuth: false, passdata: null, searchPassData: null, urlDetected: false, maxAuthTime: 2, urldetecteddetails: null,
    chromeSessionPasses: [], blefirstmsg: false, authdone: { mkey: false, mkeytime: null, ble: false, bletime: null },
    utilityformtoopen: null, personalInfo: null,
  };
}

// The native side of one utility window: the shared state (replaced on every
// set and announced back, own echo included) and the window's geometry.
function utilityNative({ state = emptyState(), screen = null, monitor = { width: 1280, height: 800, scale: 1 }, extra = {} } = {}) {
  const win = { size: null, position: { x: 0, y: 0 }, shown: false };
  const handlers = {
    loggerfront: () => null,
    get_utility_state: () => state,
    set_utility_state: ({ newState }, ctx) => {
      const { currentTabUrl: _ignored, ...kept } = newState;
      state = kept;
      setTimeout(() => ctx.emit('utility_state_updated', JSON.stringify(state)).catch(() => {}), 5);
      return null;
    },
    isbleconnected: () => JSON.stringify({ is_connected: false, device_name: 'none', blefirstmsg: false }),
    request_url_fetch_manual: () => null,
    openutilitybuttonformwindow: () => null,
    getutilitybuttonwindowtoopen: () => screen,
    closeutilitybuttonwindow: () => null,
    'plugin:window|current_monitor': () => ({ name: 'test', position: { x: 0, y: 0 }, size: { width: monitor.width, height: monitor.height }, scaleFactor: monitor.scale }),
    'plugin:window|set_size': ({ width, height }) => {
      win.size = { width, height };
      return null;
    },
    'plugin:window|set_position': ({ x, y }) => {
      win.position = { x, y };
      return null;
    },
    'plugin:window|outer_position': () => win.position,
    'plugin:window|outer_size': () => win.size,
    'plugin:window|show': () => {
      win.shown = true;
      return null;
    },
    'plugin:window|start_dragging': () => null,
    ...extra,
  };
  return { handlers, win, state: () => state };
}

// Headless Chromium does not shoot a viewport under 100 px: the button's
// window is shot from a larger one, clipped to its own size.
async function shoot(page, name) {
  await assertAccessible(page, name);
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  const { width, height } = page.viewportSize();
  if (width < 100 || height < 100) await page.setViewportSize({ width: Math.max(width, 100), height: Math.max(height, 100) });
  await page.screenshot({ path: join(shots, `${name}.png`), omitBackground: true, clip: { x: 0, y: 0, width, height } });
  if (width < 100 || height < 100) await page.setViewportSize({ width, height });
}

async function afterFlow(ctx, name, secrets = [PASS, SECRET]) {
  await shoot(ctx.page, name);
  const storage = await ctx.page.evaluate(() => ({ local: Object.keys(localStorage), session: Object.keys(sessionStorage), cookie: document.cookie }));
  assert.deepEqual(storage.local.filter((k) => k !== 'isInitDone'), [], 'web storage holds only isInitDone');
  assert.deepEqual(storage.session, []);
  assert.deepEqual(ctx.outside, [], 'no request left 127.0.0.1');
  assert.deepEqual(ctx.reports, [], 'no policy violation, alert or dialog');
  assert.deepEqual(ctx.consoleErrors, [], 'no page error');
  const logged = JSON.stringify(ctx.callsOf('loggerfront'));
  for (const s of secrets) assert.ok(!logged.includes(s), `no log record holds ${s.slice(0, 4)}…`);
  await ctx.close();
}

const windowCalls = (ctx, name) => ctx.callsOf(`plugin:window|${name}`);

// The scripts a page has loaded that carry React: its element tag or its
// developer-tools hook, both in every build of react and react-dom.
async function reactScripts(page) {
  const scripts = await page.evaluate(() =>
    performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname).filter((p) => p.endsWith('.js')));
  assert.ok(scripts.length > 0, 'the page loaded its scripts');
  return scripts.filter((p) => /react\.transitional\.element|__REACT_DEVTOOLS_GLOBAL_HOOK__/.test(readFileSync(join(dist, p), 'utf8')));
}
const entryLook = (page, entry) => page.locator(`[data-entry="${entry}"]`).evaluate((b) => ({
  background: getComputedStyle(b).backgroundColor, stroke: b.querySelector('svg').getAttribute('stroke'),
}));
const SELECTED = { background: 'rgb(31, 98, 255)', stroke: '#FFFFFF' };
const UNSELECTED = { background: 'rgba(0, 0, 0, 0)', stroke: '#6E737C' };

// --- flows -------------------------------------------------------------------
const tests = {
  async 'utility button: placement, click zone, drag and the menu without a login'(browser, origin) {
    const native = utilityNative();
    const ctx = await openPage(browser, origin, native.handlers, { path: '/utilityButton.html', viewport: { width: 60, height: 60 } });
    const { page } = ctx;
    const orb = page.getByTestId('orb');
    await orb.waitFor();
    await waitFor(() => windowCalls(ctx, 'set_position').length > 0, 'the first placement');
    // 1280 x 800 at scale 1: a 52 px orb 50 px in from the bottom-right corner.
    assert.deepEqual(windowCalls(ctx, 'set_size')[0], { width: 52, height: 52 });
    assert.deepEqual(windowCalls(ctx, 'set_position')[0], { x: 1178, y: 698 });
    assert.equal(ctx.callsOf('isbleconnected').length, 1);
    // The button stays open all session: its page carries no framework.
    assert.deepEqual(await reactScripts(page), [], 'the utility button page loads React');
    // A press away from the centre drags and opens nothing.
    await page.mouse.move(4, 26);
    assert.equal(await orb.evaluate((e) => getComputedStyle(e).cursor), 'grab');
    await page.mouse.down();
    await page.mouse.up();
    assert.equal(windowCalls(ctx, 'start_dragging').length, 1);
    await page.waitForTimeout(700);
    assert.equal(ctx.callsOf('request_url_fetch_manual').length, 0);
    assert.equal(await page.getByTestId('menu-strip').count(), 0);
    // A click in the zone asks for the tab and opens the strip 500 ms later.
    await page.mouse.move(27, 27);
    assert.equal(await orb.evaluate((e) => getComputedStyle(e).cursor), 'pointer');
    await page.mouse.click(27, 27);
    assert.equal(windowCalls(ctx, 'start_dragging').length, 1, 'no drag from the click zone');
    await waitFor(() => ctx.callsOf('request_url_fetch_manual').length === 1, 'the tab request');
    await page.getByTestId('menu-strip').waitFor();
    assert.deepEqual(windowCalls(ctx, 'set_size').at(-1), { width: 272, height: 52 });
    assert.equal(await page.getByTestId('menu-strip').getAttribute('data-side'), 'left', 'bottom-right orb opens to the left');
    assert.deepEqual(windowCalls(ctx, 'set_position').at(-1), { x: 1178 - 220, y: 698 });
    assert.equal(await page.getByText('Open Vormilex to login').count(), 1);
    assert.equal(await page.locator('[data-entry]').count(), 0);
    await page.setViewportSize({ width: 272, height: 52 });
    await afterFlow(ctx, 'utility-button-no-login');
  },

  async 'utility button: a signed-in menu opens the form window once per screen'(browser, origin) {
    const native = utilityNative({ state: { ...emptyState(), phone: PHONE, pass: PASS } });
    const ctx = await openPage(browser, origin, native.handlers, { path: '/utilityButton.html', viewport: { width: 272, height: 52 } });
    const { page } = ctx;
    await page.getByTestId('orb').waitFor();
    await waitFor(() => windowCalls(ctx, 'set_position').length > 0, 'the first placement');
    await page.waitForTimeout(600); // past the first-state guard
    await page.mouse.click(26, 26);
    await page.locator('[data-entry="listCredentials"]').waitFor();
    await shoot(page, 'utility-button-menu');
    await page.locator('[data-entry="listCredentials"]').click();
    await waitFor(() => ctx.callsOf('openutilitybuttonformwindow').length === 1, 'the form window');
    assert.deepEqual(ctx.callsOf('openutilitybuttonformwindow'), [{ windowtoopen: 'ListCredentials' }]);
    await waitFor(() => native.state().utilityformtoopen === 'ListCredentials', 'the state to reach the native side');
    assert.deepEqual(windowCalls(ctx, 'set_size').at(-1), { width: 52, height: 52 }, 'the menu closed');
    // The same screen again sends nothing.
    await page.mouse.click(26, 26);
    await page.locator('[data-entry="listCredentials"]').waitFor();
    await page.locator('[data-entry="listCredentials"]').click();
    await page.waitForTimeout(400);
    assert.equal(ctx.callsOf('openutilitybuttonformwindow').length, 1);
    const sets = ctx.callsOf('set_utility_state').length;
    await page.waitForTimeout(800);
    assert.equal(ctx.callsOf('set_utility_state').length, sets, 'its own echo is not sent again');
    await afterFlow(ctx, 'utility-button-signed-in');
  },

  async 'utility button: a sign-in fills the open menu, which works by keyboard; a closed form window clears the choice'(browser, origin) {
    const native = utilityNative({ state: { ...emptyState(), utilityformtoopen: 'ListCredentials' } });
    const ctx = await openPage(browser, origin, native.handlers, { path: '/utilityButton.html', viewport: { width: 272, height: 52 } });
    const { page } = ctx;
    await page.getByTestId('orb').waitFor();
    await waitFor(() => windowCalls(ctx, 'set_position').length > 0, 'the first placement');
    await page.waitForTimeout(600); // past the first-state guard
    await page.mouse.click(26, 26);
    await page.getByText('Open Vormilex to login').waitFor();
    await ctx.emit('generalevent', { type: 'logindone', data: { phone: PHONE, pass: PASS } });
    await waitFor(async () => (await page.locator('[data-entry]').count()) === 4, 'the entries after the sign-in');
    // The sign-in reaches the native side and comes back before the next step.
    await waitFor(() => native.state().pass === PASS, 'the sign-in sent');
    await page.waitForTimeout(400);
    assert.equal(await page.getByText('Open Vormilex to login').count(), 0);
    const names = await page.locator('[data-entry]').evaluateAll((bs) => bs.map((b) => [b.getAttribute('data-entry'), b.getAttribute('aria-label'), b.title]));
    assert.deepEqual(names, [
      ['addNewCredential', 'Add New', 'Add New'], ['listCredentials', 'List Credentials', 'List Credentials'],
      ['userDetails', 'User Details', 'User Details'], ['biometric', 'Biometric', 'Biometric'],
    ]);
    for (const name of ['Add New', 'List Credentials', 'User Details', 'Biometric']) {
      assert.equal(await page.getByRole('button', { name, exact: true }).count(), 1, `a button named ${name}`);
    }
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute('data-entry') ?? null);
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'addNewCredential', 'the first Tab reaches the first entry');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'listCredentials');
    // The screen that is open already: marked, nothing sent, the menu stays.
    await page.keyboard.press('Enter');
    await waitFor(async () => (await entryLook(page, 'listCredentials')).background === SELECTED.background, 'the entry marked');
    assert.deepEqual(await entryLook(page, 'listCredentials'), SELECTED);
    assert.deepEqual(await entryLook(page, 'addNewCredential'), UNSELECTED);
    assert.equal(await focused(), 'listCredentials', 'the focus stays on the chosen entry');
    assert.equal(ctx.callsOf('openutilitybuttonformwindow').length, 0);
    await shoot(page, 'utility-button-menu-selected');
    // The form window closes: the mark goes, and the same entry now opens it.
    await ctx.emit('utilitybuttonevent', { type: 'utilityformwindowclosed' });
    await waitFor(async () => (await entryLook(page, 'listCredentials')).background === UNSELECTED.background, 'the mark cleared');
    assert.deepEqual(await entryLook(page, 'listCredentials'), UNSELECTED);
    await waitFor(() => native.state().utilityformtoopen === null, 'the closed screen sent');
    await page.waitForTimeout(400);
    await page.keyboard.press('Enter');
    await waitFor(() => ctx.callsOf('openutilitybuttonformwindow').length === 1, 'the form window');
    assert.deepEqual(ctx.callsOf('openutilitybuttonformwindow'), [{ windowtoopen: 'ListCredentials' }]);
    await page.getByTestId('menu-strip').waitFor({ state: 'detached' });
    await waitFor(() => windowCalls(ctx, 'set_size').at(-1).width === 52, 'the window back to the orb');
    assert.deepEqual(windowCalls(ctx, 'set_size').at(-1), { width: 52, height: 52 }, 'the menu closed');
    await afterFlow(ctx, 'utility-button-keyboard');
  },

  async 'form window: a detected address, the list, an expanded row and its pen'(browser, origin) {
    const rows = [row(1, 'GitHub', 'octo', 'gh-pass'), row(2, 'Shop', 'buyer', SECRET), row(3, 'Mail', 'me', 'mail-pass')];
    const native = utilityNative({ screen: 'ListCredentials', state: { ...emptyState(), phone: PHONE, pass: PASS, passdata: rows }, extra: { simulatetyping: () => 'Text armed' } });
    const ctx = await openPage(browser, origin, native.handlers, { path: '/utilityButtonForms.html', viewport: { width: 360, height: 360 } });
    const { page } = ctx;
    await page.getByText('List of credentials').waitFor();
    // 1280 x 800: 40 % and 45 % give 512 x 360, kept to 360 x 360, centred.
    await waitFor(() => native.win.shown, 'the window shown');
    assert.deepEqual(windowCalls(ctx, 'set_size')[0], { width: 360, height: 360 });
    assert.deepEqual(windowCalls(ctx, 'set_position')[0], { x: 460, y: 220 });
    await waitFor(async () => (await page.locator('li[data-entry]').count()) === 3, 'the mirror rows');
    await ctx.emit('db-event', JSON.stringify({ data: { passes: [rows[1]], url: 'https://shop.example.com/login' }, model: 'Pass', purpose: 'urldetectedpass', result: 'ok' }));
    await waitFor(async () => (await page.locator('li[data-entry]').count()) === 1, 'the address matches');
    assert.equal(await page.getByPlaceholder('Search by name or URL...').count(), 0, 'no search in address mode');
    await page.getByTitle('View credential details').click();
    await page.getByTestId('expanded').waitFor();
    assert.ok((await page.getByTestId('expanded').textContent()).includes('••••••••'));
    await page.getByTitle('Click to fill Password').click();
    await waitFor(() => ctx.callsOf('simulatetyping').length === 1, 'the armed text');
    assert.deepEqual(ctx.callsOf('simulatetyping'), [{ texttowrite: SECRET }]);
    await page.getByTitle('Click to fill Username').click();
    await waitFor(() => ctx.callsOf('simulatetyping').length === 2, 'the user name');
    assert.deepEqual(ctx.callsOf('simulatetyping')[1], { texttowrite: 'buyer' });
    // An address match has no browser session to fill through.
    await page.getByRole('button', { name: 'Autofill' }).click();
    await waitFor(async () => (await page.getByTestId('snackbar-message').allTextContents()).includes('No active Chrome session found'), 'the autofill refusal');
    await afterFlow(ctx, 'utility-form-list');
  },

  async 'form window: Autofill through the browser session, and a session that has gone'(browser, origin) {
    const fields = { website: 'https://shop.example.com', servicename: 'Shop', onlyble: false, additionalFields: { username: 'buyer', password: SECRET }, additionalUrls: [] };
    const sessionRow = { ...row(2, 'Shop', 'buyer', SECRET), data: nodeSeal(JSON.stringify(fields), PASS) };
    let sessionOpen = true;
    const native = utilityNative({
      screen: 'ListCredentials',
      state: { ...emptyState(), phone: PHONE, pass: PASS, chromeSessionPasses: [{ instanceId: 'AbC123', pass: JSON.stringify(sessionRow) }] },
      extra: {
        trigger_chrome_autofill: () => {
          if (!sessionOpen) throw 'No active browser session';
          return null;
        },
      },
    });
    const ctx = await openPage(browser, origin, native.handlers, { path: '/utilityButtonForms.html', viewport: { width: 360, height: 360 } });
    const { page } = ctx;
    await waitFor(async () => (await page.locator('li[data-entry]').count()) === 1, 'the session entry');
    await page.getByTitle('View credential details').click();
    await page.getByRole('button', { name: 'Autofill' }).click();
    await waitFor(async () => (await page.getByTestId('snackbar-message').allTextContents()).includes('Autofill triggered'), 'the fill sent');
    const [sent] = ctx.callsOf('trigger_chrome_autofill');
    assert.equal(sent.instanceId, 'AbC123');
    assert.equal(sent.passtype, 'credential');
    assert.deepEqual(JSON.parse(sent.credData), fields);
    sessionOpen = false;
    await page.getByRole('button', { name: 'Autofill' }).click();
    await waitFor(async () => (await page.getByTestId('snackbar-message').allTextContents()).includes('No active browser session'), 'the gone session');
    // In the narrow window the message keeps to one line, inside the window.
    const box = await page.getByTestId('snackbar').boundingBox();
    const lines = await page.getByTestId('snackbar-message').evaluate(
      (el) => Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight)));
    assert.equal(lines, 1, 'the snackbar message wraps in the form window');
    assert.ok(box.x >= 0 && box.x + box.width <= 360, `the snackbar leaves the window: ${JSON.stringify(box)}`);
    await afterFlow(ctx, 'utility-form-autofill-gone');
  },

  async 'form window: AddNewCredential from the tab address, sealed, refreshed, closed'(browser, origin) {
    const native = utilityNative({
      screen: 'AddNewCredential',
      state: { ...emptyState(), phone: PHONE, pass: PASS },
      extra: {
        requestcurrenttaburl: (_a, ctx) => {
          setTimeout(() => ctx.emit('utilitybuttonevent', JSON.stringify({ data: { clientid: 'c1', weburl: 'https://shop.example.com/login' }, type: 'currenttabinfo' })).catch(() => {}), 20);
          return null;
        },
        addcredentials: () => ({ message: 'Credentials added', uid: 'srv-9' }),
        getcredentialsrefresh: () => null,
      },
    });
    const ctx = await openPage(browser, origin, native.handlers, { path: '/utilityButtonForms.html', viewport: { width: 360, height: 420 } });
    const { page } = ctx;
    await page.getByText('Add New Credential').waitFor();
    await waitFor(async () => (await page.locator('input[name="website"]').inputValue()) === 'https://shop.example.com/login', 'the tab address in the form');
    await page.locator('input[name="servicename"]').fill('Shop');
    await page.locator('input[name="username"]').fill('buyer@example.com');
    await page.locator('input[name="password"]').fill(SECRET);
    await shoot(page, 'utility-form-add');
    await page.getByRole('button', { name: 'Save' }).click();
    await waitFor(() => ctx.callsOf('closeutilitybuttonwindow').length === 1, 'the window to close');
    const order = ctx.calls.map((c) => c.cmd).filter((c) => ['addcredentials', 'getcredentialsrefresh', 'closeutilitybuttonwindow'].includes(c));
    assert.deepEqual(order, ['addcredentials', 'getcredentialsrefresh', 'closeutilitybuttonwindow']);
    const add = ctx.callsOf('addcredentials')[0];
    assert.equal(add.mobileno, PHONE);
    assert.ok(!add.credential.includes(SECRET), 'the credential travels sealed');
    const opened = JSON.parse(nodeOpen(add.credential, PASS));
    assert.equal(opened.name, 'Shop');
    assert.deepEqual(opened.fields.additionalFields, { username: 'buyer@example.com', password: SECRET });
    assert.equal(opened.fields.website, 'https://shop.example.com/login');
    await afterFlow(ctx, 'utility-form-add-saved');
  },

  async 'form window: the user details and the key screens'(browser, origin) {
    const personalInfo = { fields: nodeSeal(JSON.stringify({ name: 'Asha', email: 'asha@example.org', phone: PHONE, additionalFields: { dateOfBirth: '1990-01-01' } }), PASS) };
    for (const [screen, ready, state] of [
      ['UserDetails', (page) => page.getByText('asha@example.org').waitFor(), { personalInfo }],
      ['BioMetric', (page) => page.locator('[data-screen="BioMetric"]').waitFor(), {}],
    ]) {
      const native = utilityNative({ screen, state: { ...emptyState(), phone: PHONE, pass: PASS, ...state } });
      const ctx = await openPage(browser, origin, native.handlers, { path: '/utilityButtonForms.html', viewport: { width: 360, height: 360 } });
      await ready(ctx.page);
      await afterFlow(ctx, `utility-form-${screen}`);
    }
  },
};

await runPageTests(tests, options);
