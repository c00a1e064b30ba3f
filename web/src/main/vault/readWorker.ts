// A helper thread of a large vault load: reads its share of the back end's
// items as the page itself reads them and answers what it read.
import { readBackendItemsApart, type BackendItem, type ItemsRead } from '../../shared/sealing';

interface Scope {
  onmessage: ((e: MessageEvent<{ items: BackendItem[]; pass: string }>) => void) | null;
  postMessage(message: ItemsRead): void;
}
const scope = self as unknown as Scope;

scope.onmessage = (e) => {
  void readBackendItemsApart(e.data.items, e.data.pass).then((done) => {
    // An error that does not travel between threads travels as its text.
    const read = done.read.map((r) => ('error' in r && !(r.error instanceof Error) ? { error: String(r.error) } : r));
    scope.postMessage({ read, plains: done.plains });
  });
};
