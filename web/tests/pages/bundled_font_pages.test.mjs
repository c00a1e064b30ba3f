// Page tests in Chromium: every text the main window's screens show is drawn
// with the font the pages bring, never with one the machine may lack; a sign
// that font has no glyph for is an icon of the bundle.
//   node tests/pages/bundled_font_pages.test.mjs [--dist <built pages>] [--shots <folder>] [--only <name>]
// Exit 77 (skipped) when Chromium is missing, unless CI is set: then it fails.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, pageTestOptions, runPageTests, waitFor } from './harness.mjs';
import { makeNative, PASS, storedAccount } from './native_standin.mjs';

const options = pageTestOptions(join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'dist'));
const { shots } = options;

// The elements whose own text Chromium drew with a font the page did not
// load (a system font), with the fonts and the text.
async function textsInSystemFonts(page) {
  await page.evaluate(() => document.fonts.ready);
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector: 'body *' });
    const found = [];
    for (const nodeId of nodeIds) {
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      const system = fonts.filter((f) => !f.isCustomFont);
      if (system.length === 0) continue;
      const { outerHTML } = await cdp.send('DOM.getOuterHTML', { nodeId });
      found.push(`${system.map((f) => f.familyName).join(', ')}: ${outerHTML.slice(0, 160)}`);
    }
    return found;
  } finally {
    await cdp.detach();
  }
}

async function check(ctx, name) {
  if (shots) {
    mkdirSync(shots, { recursive: true });
    await ctx.page.screenshot({ path: join(shots, `font-${name}.png`) });
  }
  assert.deepEqual(await textsInSystemFonts(ctx.page), [], `${name}: every text in the bundled font`);
}

const tests = {
  async 'the login steps'(browser, origin) {
    const native = makeNative({ approveAfter: Infinity });
    const ctx = await openPage(browser, origin, native.handlers);
    const { page } = ctx;
    await page.locator('#phone').waitFor();
    await check(ctx, 'phone');
    await page.locator('#phone').fill('9876543210');
    await page.getByRole('button', { name: 'Login with mobile' }).click();
    await page.getByTestId('approval-number').waitFor();
    await check(ctx, 'approval');
    await ctx.close();
  },

  async 'the PIN screens'(browser, origin) {
    for (const [name, appData, ready] of [
      ['pin-login', storedAccount({ token: '', pass: null, isnewuser: false }), '#mpin1'],
      ['pin-setup', storedAccount({ token: '', pass: null, isnewuser: true }), '#sp1'],
      ['pin-verify', storedAccount({ token: '', pass: PASS }), '#vp1'],
    ]) {
      const ctx = await openPage(browser, origin, makeNative({ appData }).handlers);
      await ctx.page.locator(ready).waitFor();
      await waitFor(async () => (await ctx.page.getByTestId('white-cover').count()) === 0, 'the white cover gone');
      await check(ctx, name);
      await ctx.close();
    }
  },

  async 'the dashboard, the biometric screen without a key and the settings'(browser, origin) {
    const native = makeNative({ appData: storedAccount() });
    Object.assign(native.handlers, { getuserfingerprint: () => ({ fingerprint: false, message: 'ok', fingerprints: [] }) });
    native.state.ble = { is_connected: false, device_name: 'none', blefirstmsg: false };
    const ctx = await openPage(browser, origin, native.handlers);
    const { page } = ctx;
    // The demonstration video would cover the screen; this run does not need it.
    await page.context().route('**/assets/demoVideo-*.webm', (r) => r.abort());
    await page.getByTestId('dashboard').waitFor();
    await check(ctx, 'dashboard');
    await page.getByRole('button', { name: 'Manage Biometric ID' }).click();
    await page.getByTestId('connect-hint').waitFor();
    await check(ctx, 'biometric');
    await page.getByRole('button', { name: 'Manage Settings' }).click();
    await page.getByTestId('settings').waitFor();
    await check(ctx, 'settings');
    await ctx.close();
  },
};

await runPageTests(tests, options);
