import { useState } from 'react';
import { ArrowRightIcon, WarningIcon } from '../../shared/icons';
import { log } from '../../shared/logger';
import { showSnackbar } from '../../shared/stores';
import { pinLogin } from './pinLogin';
import { EMPTY_PIN, pinComplete, PinInputs, pinText } from './PinInputs';
import { StepIndicator } from './StepIndicator';

export function SecurityNotice() {
  return (
    <p className="mb-6 flex items-start gap-2 rounded-lg bg-amber-50 p-3 text-xs text-amber-900">
      <span className="shrink-0 text-amber-600">
        <WarningIcon size={14} />
      </span>
      <span>
        <b>Critical security notice :</b> Your master pin cannot be recovered or changed if forgetton
      </span>
    </p>
  );
}

export function MasterKeyLogin() {
  const [pin, setPin] = useState<string[]>(EMPTY_PIN);
  const [busy, setBusy] = useState(false);
  const [retries, setRetries] = useState(0);
  const retry = () => {
    setPin(EMPTY_PIN);
    setRetries((n) => n + 1);
  };
  const next = async () => {
    log({ message: 'MasterKeyLogin(v2) onNextClick called' });
    if (!pinComplete(pin)) {
      retry();
      showSnackbar('Please enter Master PIN', 'error');
      return;
    }
    setBusy(true);
    const ok = await pinLogin(pinText(pin), 'MasterKeyLogin(v2)');
    if (!ok) retry();
    setBusy(false);
  };
  return (
    <div>
      <StepIndicator current={3} />
      <h2 className="mb-2 text-2xl font-semibold text-night">Enter Master PIN</h2>
      <p className="mb-4 text-sm">This 4-digit PIN will unlock your vault.</p>
      <SecurityNotice />
      <PinInputs ids={['mpin1', 'mpin2', 'mpin3', 'mpin4']} value={pin} onChange={setPin} nextFocusId="btnMasterPin" label="Enter 4-Digit PIN" focusFirst={retries} />
      <button
        id="btnMasterPin"
        type="button"
        disabled={!pinComplete(pin) || busy}
        onClick={() => void next()}
        className="mt-6 flex w-full items-center justify-center gap-2 rounded-lg bg-primary py-3 font-medium text-white disabled:opacity-50"
      >
        Continue <ArrowRightIcon />
      </button>
    </div>
  );
}
