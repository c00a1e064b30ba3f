import { useEffect } from 'react';
import { listen, type Unlisten } from '../../shared/bridge';
import { log } from '../../shared/logger';

// Listens for one native event while the component is mounted; the unlisten
// runs once the registration has resolved.
export function useNativeEvent(
  event: string,
  handler: (payload: unknown) => void,
  names: { mounted: string; demounted: string; setupError: string },
): void {
  useEffect(() => {
    let unlisten: Unlisten | null = null;
    let gone = false;
    log({ message: names.mounted });
    listen(event, (e) => handler(e.payload))
      .then((u) => {
        if (gone) u();
        else unlisten = u;
      })
      .catch((e) => log({ message: names.setupError, level: 'error', object: e }));
    return () => {
      gone = true;
      log({ message: names.demounted });
      unlisten?.();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [event]);
}
