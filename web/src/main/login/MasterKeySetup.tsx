import { useState } from 'react';
import { ArrowRightIcon } from '../../shared/icons';
import { log } from '../../shared/logger';
import { showSnackbar } from '../../shared/stores';
import { SecurityNotice } from './MasterKeyLogin';
import { pinLogin } from './pinLogin';
import { EMPTY_PIN, pinComplete, PinInputs, pinText } from './PinInputs';
import { StepIndicator } from './StepIndicator';

export function MasterKeySetup() {
  const [stage, setStage] = useState<1 | 2>(1);
  const [first, setFirst] = useState<string[]>(EMPTY_PIN);
  const [confirm, setConfirm] = useState<string[]>(EMPTY_PIN);
  const [busy, setBusy] = useState(false);
  const [restarts, setRestarts] = useState(0);

  const clearAll = () => {
    setFirst(EMPTY_PIN);
    setConfirm(EMPTY_PIN);
    setStage(1);
    setRestarts((n) => n + 1);
  };

  const create = async () => {
    log({ message: 'MasterKeySetup(v2) onCreatePinClick called' });
    if (!pinComplete(first) || !pinComplete(confirm) || pinText(first) !== pinText(confirm)) {
      clearAll();
      showSnackbar('Master PIN verification failed', 'error');
      return;
    }
    setBusy(true);
    const ok = await pinLogin(pinText(first), 'MasterKeySetup(v2)');
    if (!ok) clearAll();
    setBusy(false);
  };

  if (stage === 1) {
    return (
      <div>
        <StepIndicator current={3} />
        <h2 className="mb-2 text-2xl font-semibold text-night">Create Master PIN</h2>
        <p className="mb-4 text-sm">This 4-digit PIN will unlock your vault.</p>
        <SecurityNotice />
        <PinInputs key="first" ids={['sp1', 'sp2', 'sp3', 'sp4']} value={first} onChange={setFirst} nextFocusId="btnPinContinue" label="Enter 4-Digit PIN" focusFirst={restarts} />
        <button
          id="btnPinContinue"
          type="button"
          onClick={() => {
            if (!pinComplete(first)) {
              showSnackbar('Please enter Master PIN', 'error');
              return;
            }
            setStage(2);
          }}
          className="mt-6 flex w-full items-center justify-center gap-2 rounded-lg bg-primary py-3 font-medium text-white"
        >
          Continue <ArrowRightIcon />
        </button>
      </div>
    );
  }
  return (
    <div>
      <StepIndicator current={3} />
      <h2 className="mb-2 text-2xl font-semibold text-night">Confirm Master PIN</h2>
      <SecurityNotice />
      <PinInputs key="confirm" ids={['cp1', 'cp2', 'cp3', 'cp4']} value={confirm} onChange={setConfirm} nextFocusId="btnCreatePin" label="Confirm 4-Digit PIN" focusFirst={1} />
      <div className="mt-6 flex gap-3">
        <button type="button" onClick={clearAll} className="flex-1 rounded-lg border py-3 font-medium">
          Back
        </button>
        <button
          id="btnCreatePin"
          type="button"
          disabled={!pinComplete(confirm) || busy}
          onClick={() => void create()}
          className="flex flex-1 items-center justify-center gap-2 rounded-lg bg-primary py-3 font-medium text-white disabled:opacity-50"
        >
          Create PIN <ArrowRightIcon />
        </button>
      </div>
    </div>
  );
}
