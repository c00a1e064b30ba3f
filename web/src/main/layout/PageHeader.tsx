import { useEffect, useState } from 'react';
import { bluetoothstore } from '../../shared/stores';
import { formatMinutesSeconds, remainingSeconds } from './countdown';
import { FingerprintIcon } from '../../shared/icons';

// Every screen passes its saved validity: the countdown never assumes the default.
export function PageHeader({ title, authMaxMinutes }: { title: string; authMaxMinutes: number }) {
  const isFingerprintAuth = bluetoothstore((s) => s.isFingerprintAuth);
  const bleAuthTime = bluetoothstore((s) => s.bleAuthTime);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    if (!isFingerprintAuth || !bleAuthTime) return;
    setNow(Date.now());
    const t = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(t);
  }, [isFingerprintAuth, bleAuthTime]);

  const left = isFingerprintAuth ? remainingSeconds(bleAuthTime, authMaxMinutes, now) : 0;
  return (
    <header className="flex h-16 items-center justify-between border-b border-line px-8">
      <h1 className="text-xl font-semibold text-night">{title}</h1>
      {left > 0 && (
        <span
          data-testid="auth-countdown"
          className={`flex items-center gap-2 rounded-full px-3 py-1 text-sm font-medium ${left < 60 ? 'bg-amber-100 text-amber-700' : 'bg-green-100 text-green-700'}`}
        >
          <FingerprintIcon />
          {formatMinutesSeconds(left)}
        </span>
      )}
    </header>
  );
}
