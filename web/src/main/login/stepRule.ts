export type LoginStep = 'Phone' | 'LoginWithMobile' | 'MasterKeyLogin' | 'MasterKeySetup';

export interface StepInputs {
  pass: string | null;
  isAuth: boolean;
  isotpverified: boolean;
  isnewuser: boolean;
}

// Where the login screen goes: another route, or one of its steps.
export function chooseStep(s: StepInputs): { route: string } | { step: LoginStep } {
  if (s.pass && !s.isAuth) return { route: '/masterkeyverify-v2' };
  if (s.isotpverified && s.isAuth) return { route: '/dashboard' };
  if (s.isotpverified && s.isnewuser) return { step: 'MasterKeySetup' };
  if (s.isotpverified) return { step: 'MasterKeyLogin' };
  return { step: 'Phone' };
}

export const REQUEST_SECONDS = 60;
export const POLL_MS = 2000;

export function remainingText(elapsed: number): string {
  const left = Math.max(0, REQUEST_SECONDS - elapsed);
  return `${Math.floor(left / 60)}:${String(left % 60).padStart(2, '0')}`;
}

export function progressPercent(elapsed: number): number {
  return Math.min(100, Math.max(0, Math.round((elapsed / REQUEST_SECONDS) * 100)));
}

export function phoneDigits(input: string): string {
  return input.replace(/\D/g, '').slice(0, 10);
}
