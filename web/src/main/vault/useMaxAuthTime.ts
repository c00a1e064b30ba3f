import { useEffect, useState } from 'react';
import { invoke } from '../../shared/bridge';
import { log } from '../../shared/logger';

export const DEFAULT_MAX_AUTH_MINUTES = 2;

// The validity minutes a settings row holds, or null when it holds none that
// a countdown can use.
export function savedAuthMinutes(s: { maxauthtime?: unknown } | null | undefined): number | null {
  const m = Number(s?.maxauthtime);
  return Number.isInteger(m) && m >= 2 && m <= 10 ? m : null;
}

// The saved fingerprint validity in minutes (2 until the settings answer).
export function useMaxAuthTime(screen: string): number {
  const [minutes, setMinutes] = useState(DEFAULT_MAX_AUTH_MINUTES);
  useEffect(() => {
    let live = true;
    invoke<{ maxauthtime?: number }>('getsettings')
      .then((s) => {
        const m = savedAuthMinutes(s);
        if (live && m !== null) setMinutes(m);
      })
      .catch((e) => log({ message: `${screen} getsettings error`, level: 'error', object: e }));
    return () => {
      live = false;
    };
  }, [screen]);
  return minutes;
}
