// Page tests in Chromium of the PIN boxes as a person uses them: typing the
// four digits in one go, pasting a PIN, and trying again after a refusal,
// with the keyboard only.
//   node tests/pages/pin_entry_pages.test.mjs [--dist <built pages>] [--shots <folder>] [--only <name>]
// Exit 77 (skipped) when Chromium is missing, unless CI is set: then it fails.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, pageTestOptions, runPageTests, waitFor } from './harness.mjs';
import { makeNative, PASS, PHONE, storedAccount } from './native_standin.mjs';

const options = pageTestOptions(join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'dist'));
const { shots } = options;

async function shot(ctx, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await ctx.page.screenshot({ path: join(shots, `${name}.png`) });
}

const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
const boxes = (page, prefix) => page.evaluate((p) => [1, 2, 3, 4].map((i) => document.getElementById(`${p}${i}`).value), prefix);
const masked = (page, prefix) => page.evaluate((p) => [1, 2, 3, 4].map((i) => document.getElementById(`${p}${i}`).type), prefix);
const waitFocus = (page, id) => waitFor(async () => (await focused(page)) === id, `the focus on ${id}`);

async function open(browser, origin, isnewuser) {
  const native = makeNative({ appData: storedAccount({ token: '', pass: null, isnewuser }) });
  const ctx = await openPage(browser, origin, native.handlers);
  await ctx.page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
  await ctx.page.locator(isnewuser ? '#sp1' : '#mpin1').waitFor();
  await waitFor(async () => (await ctx.page.getByTestId('white-cover').count()) === 0, 'the white cover gone');
  return ctx;
}

// A real paste: the text goes to the clipboard, then Control+V in the box.
async function paste(page, id, text) {
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
  await page.locator(`#${id}`).focus();
  await page.keyboard.press('Control+V');
}

const tests = {
  async 'PIN login by keyboard: typed in one go, refused, typed again'(browser, origin) {
    const ctx = await open(browser, origin, false);
    const { page } = ctx;
    await page.locator('#mpin1').focus();
    await page.keyboard.type('9999');
    await waitFocus(page, 'btnMasterPin');
    assert.deepEqual(await masked(page, 'mpin'), ['password', 'password', 'password', 'password']);
    await page.keyboard.press('Enter');
    await waitFor(() => ctx.callsOf('userauth').length === 1, 'the first userauth');
    await waitFor(async () => (await boxes(page, 'mpin')).join('') === '', 'the boxes emptied');
    await waitFocus(page, 'mpin1');
    await shot(ctx, 'pin-entry-01-refused');
    await page.keyboard.type('1234');
    await waitFocus(page, 'btnMasterPin');
    await page.keyboard.press('Enter');
    await page.getByTestId('dashboard').waitFor();
    assert.deepEqual(ctx.callsOf('userauth').map((a) => a.mobileno), [PHONE, PHONE]);
    assert.equal(ctx.callsOf('userauth')[1].pass, PASS);
    await ctx.close();
  },

  async 'a pasted PIN fills the boxes on the login screen'(browser, origin) {
    const ctx = await open(browser, origin, false);
    const { page } = ctx;
    await paste(page, 'mpin1', '1234');
    await waitFocus(page, 'btnMasterPin');
    assert.deepEqual(await boxes(page, 'mpin'), ['1', '2', '3', '4']);
    assert.deepEqual(await masked(page, 'mpin'), ['password', 'password', 'password', 'password']);
    await shot(ctx, 'pin-entry-02-pasted');
    await page.keyboard.press('Enter');
    await page.getByTestId('dashboard').waitFor();
    assert.deepEqual(ctx.callsOf('userauth'), [{ mobileno: PHONE, pass: PASS }]);
    await ctx.close();
  },

  async 'a pasted PIN fills the boxes on the set-up screen, stage by stage'(browser, origin) {
    const ctx = await open(browser, origin, true);
    const { page } = ctx;
    await paste(page, 'sp1', '1234');
    await waitFocus(page, 'btnPinContinue');
    assert.deepEqual(await boxes(page, 'sp'), ['1', '2', '3', '4']);
    await page.keyboard.press('Enter');
    await page.locator('#cp1').waitFor();
    await waitFocus(page, 'cp1');
    await paste(page, 'cp1', '12 34');
    await waitFocus(page, 'btnCreatePin');
    assert.deepEqual(await boxes(page, 'cp'), ['1', '2', '3', '4']);
    await page.keyboard.press('Enter');
    await page.getByTestId('dashboard').waitFor();
    assert.deepEqual(ctx.callsOf('userauth'), [{ mobileno: PHONE, pass: PASS }]);
    await ctx.close();
  },

  async 'two different PINs in set-up return the focus to the first box'(browser, origin) {
    const ctx = await open(browser, origin, true);
    const { page } = ctx;
    await page.locator('#sp1').focus();
    await page.keyboard.type('1234');
    await waitFocus(page, 'btnPinContinue');
    await page.keyboard.press('Enter');
    await waitFocus(page, 'cp1');
    await page.keyboard.type('4321');
    await waitFocus(page, 'btnCreatePin');
    await page.keyboard.press('Enter');
    await page.locator('#sp1').waitFor();
    await waitFocus(page, 'sp1');
    assert.deepEqual(await boxes(page, 'sp'), ['', '', '', '']);
    assert.equal(ctx.callsOf('userauth').length, 0);
    await ctx.close();
  },
};

await runPageTests(tests, options);
