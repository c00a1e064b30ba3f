import { useEffect, useState } from 'react';
import { ArrowRightIcon } from '../../shared/icons';
import { log } from '../../shared/logger';
import { userstore } from '../../shared/stores';
import flag from '../assets/india_flag.svg';
import { LINKS } from '../links';
import { phoneDigits } from './stepRule';
import { StepIndicator } from './StepIndicator';

export function Phone({ onNext }: { onNext: () => void }) {
  const [digits, setDigits] = useState('');
  const valid = digits.length === 10;
  useEffect(() => {
    // User-timing mark: the phone field is there and takes input.
    try {
      performance.mark('phone-ready');
    } catch {
      // not available
    }
  }, []);
  return (
    <div>
      <StepIndicator current={1} />
      <h2 className="mb-2 text-2xl font-semibold text-night">Let's get started</h2>
      <p className="mb-6 text-sm">Enter your phone number to create or login to your secure account.</p>
      <label className="mb-1 block text-sm font-medium text-night">Country</label>
      <div className="mb-4 flex items-center gap-2 rounded-lg border border-gray-300 px-3 py-2 text-sm">
        <img src={flag} alt="India flag" className="h-4 w-6" />
        India (+91)
      </div>
      <label htmlFor="phone" className="mb-1 block text-sm font-medium text-night">Phone Number</label>
      <input
        id="phone"
        type="tel"
        inputMode="numeric"
        autoComplete="tel-national"
        placeholder="Enter 10-digit mobile number"
        value={digits}
        onChange={(e) => setDigits(phoneDigits(e.target.value))}
        className="mb-6 w-full rounded-lg border border-gray-300 px-3 py-2 text-night focus:border-primary focus:outline-none"
      />
      <button
        type="button"
        disabled={!valid}
        onClick={() => {
          log({ message: 'login(v2) phone onLoginWithMobileClick called' });
          userstore.getState().setPhone(`91${digits}`);
          onNext();
        }}
        className="flex w-full items-center justify-center gap-2 rounded-lg bg-primary py-3 font-medium text-white disabled:opacity-50"
      >
        Login with mobile <ArrowRightIcon />
      </button>
      <p className="mt-4 text-xs">
        By clicking continue, you agree to our{' '}
        <a href={LINKS.privacyPolicy} target="_blank" rel="noreferrer noopener" className="text-primary underline">Terms</a> and{' '}
        <a href={LINKS.privacyPolicy} target="_blank" rel="noreferrer noopener" className="text-primary underline">Privacy Policy</a>.
      </p>
      <div className="mt-6 rounded-lg bg-blue-50 p-4 text-sm text-gray-600">
        <div className="mb-2 font-medium text-night">Before you begin</div>
        <ol className="list-decimal space-y-1 pl-5">
          <li>
            Install the <b>Vormilex</b> mobile app on your phone.
          </li>
          <li>If you haven't created a Vormilex profile yet, please set one up in the mobile app before signing in here.</li>
        </ol>
      </div>
    </div>
  );
}
