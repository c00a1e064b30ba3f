// A large vault is read on a few helper threads, each with a share of the
// items: the browser's cipher calls of one thread run one after another,
// and thousands of records then keep the page waiting. A share whose
// helper cannot be started or fails is read on the page, so the outcome is
// the same either way.
import { readBackendItemsApart, rememberFields, type BackendItem, type ItemRead, type ItemsRead } from '../../shared/sealing';

// A helper's start costs more than it saves on fewer items than this.
const SHARE_AT_LEAST = 250;
export const HELPERS_FROM = 2 * SHARE_AT_LEAST;
const MOST_HELPERS = 6;

function helperCount(items: number): number {
  if (items < HELPERS_FROM || typeof Worker !== 'function') return 0;
  const cores = typeof navigator !== 'undefined' && navigator.hardwareConcurrency > 0 ? navigator.hardwareConcurrency : 2;
  return Math.min(MOST_HELPERS, Math.max(2, cores - 1), Math.floor(items / SHARE_AT_LEAST));
}

function readShare(items: BackendItem[], pass: string): Promise<ItemsRead> {
  return new Promise((resolve) => {
    let helper: Worker;
    try {
      helper = new Worker(new URL('./readWorker.ts', import.meta.url), { type: 'module' });
    } catch {
      resolve(readBackendItemsApart(items, pass));
      return;
    }
    const onPage = () => {
      helper.terminate();
      resolve(readBackendItemsApart(items, pass));
    };
    helper.onerror = onPage;
    helper.onmessageerror = onPage;
    helper.onmessage = (e: MessageEvent<ItemsRead>) => {
      helper.terminate();
      resolve(e.data);
    };
    helper.postMessage({ items, pass });
  });
}

// The items read as readBackendItems reads them, in order.
export async function readVaultItems(items: BackendItem[], pass: string): Promise<ItemRead[]> {
  const helpers = helperCount(items.length);
  const per = Math.ceil(items.length / Math.max(1, helpers));
  const shares: BackendItem[][] = [];
  for (let i = 0; i < items.length; i += per) shares.push(items.slice(i, i + per));
  const done = helpers === 0 ? [await readBackendItemsApart(items, pass)] : await Promise.all(shares.map((s) => readShare(s, pass)));
  return done.flatMap((d) => rememberFields(d, pass));
}
