// Loading the vault: fetch the sealed records, open them, sort them by kind,
// and mirror the password records to the native side. The mirror is
// replaced only after a fetch that answered.
import { invoke, isReplyTo, listen, parsePayload, replyFailed, type Unlisten } from '../../shared/bridge';
import { log } from '../../shared/logger';
import { bulkAddPassToNative, clearPassInNative } from '../../shared/requests';
import { makePassDataRows, type InMemoryRecord, type PassDataRow, type ReadOutcome } from '../../shared/sealing';
import { readVaultItems } from './readInWorkers';

export const CLEAR_REPLY_WAIT_MS = 10_000;

// User-timing marks of each load, for measurements.
function mark(name: string) {
  try {
    performance.mark(name);
  } catch {
    // not available
  }
}

export interface VaultLists {
  passwords: InMemoryRecord[];
  addresses: InMemoryRecord[];
  cards: InMemoryRecord[];
  personal: InMemoryRecord | null;
}

export const emptyLists = (): VaultLists => ({ passwords: [], addresses: [], cards: [], personal: null });

interface CredentialsReply {
  hascredentials?: boolean;
  credentials?: { uid: string | number; credentials: string }[];
}

type Item = NonNullable<CredentialsReply['credentials']>[number];

function sortItem(lists: VaultLists, item: Item, r: ReadOutcome | { error: unknown }): void {
  if ('error' in r) {
    log({ message: 'dashboard getCredentialsCallApi error in allcredentials.forEach : ', level: 'error', object: r.error });
    return;
  }
  if (!r.ok) {
    if (r.reason !== 'other-version') {
      log({ message: 'dashboard getCredentialsCallApi error in allcredentials.forEach : ', level: 'error', object: { uid: item.uid, reason: r.reason } });
    }
    return;
  }
  const rec = r.record;
  switch (rec.typeofmaindata) {
    case 'credentials':
      lists.passwords.push(rec);
      break;
    case 'address':
      lists.addresses.push(rec);
      break;
    case 'credit_cards':
      lists.cards.push(rec);
      break;
    case 'personal_information':
      lists.personal = rec;
      break;
    default:
      break;
  }
}

// Every record is opened at once, stage by stage (a large vault on helper
// threads): the browser's cipher runs off the page thread, and the page
// stays free meanwhile. The lists keep the back end's order; a record that
// does not open is left out.
export async function sortRecords(items: CredentialsReply['credentials'], pass: string): Promise<VaultLists> {
  const all = items ?? [];
  const read = await readVaultItems(
    all.map((item) => ({ uid: String(item.uid), sealed: String(item.credentials ?? '') })),
    pass,
  );
  const lists = emptyLists();
  all.forEach((item, i) => sortItem(lists, item, read[i]));
  return lists;
}

// Every row, or a failure when one could not be sealed: a part of the
// mirror is never added.
async function mirrorRows(passwords: InMemoryRecord[], pass: string): Promise<PassDataRow[]> {
  const made = await makePassDataRows(passwords, pass);
  const rows: PassDataRow[] = [];
  made.forEach((row, i) => {
    if (row) rows.push(row);
    else log({ message: 'dashboard getCredentialsCallApi error creating PassData', level: 'error', object: { uid: passwords[i].uid } });
  });
  return rows;
}

// Resolves once the page has drawn what it was given (or soon, when a hidden
// window draws nothing), so the list shows before the mirror's work starts.
function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    const fallback = setTimeout(resolve, 100);
    if (typeof requestAnimationFrame !== 'function') return;
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(fallback);
        resolve();
      }, 0),
    );
  });
}

// Sends the clear once its reply's listener is in place and waits for the
// reply; false after the wait runs out or when no listener could be set.
async function clearMirror(): Promise<boolean> {
  let unlisten: Unlisten | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    let answered: (ok: boolean) => void = () => {};
    const replied = new Promise<boolean>((resolve) => {
      answered = resolve;
      timer = setTimeout(() => resolve(false), CLEAR_REPLY_WAIT_MS);
    });
    try {
      unlisten = await listen('db-event', (e) => {
        try {
          const reply = parsePayload(e.payload);
          if (isReplyTo(reply, 'delete', 'Pass')) answered(!replyFailed(reply));
        } catch {
          // not ours
        }
      });
    } catch {
      // Cleared all the same, but without a reply nothing is added.
      await clearPassInNative();
      return false;
    }
    await clearPassInNative();
    return await replied;
  } finally {
    clearTimeout(timer);
    unlisten?.();
  }
}

export interface LoadDeps {
  phone: string | null;
  pass: string | null;
  onLogout: () => Promise<void>;
  // Called with the new lists as soon as they are read, before the mirror.
  onLists?: (lists: VaultLists) => void;
}

// Answers the new lists, or null when nothing changed (no pass, no phone, a
// failed fetch).
export async function loadVault({ phone, pass, onLogout, onLists }: LoadDeps): Promise<VaultLists | null> {
  log({ message: 'dashboard getCredentialsCallApi called' });
  if (!pass) {
    log({ message: 'dashboard getCredentialsCallApi userpass === null', level: 'error' });
    await onLogout();
    return null;
  }
  if (!phone) {
    log({ message: 'dashboard getCredentialsCallApi error  validPhone', level: 'error' });
    return null;
  }
  let reply: CredentialsReply;
  try {
    reply = await invoke<CredentialsReply>('getcredentials', { mobileno: phone });
    mark('vault-fetched');
  } catch (e) {
    log({ message: 'Failed to load credentials', level: 'error', object: e });
    return null;
  }
  // The mirror is cleared now; its reply is awaited while the records are
  // opened, listed and drawn, and their rows sealed.
  const cleared = clearMirror();
  try {
    let lists: VaultLists;
    if (!reply || reply.hascredentials !== true) {
      log({ message: 'dashboard getCredentialsCallApi user do not have credentials' });
      lists = emptyLists();
    } else {
      lists = await sortRecords(reply.credentials, pass);
    }
    onLists?.(lists);
    mark('vault-listed');
    if (lists.personal) {
      invoke('sendpersonalinfotoutility', { personalinfojson: JSON.stringify(lists.personal) }).catch((e) =>
        log({ message: 'dashboard sendpersonalinfotoutility error', level: 'error', object: e }),
      );
    }
    // The list is drawn first; the mirror is sealed and written after it.
    await afterPaint();
    const rows = await mirrorRows(lists.passwords, pass);
    mark('vault-rows');
    const clearAnswered = await cleared;
    mark('vault-cleared');
    if (!clearAnswered) {
      log({ message: 'dashboard getCredentialsCallApi clearPassInNative got no reply, bulk add skipped', level: 'error' });
    } else if (rows.length > 0) {
      const sent = bulkAddPassToNative(rows);
      // The request is written and handed to the bridge by now.
      mark('vault-mirrored');
      await sent;
    }
    if (!rows.length) mark('vault-mirrored');
    return lists;
  } catch (e) {
    log({ message: 'dashboard getCredentialsCallApi error', level: 'error', object: e });
    return null;
  }
}

// One load at a time; a reload asked for meanwhile runs once afterwards.
export function makeSerialLoader(run: () => Promise<void>): () => Promise<void> {
  let running: Promise<void> | null = null;
  let again = false;
  const start = (): Promise<void> => {
    if (running) {
      again = true;
      return running;
    }
    running = (async () => {
      try {
        do {
          again = false;
          await run();
        } while (again);
      } finally {
        running = null;
      }
    })();
    return running;
  };
  return start;
}
