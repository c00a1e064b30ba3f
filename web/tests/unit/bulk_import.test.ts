import ExcelJS from 'exceljs';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  downloadName, downloadTemplate, FAILURE_PREFIX, importWorkbook, isXlsxName, MESSAGES, TEMPLATE_PREFIX, type ImportDeps,
} from '../../src/main/forms/bulkImport';
import { snackbarstore } from '../../src/shared/stores';
import { installFakeBridge } from './fake_bridge';

beforeEach(() => {
  installFakeBridge();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  snackbarstore.getState().reset();
});

async function workbook(rows: unknown[][], sheet = 'Sheet1'): Promise<ArrayBuffer> {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet(sheet);
  for (const r of rows) ws.addRow(r);
  return (await wb.xlsx.writeBuffer()) as ArrayBuffer;
}
async function readBack(bytes: ArrayBuffer): Promise<{ sheet: string; rows: unknown[][] }> {
  const wb = new ExcelJS.Workbook();
  await wb.xlsx.load(bytes);
  const ws = wb.worksheets[0];
  const rows: unknown[][] = [];
  ws.eachRow((r) => rows.push((r.values as unknown[]).slice(1)));
  return { sheet: ws.name, rows };
}
const fileOf = (bytes: ArrayBuffer, name = 'import.xlsx') => new File([bytes], name);

function recorder(fail: (i: number) => boolean = () => false) {
  const saved: { name: string; website: string; username: string; password: string }[] = [];
  const downloads: { name: string; bytes: ArrayBuffer }[] = [];
  let i = 0;
  const deps: ImportDeps = {
    save: async (r) => {
      const ok = !fail(i++);
      if (ok) saved.push({ name: r.name, website: r.fields.website, username: r.fields.additionalFields!.username!, password: r.fields.additionalFields!.password! });
      return ok;
    },
    download: (name, bytes) => downloads.push({ name, bytes }),
  };
  return { deps, saved, downloads };
}
const HEAD = ['name', 'url', 'username', 'password'];
const good = (n: number) => [`Site ${n}`, `site${n}.example.com`, `user${n}`, `Pw-${n}!`];
const message = () => snackbarstore.getState().message;

describe('spreadsheet import', () => {
  it('a header-only sheet is refused as empty and saves nothing', async () => {
    const { deps, saved, downloads } = recorder();
    expect(await importWorkbook(fileOf(await workbook([HEAD])), deps)).toBe('refused');
    expect(message()).toBe(MESSAGES.empty);
    expect(saved).toEqual([]);
    expect(downloads).toEqual([]);
  });

  it('one bad row among 100 saves nothing and reports it by its row in the sheet', async () => {
    const rows = Array.from({ length: 100 }, (_, i) => good(i));
    rows[41] = ['', 'x.example.com', 'u', 'p'];
    const { deps, saved, downloads } = recorder();
    expect(await importWorkbook(fileOf(await workbook([HEAD, ...rows])), deps)).toBe('invalid');
    expect(message()).toBe(MESSAGES.invalid);
    expect(saved).toEqual([]);
    expect(downloads).toHaveLength(1);
    expect(downloads[0].name.startsWith(FAILURE_PREFIX)).toBe(true);
    // The header is row 1, so the 42nd data row is row 43.
    expect(await readBack(downloads[0].bytes)).toEqual({ sheet: 'Failed Entries', rows: [['Row Number', 'Name', 'Reason'], [43, '(Unnamed)', 'Missing required fields']] });
  });

  it('an address that is no website fails as such; one without a scheme passes as written', async () => {
    const { deps, downloads, saved } = recorder();
    await importWorkbook(fileOf(await workbook([HEAD, ['Bad', 'not a url', 'u', 'p'], good(1)])), deps);
    expect((await readBack(downloads[0].bytes)).rows[1]).toEqual([2, 'Bad', 'Invalid website URL']);
    expect(saved).toEqual([]);
    const second = recorder();
    expect(await importWorkbook(fileOf(await workbook([HEAD, good(1)])), second.deps)).toBe('saved');
    expect(second.saved[0].website).toBe('site1.example.com');
  });

  it.each([
    ['capitals and blanks', ['Name ', 'URL', ' UserName', 'PASSWORD'], 'saved'],
    ['reordered, with an extra column', ['password', 'notes', 'url', 'name', 'username'], 'saved'],
  ])('headers in %s are read', async (_what, header, outcome) => {
    const order = (h: string) => ({ name: 'Mail', url: 'mail.example.org', username: 'me', password: 'S3cret!', notes: 'n' })[h.trim().toLowerCase() as 'name'];
    const { deps, saved } = recorder();
    expect(await importWorkbook(fileOf(await workbook([header, header.map(order)])), deps)).toBe(outcome);
    expect(saved).toEqual([{ name: 'Mail', website: 'mail.example.org', username: 'me', password: 'S3cret!' }]);
    expect(message()).toBe(MESSAGES.done);
  });

  it('missing headers are named', async () => {
    const { deps } = recorder();
    expect(await importWorkbook(fileOf(await workbook([['name', 'link', 'user', 'password'], good(1)])), deps)).toBe('refused');
    expect(message()).toBe('Invalid Excel file. Missing required headers: url, username. Please use the provided template.');
  });

  it.each([
    ['import.XLSX', 'saved'],
    ['import.Xlsx', 'saved'],
    ['import.xls', 'refused'],
    ['import.csv', 'refused'],
    ['xlsx', 'refused'],
  ])('%s is %s', async (name, outcome) => {
    const { deps } = recorder();
    expect(await importWorkbook(fileOf(await workbook([HEAD, good(1)]), name), deps)).toBe(outcome);
    if (outcome === 'refused') expect(message()).toBe(MESSAGES.badType);
    expect(isXlsxName(name)).toBe(outcome === 'saved');
  });

  it('a failed save in the middle is reported with the rows not saved', async () => {
    const { deps, saved, downloads } = recorder((i) => i === 2);
    expect(await importWorkbook(fileOf(await workbook([HEAD, good(0), good(1), good(2), good(3)])), deps)).toBe('incomplete');
    expect(saved.map((s) => s.name)).toEqual(['Site 0', 'Site 1', 'Site 3']);
    expect(message()).toBe('Bulk import incomplete: 3 of 4 credentials saved');
    expect(snackbarstore.getState().severity).toBe('error');
    expect((await readBack(downloads[0].bytes)).rows).toEqual([['Row Number', 'Name', 'Reason'], [4, 'Site 2', 'Not saved']]);
  });

  it.each([
    [null, MESSAGES.noFile],
    [new File([], 'empty.xlsx'), 'Error code C-001'],
    [new File(['not a zip'], 'broken.xlsx'), 'Error code C-001'],
  ])('%#: an unusable file is refused with its message', async (file, text) => {
    const { deps, saved } = recorder();
    expect(await importWorkbook(file, deps)).toBe('refused');
    expect(message()).toBe(text);
    expect(saved).toEqual([]);
  });
});

describe('download names and the template', () => {
  it.each([
    [TEMPLATE_PREFIX, '2026-01-01T10:00:00.000Z', 'vormilex_template_for_bulk_import_2026_01_01T10_00_00_000Z.xlsx'],
    [FAILURE_PREFIX, '2026-12-27T06:05:09.120Z', 'vormilex_bulk_upload_failed_entries_2026_12_27T06_05_09_120Z.xlsx'],
  ])('%s at %s', (prefix, at, name) => expect(downloadName(prefix, new Date(at))).toBe(name));

  it('the template is one sheet with the four headers', async () => {
    const { deps, downloads } = recorder();
    await downloadTemplate(deps);
    expect(downloads[0].name).toMatch(/^vormilex_template_for_bulk_import_\d{4}_\d\d_\d\dT\d\d_\d\d_\d\d_\d{3}Z\.xlsx$/);
    expect(await readBack(downloads[0].bytes)).toEqual({ sheet: 'Sheet1', rows: [HEAD] });
  });
});
