// The spreadsheet import in Chromium: the workbooks are made here with
// exceljs, the page's downloads are captured and read back.
import assert from 'node:assert/strict';
import ExcelJS from 'exceljs';
import { nodeOpen } from '../support/node_seal.mjs';
import { checkScreen, openPage, waitFor } from './harness.mjs';
import { makeNative, PASS, storedAccount } from './native_standin.mjs';

async function workbook(rows) {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('Sheet1');
  for (const r of rows) ws.addRow(r);
  return Buffer.from(await wb.xlsx.writeBuffer());
}

async function readDownload(download) {
  const chunks = [];
  for await (const c of await download.createReadStream()) chunks.push(c);
  const wb = new ExcelJS.Workbook();
  await wb.xlsx.load(Buffer.concat(chunks));
  const ws = wb.worksheets[0];
  const rows = [];
  ws.eachRow((r) => rows.push(r.values.slice(1)));
  return { name: download.suggestedFilename(), sheet: ws.name, rows };
}

const XLSX = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
const snackbarHas = (page, text) => waitFor(async () => (await page.getByTestId('snackbar-message').allTextContents()).includes(text), `snackbar "${text}"`);

async function openAddDialog(page) {
  await page.getByRole('button', { name: 'Add Password' }).click();
  await page.getByTestId('bulk-import').waitFor();
}

export const importTests = {
  async 'spreadsheet import round trip: template, a refused sheet, an imported one'(browser, origin, { shots }) {
    const native = makeNative({ appData: storedAccount() });
    const ctx = await openPage(browser, origin, native.handlers);
    const { page } = ctx;
    await page.getByTestId('dashboard').waitFor();
    const loaded = () => page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));
    assert.ok(!(await loaded()).some((n) => n.includes('exceljs')), 'the spreadsheet chunk is not part of the first load');
    await openAddDialog(page);
    await checkScreen(ctx, 'import-00-add-dialog', shots);

    // The template.
    const [template] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Download Template' }).click()]);
    const t = await readDownload(template);
    assert.match(t.name, /^vormilex_template_for_bulk_import_\d{4}_\d\d_\d\dT\d\d_\d\d_\d\d_\d{3}Z\.xlsx$/);
    assert.deepEqual([t.sheet, t.rows], ['Sheet1', [['name', 'url', 'username', 'password']]]);
    assert.ok((await loaded()).some((n) => n.includes('exceljs')), 'loaded on demand');

    const input = page.getByTestId('bulk-upload-input');
    // A legacy workbook name is refused before it is read.
    await input.setInputFiles({ name: 'old.xls', mimeType: 'application/vnd.ms-excel', buffer: await workbook([['name']]) });
    await snackbarHas(page, 'Invalid file type. Please upload data in provided template file (.xlsx)');

    // One bad row: nothing saved, the failures come back as a workbook.
    const bad = await workbook([['name', 'url', 'username', 'password'], ['Mail', 'mail.example.org', 'me', 'Pw1!'], ['Broken', 'no site here', 'u', 'p'], ['', 'x.example.org', 'u', 'p']]);
    const [failures] = await Promise.all([
      page.waitForEvent('download'),
      input.setInputFiles({ name: 'mine.xlsx', mimeType: XLSX, buffer: bad }),
    ]);
    const f = await readDownload(failures);
    assert.match(f.name, /^vormilex_bulk_upload_failed_entries_.*\.xlsx$/);
    assert.deepEqual([f.sheet, f.rows], ['Failed Entries', [['Row Number', 'Name', 'Reason'], [3, 'Broken', 'Invalid website URL'], [4, '(Unnamed)', 'Missing required fields']]]);
    await snackbarHas(page, 'Invalid entries found in the provided data. Please check the provided data and try again.');
    assert.equal(ctx.callsOf('addcredentials').length, 0);

    // Capitalised headers, ".XLSX": every row saved, sealed, one at a time.
    const good = await workbook([['Name ', 'URL', 'Username', 'Password'], ['Mail', 'mail.example.org', 'me', 'Pw1!'], ['Code', 'https://code.example.net', 'dev', 'Pw2!']]);
    await input.setInputFiles({ name: 'MINE.XLSX', mimeType: XLSX, buffer: good });
    await snackbarHas(page, 'Bulk credentials imported successfully');
    const sent = ctx.callsOf('addcredentials').map((c) => JSON.parse(nodeOpen(c.credential, PASS)));
    assert.deepEqual(sent.map((r) => [r.name, r.typeofmaindata, r.version, r.onlyble]), [['Mail', 'credentials', 1, false], ['Code', 'credentials', 1, false]]);
    const fields = sent[0].fields;
    assert.deepEqual(fields, { website: 'mail.example.org', servicename: 'Mail', onlyble: false, additionalFields: { username: 'me', password: 'Pw1!' }, additionalUrls: [] });
    await waitFor(async () => (await page.getByRole('dialog').count()) === 0, 'the dialog closed');
    await waitFor(async () => (await page.getByTestId('card-name').allTextContents()).includes('Code'), 'the vault reloaded');
    await checkScreen(ctx, 'import-01-after-import', shots);
    const logged = JSON.stringify(ctx.callsOf('loggerfront'));
    assert.ok(!logged.includes('Pw1!') && !logged.includes('Pw2!'), 'no imported password in a log record');
    assert.deepEqual(ctx.outside, []);
    assert.deepEqual(ctx.reports, [], 'no policy violation');
    await ctx.close();
  },
};
