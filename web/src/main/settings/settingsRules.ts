export interface AppSettings {
  id?: number;
  systemstart: boolean;
  autodeviceconnect: boolean;
  maxauthtime: number;
  main_window_hidden: boolean;
  utility_window_hidden: boolean;
}

export const DEFAULTS: Omit<AppSettings, 'id'> = {
  systemstart: false,
  autodeviceconnect: false,
  maxauthtime: 2,
  main_window_hidden: false,
  utility_window_hidden: false,
};

export const TIMEOUT_ERROR = 'Session Timeout must be 2 to 10 minutes';

// The typed "Session Timeout": a whole number of minutes from 2 to 10.
export function validTimeout(typed: string): number | null {
  if (!/^\s*\d+\s*$/.test(typed)) return null;
  const n = Number(typed);
  return n >= 2 && n <= 10 ? n : null;
}
