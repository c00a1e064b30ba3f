// The PIN asked again. These screens log in exactly as the PIN step does;
// "Back" forgets the pass and returns to the login screen.
import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { GENERIC_ERROR } from '../../shared/errorCodes';
import { ArrowLeftIcon, ArrowRightIcon, StarIcon } from '../../shared/icons';
import { log } from '../../shared/logger';
import { derivePass } from '../../shared/sealing';
import { showSnackbar, userstore } from '../../shared/stores';
import { SecurityNotice } from './MasterKeyLogin';
import { MarketingPane } from './MarketingPane';
import { pinLogin } from './pinLogin';
import { EMPTY_PIN, pinComplete, PinInputs, pinText } from './PinInputs';

async function verify(pin: string[], tag: string, emptyText: string, reset: () => void) {
  if (!pinComplete(pin)) {
    showSnackbar(emptyText, 'error');
    return;
  }
  if (!(await derivePass(pinText(pin), userstore.getState().salt).catch(() => null))) {
    log({ message: `${tag} genPass error generating password`, level: 'error' });
    showSnackbar(GENERIC_ERROR, 'error');
    reset();
    return;
  }
  if (!(await pinLogin(pinText(pin), tag))) reset();
}

// The screen's PIN and a reset that empties it and puts the focus in its first box.
function usePinEntry() {
  const [pin, setPin] = useState<string[]>(EMPTY_PIN);
  const [retries, setRetries] = useState(0);
  const reset = () => {
    setPin(EMPTY_PIN);
    setRetries((n) => n + 1);
  };
  return { pin, setPin, retries, reset };
}

export function MasterKeyVerify() {
  const { pin, setPin, retries, reset } = usePinEntry();
  return (
    <div className="flex h-full">
      <MarketingPane />
      <section className="flex w-1/2 items-center justify-center p-10">
        <div className="w-full max-w-md">
          <h2 className="mb-2 text-2xl font-semibold text-night">Sign in to Vormilex</h2>
          <p className="mb-6 text-sm">Enter your master key</p>
          <PinInputs ids={['msetkey1', 'msetkey2', 'msetkey3', 'msetkey4']} value={pin} onChange={setPin} nextFocusId="vormilexlogo" label="MASTER KEY *" focusFirst={retries} />
          <button
            id="btnmkeyset"
            type="button"
            onClick={() => void verify(pin, 'MasterKeyLogin', 'Please enter Master Key', reset)}
            className="mt-6 w-full rounded-lg bg-primary py-3 font-medium text-white"
          >
            NEXT
          </button>
        </div>
      </section>
    </div>
  );
}

export function MasterKeyVerifyV2() {
  const navigate = useNavigate();
  const { pin, setPin, retries, reset } = usePinEntry();
  return (
    <div className="flex h-full" data-testid="masterkeyverify-v2">
      <MarketingPane
        heading={<h1 className="mb-4 text-4xl font-bold">Bank-grade security</h1>}
      >
        <div className="text-sm">
          Trusted by <b>10,000+</b> users worldwide
          <div className="mt-2 flex items-center gap-1">
            <span role="img" aria-label="Five stars" className="flex text-amber-400">
              {[1, 2, 3, 4, 5].map((n) => (
                <StarIcon key={n} />
              ))}
            </span>
            4.9/5 rating
          </div>
        </div>
      </MarketingPane>
      <section className="flex w-1/2 items-center justify-center p-10">
        <div className="w-full max-w-md">
          <button
            type="button"
            className="mb-4 flex items-center gap-1 text-sm text-primary"
            onClick={() => {
              userstore.getState().setPass(null);
              navigate('/login', { replace: true });
            }}
          >
            <ArrowLeftIcon /> Back
          </button>
          <h2 className="mb-2 text-2xl font-semibold text-night">Enter Master PIN</h2>
          <p className="mb-4 text-sm">Unlock your vault to continue.</p>
          <SecurityNotice />
          <PinInputs ids={['vp1', 'vp2', 'vp3', 'vp4']} value={pin} onChange={setPin} nextFocusId="btnVerifyPin" label="Enter 4-Digit PIN" focusFirst={retries} />
          <button
            id="btnVerifyPin"
            type="button"
            onClick={() => void verify(pin, 'MasterKeyVerify(v2)', 'Please enter Master PIN', reset)}
            className="mt-6 flex w-full items-center justify-center gap-2 rounded-lg bg-primary py-3 font-medium text-white"
          >
            Continue <ArrowRightIcon />
          </button>
        </div>
      </section>
    </div>
  );
}
