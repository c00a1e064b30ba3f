// The password dialog's spreadsheet import: the template, reading a workbook
// of credentials, checking every row before anything is saved, and the
// workbook of the rows that failed. The spreadsheet library is loaded only
// when one of these runs, as a chunk of its own.
import { GENERIC_ERROR } from '../../shared/errorCodes';
import { log } from '../../shared/logger';
import { isValidWebsite, makeUid, nowIso, type CredentialFields, type MainDataRecord } from '../../shared/sealing';
import { showSnackbar } from '../../shared/stores';

export const HEADERS = ['name', 'url', 'username', 'password'] as const;
export const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
export const TEMPLATE_PREFIX = 'vormilex_template_for_bulk_import_';
export const FAILURE_PREFIX = 'vormilex_bulk_upload_failed_entries_';

export const MESSAGES = {
  noFile: 'No file selected for upload',
  badType: 'Invalid file type. Please upload data in provided template file (.xlsx)',
  empty: 'Excel file is empty or contains no data rows. Please add data to the template.',
  invalid: 'Invalid entries found in the provided data. Please check the provided data and try again.',
  done: 'Bulk credentials imported successfully',
  missingHeaders: (missing: string[]) => `Invalid Excel file. Missing required headers: ${missing.join(', ')}. Please use the provided template.`,
  incomplete: (saved: number, total: number) => `Bulk import incomplete: ${saved} of ${total} credentials saved`,
};

export interface RowRecord {
  row: number;
  name: string;
  url: string;
  username: string;
  password: string;
}

export interface Failure {
  row: number;
  name: string;
  reason: string;
}

export interface ImportDeps {
  // Seals and sends one record; false when it was not saved.
  save(record: MainDataRecord<CredentialFields>): Promise<boolean>;
  // Hands a workbook to the user under a file name.
  download(name: string, bytes: ArrayBuffer): void;
}

export type ImportOutcome = 'refused' | 'invalid' | 'saved' | 'incomplete';

// "2026-01-01T10:00:00.000Z" -> "2026_01_01T10_00_00_000Z".
export function downloadName(prefix: string, now: Date = new Date()): string {
  return `${prefix}${now.toISOString().replace(/[^A-Za-z0-9]+/g, '_')}.xlsx`;
}

export const isXlsxName = (name: string) => (name.split('.').pop() ?? '').toLowerCase() === 'xlsx' && name.includes('.');

type ExcelModule = typeof import('exceljs');
let excel: Promise<ExcelModule> | null = null;
async function loadExcel(): Promise<ExcelModule> {
  excel ??= import('exceljs').then((m) => ((m as unknown as { default?: ExcelModule }).default ?? m) as ExcelModule);
  return excel;
}

// A cell's value as the text a user sees in it.
export function cellText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (value instanceof Date) return value.toISOString();
  if (typeof value === 'object') {
    const v = value as { richText?: { text: string }[]; text?: unknown; result?: unknown; hyperlink?: unknown; error?: unknown };
    if (Array.isArray(v.richText)) return v.richText.map((r) => r.text).join('');
    if (v.text !== undefined) return cellText(v.text);
    if (v.result !== undefined) return cellText(v.result);
    if (v.hyperlink !== undefined) return cellText(v.hyperlink);
    return '';
  }
  return String(value);
}

async function workbookBytes(sheetName: string, rows: (string | number)[][]): Promise<ArrayBuffer> {
  const ExcelJS = await loadExcel();
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet(sheetName);
  for (const r of rows) ws.addRow(r);
  const buf = await wb.xlsx.writeBuffer();
  return buf as ArrayBuffer;
}

export async function downloadTemplate(deps: Pick<ImportDeps, 'download'>): Promise<void> {
  log({ message: 'AddNewCredential handleTemplateDownload called' });
  try {
    deps.download(downloadName(TEMPLATE_PREFIX), await workbookBytes('Sheet1', [[...HEADERS]]));
  } catch (e) {
    log({ message: 'AddNewCredential handleTemplateDownload error', level: 'error', object: String(e) });
    showSnackbar(GENERIC_ERROR, 'error');
  }
}

async function downloadFailures(deps: ImportDeps, failures: Failure[]): Promise<void> {
  log({ message: 'AddNewCredential generateFailureReport called' });
  try {
    const rows = [['Row Number', 'Name', 'Reason'], ...failures.map((f) => [f.row, f.name || '(Unnamed)', f.reason])];
    deps.download(downloadName(FAILURE_PREFIX), await workbookBytes('Failed Entries', rows));
  } catch (e) {
    log({ message: 'AddNewCredential generateFailureReport Error generating failure report', level: 'error', object: String(e) });
    showSnackbar(GENERIC_ERROR, 'error');
  }
}

// The first sheet as rows of cell texts, with each row's position in the
// sheet. Rows without any value are no entries and are left out.
async function readSheet(bytes: ArrayBuffer): Promise<{ header: string[]; rows: { row: number; cells: Map<string, string> }[] }> {
  const ExcelJS = await loadExcel();
  const wb = new ExcelJS.Workbook();
  await wb.xlsx.load(bytes);
  const ws = wb.worksheets[0];
  if (!ws) return { header: [], rows: [] };
  const texts = (n: number) => {
    const row = ws.getRow(n);
    const out: string[] = [];
    for (let c = 1; c <= row.cellCount; c++) out.push(cellText(row.getCell(c).value).trim());
    return out;
  };
  const header = ws.rowCount >= 1 ? texts(1) : [];
  // Values are looked up by the header as the check reads it: trimmed, lower case.
  const keys = header.map((h) => h.toLowerCase());
  const rows: { row: number; cells: Map<string, string> }[] = [];
  for (let n = 2; n <= ws.rowCount; n++) {
    const cells = texts(n);
    if (cells.every((t) => t === '')) continue;
    const map = new Map<string, string>();
    keys.forEach((k, i) => {
      if (k && !map.has(k)) map.set(k, cells[i] ?? '');
    });
    rows.push({ row: n, cells: map });
  }
  return { header, rows };
}

export function checkRows(rows: RowRecord[]): Failure[] {
  log({ message: 'AddNewCredential processBulkData called' });
  const failures: Failure[] = [];
  for (const r of rows) {
    if (!r.name || !r.url || !r.username || !r.password) failures.push({ row: r.row, name: r.name, reason: 'Missing required fields' });
    else if (!isValidWebsite(r.url)) failures.push({ row: r.row, name: r.name, reason: 'Invalid website URL' });
  }
  return failures;
}

export function credentialRecord(r: RowRecord, now: string = nowIso()): MainDataRecord<CredentialFields> {
  return {
    version: 1,
    uid: makeUid(),
    name: r.name,
    typeofmaindata: 'credentials',
    fields: {
      website: r.url,
      servicename: r.name,
      onlyble: false,
      additionalFields: { username: r.username, password: r.password },
      additionalUrls: [],
    },
    onlyble: false,
    createdate: now,
    updatedate: now,
  };
}

export async function importWorkbook(file: File | null | undefined, deps: ImportDeps): Promise<ImportOutcome> {
  log({ message: 'AddNewCredential handleExcelUpload called' });
  if (!file) {
    log({ message: 'AddNewCredential handleExcelUpload No file selected for upload' });
    showSnackbar(MESSAGES.noFile, 'error');
    return 'refused';
  }
  if (!isXlsxName(file.name)) {
    log({ message: 'AddNewCredential handleExcelUpload Invalid file type. Not an Excel file (.xlsx)' });
    showSnackbar(MESSAGES.badType, 'error');
    return 'refused';
  }
  let bytes: ArrayBuffer;
  try {
    bytes = await readBytes(file);
  } catch {
    bytes = new ArrayBuffer(0);
  }
  if (bytes.byteLength === 0) {
    log({ message: 'AddNewCredential handleExcelUpload Failed to read file data', level: 'error' });
    showSnackbar(GENERIC_ERROR, 'error');
    return 'refused';
  }
  let sheet: Awaited<ReturnType<typeof readSheet>>;
  try {
    sheet = await readSheet(bytes);
  } catch (e) {
    log({ message: 'AddNewCredential handleExcelUpload Error parsing Excel file', level: 'error', object: String(e) });
    showSnackbar(GENERIC_ERROR, 'error');
    return 'refused';
  }
  if (sheet.rows.length < 1) {
    log({ message: 'AddNewCredential handleExcelUpload No data rows found', level: 'error', object: { rows: sheet.rows.length + (sheet.header.length ? 1 : 0) } });
    showSnackbar(MESSAGES.empty, 'error');
    return 'refused';
  }
  const found = sheet.header.map((h) => h.toLowerCase());
  const missing = HEADERS.filter((h) => !found.includes(h));
  if (missing.length > 0) {
    log({ message: 'AddNewCredential handleExcelUpload Missing required headers', level: 'error', object: { expected: HEADERS, found, missing } });
    showSnackbar(MESSAGES.missingHeaders(missing), 'error');
    return 'refused';
  }
  const records: RowRecord[] = sheet.rows.map(({ row, cells }) => ({
    row,
    name: cells.get('name') ?? '',
    url: cells.get('url') ?? '',
    username: cells.get('username') ?? '',
    password: cells.get('password') ?? '',
  }));
  const failures = checkRows(records);
  if (failures.length > 0) {
    showSnackbar(MESSAGES.invalid, 'error');
    await downloadFailures(deps, failures);
    return 'invalid';
  }
  log({ message: 'AddNewCredential createAndSaveBulkCredentials called' });
  const unsaved: Failure[] = [];
  try {
    for (const r of records) {
      // One at a time: each waits for the back end's answer to the last.
      if (!(await deps.save(credentialRecord(r)))) unsaved.push({ row: r.row, name: r.name, reason: 'Not saved' });
    }
  } catch (e) {
    log({ message: 'AddNewCredential createAndSaveBulkCredentials Error creating and saving bulk credentials', level: 'error', object: String(e) });
    showSnackbar(GENERIC_ERROR, 'error');
    return 'incomplete';
  }
  if (unsaved.length === 0) {
    showSnackbar(MESSAGES.done, 'success');
    return 'saved';
  }
  showSnackbar(MESSAGES.incomplete(records.length - unsaved.length, records.length), 'error');
  await downloadFailures(deps, unsaved);
  return 'incomplete';
}

function readBytes(file: File): Promise<ArrayBuffer> {
  if (typeof file.arrayBuffer === 'function') return file.arrayBuffer();
  return new Promise((ok, fail) => {
    const reader = new FileReader();
    reader.onload = () => ok(reader.result as ArrayBuffer);
    reader.onerror = () => fail(reader.error);
    reader.readAsArrayBuffer(file);
  });
}

// Hands a workbook to the shell as a download of the page.
export function browserDownload(name: string, bytes: ArrayBuffer): void {
  const url = URL.createObjectURL(new Blob([bytes], { type: XLSX_TYPE }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}
