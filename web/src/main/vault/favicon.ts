// Site icons come through the native side, once per host per page load.
import { invoke } from '../../shared/bridge';
import { normaliseWebsite } from '../../shared/sealing';

const cache = new Map<string, Promise<string | null>>();

export function hostOf(website: string): string | null {
  try {
    const host = new URL(normaliseWebsite(website)).host;
    return host || null;
  } catch {
    return null;
  }
}

export function favicon(host: string): Promise<string | null> {
  let p = cache.get(host);
  if (!p) {
    p = invoke<string>('fetchfavicon', { domain: host })
      .then((v) => (typeof v === 'string' && v.startsWith('data:image/') ? v : null))
      .catch(() => null);
    cache.set(host, p);
  }
  return p;
}
