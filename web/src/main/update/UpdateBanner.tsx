// The banner under the title bar that offers a newer program version. A
// failed install keeps the offer so the user can try again.
import { useEffect, useState } from 'react';
import { checkForUpdate, installUpdate, type UpdateOffer } from './updateCheck';

type Phase = 'hidden' | 'offered' | 'installing' | 'installed';

export function UpdateBanner() {
  const [offer, setOffer] = useState<UpdateOffer | null>(null);
  const [phase, setPhase] = useState<Phase>('hidden');

  useEffect(() => {
    let live = true;
    void checkForUpdate().then((o) => {
      if (live && o) {
        setOffer(o);
        setPhase('offered');
      }
    });
    return () => {
      live = false;
    };
  }, []);

  const install = async () => {
    setPhase('installing');
    setPhase((await installUpdate()) ? 'installed' : 'offered');
  };

  if (phase === 'hidden' || !offer) return null;
  return (
    <div data-testid="update-banner" role="status" className="fixed left-0 right-0 top-[30px] z-[7000] flex items-center justify-between gap-4 bg-primary px-4 py-2 text-sm text-white">
      {phase === 'installed' ? (
        <>
          <span>Update installed. Please restart the app to apply it.</span>
          <button type="button" className="rounded bg-white px-3 py-1 text-primary" onClick={() => setPhase('hidden')}>
            Dismiss
          </button>
        </>
      ) : (
        <>
          <span>
            A new version is available: <b data-testid="update-version">{offer.version}</b>
          </span>
          <span className="flex gap-2">
            <button type="button" className="rounded bg-white px-3 py-1 text-primary disabled:opacity-60" disabled={phase === 'installing'} onClick={() => void install()}>
              {phase === 'installing' ? 'Installing...' : 'Install Update'}
            </button>
            <button type="button" className="rounded border border-white px-3 py-1" onClick={() => setPhase('hidden')}>
              Later
            </button>
          </span>
        </>
      )}
    </div>
  );
}
