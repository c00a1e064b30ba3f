// The database requests that every page sends through
// `handledatabaseoperations`; the outcome comes back as a "db-event".
import { invoke, RequestModel, RequestPurpose, type DirectoryRecord, type PassData } from './bridge';
import { log } from './logger';

export const DIRECTORY_SEND_SPACING_MS = 500;

function requestText(purpose: string, model: string, data: unknown): string {
  // Key order is part of the request's form.
  return JSON.stringify({ purpose, model, data: data === undefined ? null : data });
}

// Sends one request; a rejection is logged and swallowed. Answers whether
// the send went through.
async function send(builder: string, purpose: string, model: string, data: unknown): Promise<boolean> {
  try {
    await invoke('handledatabaseoperations', { requestjson: requestText(purpose, model, data) });
    return true;
  } catch (e) {
    log({ message: `${builder} error`, level: 'error', object: e });
    return false;
  }
}

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

export async function createDirectoryToNative(records: DirectoryRecord[] | null | undefined): Promise<void> {
  log({ message: 'createDirectoryToNative called' });
  if (!records || records.length === 0) return;
  for (let i = 0; i < records.length; i++) {
    const r = records[i];
    const data = { dataid: r.dataid, mobileno: r.mobileno, name: r.name, email: r.email };
    if (!(await send('createDirectoryToNative', RequestPurpose.Add, RequestModel.Directory, data))) return;
    if (i + 1 < records.length) await sleep(DIRECTORY_SEND_SPACING_MS);
  }
}

export async function clearPassInNative(): Promise<void> {
  log({ message: 'clearPassInNative called' });
  await send('clearPassInNative', RequestPurpose.Delete, RequestModel.Pass, null);
}

export async function bulkAddPassToNative(rows: PassData[] | null | undefined): Promise<void> {
  log({ message: 'bulkAddPassToNative called' });
  if (!rows || rows.length === 0) return;
  const data = rows.map((r) => ({
    uid: r.uid,
    name: r.name,
    url: r.url,
    onlyble: r.onlyble,
    data: r.data,
    passtype: r.passtype,
    passperiod: r.passperiod,
  }));
  await send('bulkAddPassToNative', RequestPurpose.BulkAdd, RequestModel.Pass, data);
}

export async function searchPassToNative(text: string): Promise<void> {
  log({ message: 'searchPassToNative called' });
  await send('searchPassToNative', RequestPurpose.SearchPass, RequestModel.Pass, { text });
}

export async function readFirstThreePassToNative(): Promise<void> {
  log({ message: 'readFirstThreePassToNative called' });
  await send('readFirstThreePassToNative', RequestPurpose.ReadFirstThree, RequestModel.Pass, null);
}
