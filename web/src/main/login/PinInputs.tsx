// Four one-digit inputs; a digit is masked and moves the focus on, after the
// fourth to the screen's button. A pasted PIN fills the boxes in order.
import { useEffect, useRef, useState, type ClipboardEvent } from 'react';

export function PinInputs({
  ids,
  value,
  onChange,
  nextFocusId,
  label,
  focusFirst = 0,
}: {
  ids: [string, string, string, string];
  value: string[];
  onChange: (digits: string[]) => void;
  nextFocusId: string;
  label?: string;
  // Raised by the screen (after a refused PIN, say) to put the focus in the first box.
  focusFirst?: number;
}) {
  const refs = useRef<(HTMLInputElement | null)[]>([]);
  const [masked, setMasked] = useState([false, false, false, false]);
  // Where the focus goes once the screen has drawn the new digits: the button
  // is enabled only then, and a disabled button takes no focus.
  const [pendingFocus, setPendingFocus] = useState<{ box: number } | null>(null);

  useEffect(() => {
    if (!pendingFocus) return;
    if (pendingFocus.box < 4) refs.current[pendingFocus.box]?.focus();
    else document.getElementById(nextFocusId)?.focus();
  }, [pendingFocus, nextFocusId]);

  useEffect(() => {
    if (focusFirst > 0) refs.current[0]?.focus();
  }, [focusFirst]);

  // Puts the digits into the boxes from box `from` on; the focus goes to the
  // box after the last one filled.
  const fill = (from: number, digits: string) => {
    const next = [...value];
    const shown = [...masked];
    let at = from;
    for (const d of digits.slice(0, 4 - from)) {
      next[at] = d;
      shown[at] = true;
      at++;
    }
    onChange(next);
    setMasked(shown);
    setPendingFocus({ box: at });
  };

  const change = (i: number, text: string) => {
    const next = [...value];
    if (text.length === 0) {
      next[i] = '';
      onChange(next);
      setMasked((m) => m.map((v, k) => (k === i ? false : v)));
      return;
    }
    // What was typed next to the digit the box already held.
    const old = value[i] ?? '';
    const typed = old && text.length > 1 && text.includes(old) ? text.replace(old, '') : text;
    if (typed.length > 1 && /[0-9]/.test(typed)) {
      fill(i, typed.replace(/[^0-9]/g, ''));
      return;
    }
    const ch = typed.slice(-1);
    if (!/^[0-9]$/.test(ch)) {
      next[i] = '';
      onChange(next);
      return;
    }
    fill(i, ch);
  };

  const paste = (i: number, e: ClipboardEvent<HTMLInputElement>) => {
    e.preventDefault();
    const digits = e.clipboardData.getData('text').replace(/[^0-9]/g, '');
    if (digits) fill(i, digits);
  };

  return (
    <div>
      {label && (
        <label id={`${ids[0]}-label`} htmlFor={ids[0]} className="mb-2 block text-sm font-medium text-night">
          {label}
        </label>
      )}
      <div className="flex gap-3" role="group" aria-labelledby={label ? `${ids[0]}-label` : undefined}>
        {ids.map((id, i) => (
          <input
            key={id}
            id={id}
            ref={(el) => {
              refs.current[i] = el;
            }}
            type={masked[i] && value[i] ? 'password' : 'text'}
            inputMode="numeric"
            aria-label={`${label ?? 'PIN'}, digit ${i + 1} of ${ids.length}`}
            autoComplete="off"
            // Room for a digit dropped or composed next to the one held.
            maxLength={5}
            value={value[i] ?? ''}
            onChange={(e) => change(i, e.target.value)}
            onPaste={(e) => paste(i, e)}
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
