// Page tests of the main window's biometric screen and the spreadsheet
// import in Chromium, against the built pages and a scripted native side.
//   node tests/pages/biometric_import_pages.test.mjs [--dist <built pages>] [--shots <folder>] [--only <name>]
// Exit 77 (skipped) when Chromium is missing, unless CI is set: then it fails.
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { checkScreen, openPage, pageTestOptions, runPageTests, waitFor } from './harness.mjs';
import { importTests } from './import_flows.mjs';
import { makeNative, PHONE, storedAccount } from './native_standin.mjs';

const options = pageTestOptions(join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'dist'));
const { shots } = options;

const TODELETE = 'TODELETEFINGER';
const finger = (id, slot) => JSON.stringify({ id, deviceFingerprintId: String(id % 100), fingerprintSlot: slot });

// The key's side of the conversation: the back end's finger list and the
// device commands, answered as the program does.
function fingerNative(initial) {
  const native = makeNative({ appData: storedAccount() });
  const fingers = [...initial];
  Object.assign(native.handlers, {
    getuserfingerprint: () => ({ fingerprint: fingers.length > 0, message: 'ok', fingerprints: [...fingers] }),
    startenrollprocess: () => ({ result: 'ok' }),
    adduserfingerprint: ({ fingerprintslotname, fingerprintid }) => {
      fingers.push(finger(200 + fingers.length, fingerprintslotname));
      return { fingerprint: true, message: `added ${fingerprintid}`, fingerprints: [...fingers] };
    },
    deletefingerauthcommand: () => ({ result: 'ok', reason: null }),
    deleteuserfingerprint: ({ fingerprintslotid }) => {
      const at = fingers.findIndex((f) => JSON.parse(f).id === fingerprintslotid);
      if (at >= 0) fingers.splice(at, 1);
      return { fingerprint: fingers.length > 0, message: 'deleted', fingerprints: [...fingers] };
    },
    resetdeleteprocess: () => 'Delete state reset',
    disconnectthedevice: () => 'disconnection in progress...',
  });
  native.state.ble = { is_connected: false, device_name: 'none', blefirstmsg: false };
  return native;
}

const shot = (ctx, name) => checkScreen(ctx, name, shots);

async function openBiometric(browser, origin, native, route) {
  const ctx = await openPage(browser, origin, native.handlers);
  if (route) await ctx.page.context().route('**/assets/demoVideo-*.webm', route);
  await ctx.page.getByTestId('dashboard').waitFor();
  await ctx.page.getByRole('button', { name: 'Manage Biometric ID' }).click();
  await ctx.page.getByTestId('biometric').waitFor();
  await waitFor(() => ctx.callsOf('getuserfingerprint').length === 1, 'the finger list');
  return ctx;
}

const bt = (ctx, type, data) => ctx.emit('bluetoothevent', { type, data });
const rowButton = (page, slot) => page.locator(`[data-testid=finger-row][data-slot=${slot}] button`);
const snackbarHas = (page, text) => waitFor(async () => (await page.getByTestId('snackbar-message').allTextContents()).includes(text), `snackbar "${text}"`);

const tests = {
  async 'enrolment and deletion driven by the key\'s events'(browser, origin) {
    const native = fingerNative([finger(101, 'LEFT_THUMB')]);
    const ctx = await openBiometric(browser, origin, native);
    const { page } = ctx;
    assert.equal(await page.getByTestId('device-state').textContent(), 'Disconnected');
    assert.ok(await page.getByTestId('connect-hint').isVisible());
    await shot(ctx, 'biometric-00a-disconnected');
    await bt(ctx, 'deviceConnected', { device_name: 'vrx-0042' });
    await bt(ctx, 'blefirstmessage', {});
    await waitFor(async () => (await page.getByTestId('device-ready').textContent()) === 'Device Ready to Use...', 'the key ready');
    assert.equal(await page.getByTestId('device-name').textContent(), 'vrx-0042');
    assert.equal(await page.getByTestId('demo-video').count(), 0, 'no demonstration while a finger is enrolled');
    assert.equal(await rowButton(page, 'LEFT_THUMB').textContent(), 'Delete');
    await shot(ctx, 'biometric-00b-ready');

    // Enrol the left index finger on an 11-touch key.
    await rowButton(page, 'LEFT_INDEX').click();
    await page.getByText('Would you like to enroll LEFT INDEX?').waitFor();
    await shot(ctx, 'biometric-01a-enroll-confirm');
    await page.getByRole('dialog').getByRole('button', { name: 'Confirm' }).click();
    await page.getByText('LEFT INDEX finger selected').waitFor();
    assert.deepEqual(ctx.callsOf('startenrollprocess'), [{ fingertoenroll: 'LEFT_INDEX' }]);
    const text = () => page.getByTestId('enroll-progress-text').textContent();
    await waitFor(async () => (await text()) === 'Tap your selected finger on fingerprint sensor for 1 second and remove immediately', 'the prompt after 2 s', 4000);
    await bt(ctx, 'enrollresult', { enrollsuccess: true, reason: 'startenroll', details: JSON.stringify({ value: '7' }) });
    const ring = page.getByTestId('enroll-ring');
    assert.equal(await ring.getAttribute('data-segments'), '11');
    for (const [value, lit, expect] of [[10, 1, 'Great! Please repeat the same for 10 more times'], [6, 5, 'Great! Please repeat the same for 6 more times'], [1, 10, 'Great! Please repeat the same for 1 more time'], [0, 11, 'Wait — we are saving Fingerprint']]) {
      await bt(ctx, 'enrollresult', JSON.stringify({ enrollsuccess: true, reason: 'progress', details: JSON.stringify({ value: String(value) }) }));
      await waitFor(async () => (await ring.getAttribute('data-lit')) === String(lit) && (await text()) === expect, `progress ${value}`);
      if (value === 6) await shot(ctx, 'biometric-01b-enrolling');
    }
    await bt(ctx, 'enrollresult', { enrollsuccess: true, reason: 'fingerenrolled', details: '' });
    await snackbarHas(page, 'Fingerprint enrolled successfully');
    assert.deepEqual(ctx.callsOf('adduserfingerprint'), [{ mobileno: PHONE, deviceid: 'dev-1', fingerprintslotname: 'LEFT_INDEX', fingerprintid: '7' }]);
    await waitFor(async () => (await page.getByRole('dialog').count()) === 0, 'the progress dialog closed');
    assert.equal(await rowButton(page, 'LEFT_INDEX').textContent(), 'Delete');
    await shot(ctx, 'biometric-01c-enrolled');

    // Delete the thumb: the key checks the finger, then the back end forgets it.
    await rowButton(page, 'LEFT_THUMB').click();
    await page.getByText('Please authenticate to remove the fingerprint for Left Thumb.').waitFor();
    await shot(ctx, 'biometric-02a-remove-confirm');
    await page.getByRole('dialog').getByRole('button', { name: 'Confirm' }).click();
    await snackbarHas(page, 'Please authenticate your LEFT THUMB finger ');
    assert.deepEqual(ctx.callsOf('deletefingerauthcommand'), [{ fingertodelete: { id: 101, deviceFingerprintId: '1', fingerprintSlot: 'LEFT_THUMB' } }]);
    await bt(ctx, 'fingerdeleted', { commandpurpose: TODELETE, fingerdeleted: true });
    await snackbarHas(page, 'Fingerprint Deleted successfully');
    // The registered device's id, not the connected key's name.
    assert.deepEqual(ctx.callsOf('deleteuserfingerprint'), [{ mobileno: PHONE, deviceid: 'dev-1', fingerprintslotid: 101 }]);
    await waitFor(async () => (await rowButton(page, 'LEFT_THUMB').textContent()) === 'Enroll', 'the thumb free again');

    // A wrong finger ends the deletion with nothing sent to the back end.
    await rowButton(page, 'LEFT_INDEX').click();
    await page.getByRole('dialog').getByRole('button', { name: 'Confirm' }).click();
    await bt(ctx, 'authresponse', { commandpurpose: TODELETE, authsuccess: false, reason: 'wrongfinger', details: '' });
    await snackbarHas(page, 'Please Authenticate Fingerprint that you want to delete');
    await page.waitForTimeout(200);
    assert.equal(ctx.callsOf('deleteuserfingerprint').length, 1);
    assert.equal(await rowButton(page, 'LEFT_INDEX').textContent(), 'Delete');

    // A lost key closes a running enrolment.
    await page.getByRole('tab', { name: 'Right Hand' }).click();
    await rowButton(page, 'RIGHT_THUMB').click();
    await page.getByRole('dialog').getByRole('button', { name: 'Confirm' }).click();
    await page.getByText('RIGHT THUMB finger selected').waitFor();
    await bt(ctx, 'deviceDisconnected', {});
    await waitFor(async () => (await page.getByRole('dialog').count()) === 0, 'the enrolment closed on disconnect');
    assert.equal(await page.getByTestId('device-state').textContent(), 'Disconnected');
    assert.deepEqual(ctx.outside, []);
    assert.deepEqual(ctx.reports, []);
    await ctx.close();
  },

  async 'five fingers disable every "Enroll" on both hands'(browser, origin) {
    const slots = ['LEFT_THUMB', 'LEFT_INDEX', 'LEFT_MIDDLE', 'LEFT_RING', 'LEFT_LITTLE'];
    const native = fingerNative(slots.map((s, i) => finger(300 + i, s)));
    const ctx = await openBiometric(browser, origin, native);
    const { page } = ctx;
    await page.getByTestId('max-fingers').waitFor();
    await page.getByRole('tab', { name: 'Right Hand' }).click();
    const enroll = page.getByRole('button', { name: 'Enroll' });
    assert.equal(await enroll.count(), 5);
    for (let i = 0; i < 5; i++) {
      assert.equal(await enroll.nth(i).isDisabled(), true);
      assert.equal(await enroll.nth(i).getAttribute('title'), 'Maximum fingerprints reached. Remove an existing fingerprint to enroll a new one.');
    }
    await shot(ctx, 'biometric-03-five-fingers');
    await ctx.close();
  },

  async 'the demonstration closes on "Skip" and shows once'(browser, origin) {
    const native = fingerNative([]);
    const ctx = await openBiometric(browser, origin, native);
    const { page } = ctx;
    await bt(ctx, 'deviceConnected', { device_name: 'Other Key' });
    await page.getByTestId('demo-video').waitFor();
    await waitFor(() => page.evaluate(() => document.querySelector('[data-testid=demo-video] video')?.currentTime > 0), 'the video playing', 5000);
    await shot(ctx, 'biometric-04-demo-video');
    await page.getByRole('button', { name: 'Skip' }).click();
    await waitFor(async () => (await page.getByTestId('demo-video').count()) === 0, 'the layer closed');
    await bt(ctx, 'deviceDisconnected', {});
    await bt(ctx, 'deviceConnected', { device_name: 'Other Key' });
    await page.waitForTimeout(300);
    assert.equal(await page.getByTestId('demo-video').count(), 0, 'at most once per start');
    assert.deepEqual(ctx.reports, [], 'the video is allowed by the policy');
    await ctx.close();
  },

  async 'the demonstration closes when the video fails to load'(browser, origin) {
    const native = fingerNative([]);
    const ctx = await openBiometric(browser, origin, native, (route) => route.abort());
    const { page } = ctx;
    await bt(ctx, 'deviceConnected', { device_name: 'Other Key' });
    await waitFor(() => ctx.callsOf('loggerfront').some((c) => c.options.message === 'Biometric demo video closed'), 'the close record');
    assert.equal(await page.getByTestId('demo-video').count(), 0);
    const why = ctx.callsOf('loggerfront').find((c) => c.options.message === 'Biometric demo video closed');
    assert.match(JSON.stringify(why), /error|play failed/);
    await ctx.close();
  },

  ...importTests,
};

await runPageTests(tests, options);
