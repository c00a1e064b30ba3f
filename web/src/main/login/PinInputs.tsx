// Four one-digit inputs; a digit is masked and moves the focus on, after the
// fourth to the screen's button.
import { useRef, useState } from 'react';

export function PinInputs({
  ids,
  value,
  onChange,
  nextFocusId,
  label,
}: {
  ids: [string, string, string, string];
  value: string[];
  onChange: (digits: string[]) => void;
  nextFocusId: string;
  label?: string;
}) {
  const refs = useRef<(HTMLInputElement | null)[]>([]);
  const [masked, setMasked] = useState([false, false, false, false]);

  const change = (i: number, text: string) => {
    const next = [...value];
    if (text.length === 0) {
      next[i] = '';
      onChange(next);
      setMasked((m) => m.map((v, k) => (k === i ? false : v)));
      return;
    }
    const ch = text.slice(-1);
    if (!/^[0-9]$/.test(ch)) {
      next[i] = '';
      onChange(next);
      return;
    }
    next[i] = ch;
    onChange(next);
    setMasked((m) => m.map((v, k) => (k === i ? true : v)));
    if (i < 3) refs.current[i + 1]?.focus();
    else document.getElementById(nextFocusId)?.focus();
  };

  return (
    <div>
      {label && <label className="mb-2 block text-sm font-medium text-night">{label}</label>}
      <div className="flex gap-3">
        {ids.map((id, i) => (
          <input
            key={id}
            id={id}
            ref={(el) => {
              refs.current[i] = el;
            }}
            type={masked[i] && value[i] ? 'password' : 'text'}
            inputMode="numeric"
            autoComplete="off"
            maxLength={2}
            value={value[i] ?? ''}
            onChange={(e) => change(i, e.target.value)}
            className="h-12 w-12 rounded-lg border border-gray-300 text-center text-lg text-night focus:border-primary focus:outline-none"
          />
        ))}
      </div>
    </div>
  );
}

export const EMPTY_PIN = ['', '', '', ''];
export const pinText = (digits: string[]) => digits.join('');
export const pinComplete = (digits: string[]) => pinText(digits).length === 4;
