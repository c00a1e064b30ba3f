// Loading the vault: fetch the sealed records, open them, sort them by kind,
// and mirror the password records to the native side. The mirror is
// replaced only after a fetch that answered.
import { invoke, isReplyTo, listen, parsePayload, replyFailed } from '../../shared/bridge';
import { log } from '../../shared/logger';
import { bulkAddPassToNative, clearPassInNative } from '../../shared/requests';
import { makePassData, readBackendItem, type InMemoryRecord, type PassDataRow } from '../../shared/sealing';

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

export function sortRecords(items: CredentialsReply['credentials'], pass: string): VaultLists {
  const lists = emptyLists();
  for (const item of items ?? []) {
    try {
      const r = readBackendItem(String(item.uid), String(item.credentials ?? ''), pass);
      if (!r.ok) {
        if (r.reason !== 'other-version') {
          log({ message: 'dashboard getCredentialsCallApi error in allcredentials.forEach : ', level: 'error', object: { uid: item.uid, reason: r.reason } });
        }
        continue;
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
    } catch (e) {
      log({ message: 'dashboard getCredentialsCallApi error in allcredentials.forEach : ', level: 'error', object: e });
    }
  }
  return lists;
}

// Sends the clear and waits for its reply (listening first); false after
// the wait runs out.
async function clearMirror(): Promise<boolean> {
  let unlisten: (() => void) | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const replied = new Promise<boolean>((resolve) => {
      timer = setTimeout(() => resolve(false), CLEAR_REPLY_WAIT_MS);
      listen('db-event', (e) => {
        try {
          const reply = parsePayload(e.payload);
          if (isReplyTo(reply, 'delete', 'Pass')) resolve(!replyFailed(reply));
        } catch {
          // not ours
        }
      })
        .then((u) => {
          unlisten = u;
        })
        .catch(() => resolve(false));
    });
    // Make sure the listener is in place before the request goes out.
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    await clearPassInNative();
    return await replied;
  } finally {
    clearTimeout(timer);
    (unlisten as (() => void) | null)?.();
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
  try {
    let lists: VaultLists;
    if (!reply || reply.hascredentials !== true) {
      log({ message: 'dashboard getCredentialsCallApi user do not have credentials' });
      lists = emptyLists();
    } else {
      lists = sortRecords(reply.credentials, pass);
    }
    onLists?.(lists);
    mark('vault-listed');
    if (lists.personal) {
      invoke('sendpersonalinfotoutility', { personalinfojson: JSON.stringify(lists.personal) }).catch((e) =>
        log({ message: 'dashboard sendpersonalinfotoutility error', level: 'error', object: e }),
      );
    }
    const rows: PassDataRow[] = [];
    for (const rec of lists.passwords) {
      const row = makePassData(rec, pass);
      if (row) rows.push(row);
      else log({ message: 'dashboard getCredentialsCallApi error creating PassData', level: 'error', object: { uid: rec.uid } });
    }
    mark('vault-rows');
    const cleared = await clearMirror();
    mark('vault-cleared');
    if (!cleared) {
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
