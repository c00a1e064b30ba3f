import { useEffect, useState } from 'react';
import { invoke } from '../../shared/bridge';
import { log } from '../../shared/logger';

export const DEFAULT_MAX_AUTH_MINUTES = 2;

// The saved fingerprint validity in minutes (2 until the settings answer).
export function useMaxAuthTime(screen: string): number {
  const [minutes, setMinutes] = useState(DEFAULT_MAX_AUTH_MINUTES);
  useEffect(() => {
    let live = true;
    invoke<{ maxauthtime?: number }>('getsettings')
      .then((s) => {
        const m = Number(s?.maxauthtime);
        if (live && Number.isInteger(m) && m >= 2 && m <= 10) setMinutes(m);
      })
      .catch((e) => log({ message: `${screen} getsettings error`, level: 'error', object: e }));
    return () => {
      live = false;
    };
  }, [screen]);
  return minutes;
}
