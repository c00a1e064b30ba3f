import { memo, useEffect, useRef, useState, type ReactNode } from 'react';
import { useSeenOnce } from './onScreen';
import { strengthLabel } from '../../shared/generator';
import { strengthTextColour } from '../../shared/strengthColour';
import type { AddressFields, CardFields, CredentialFields, InMemoryRecord } from '../../shared/sealing';
import { favicon, hostOf } from './favicon';
import { createdUpdatedLine } from './relativeTime';
import { EyeIcon, PencilIcon, TrashIcon } from '../../shared/icons';

// The site icon is asked for once the card is on screen, so a long vault
// does not send a request per record at load.
function SiteIcon({ website, name }: { website: string; name: string }) {
  const [src, setSrc] = useState<string | null>(null);
  const box = useRef<HTMLSpanElement | null>(null);
  const seen = useSeenOnce(box);
  const host = hostOf(website);
  useEffect(() => {
    let live = true;
    if (host && seen) favicon(host).then((v) => live && setSrc(v));
    return () => {
      live = false;
    };
  }, [host, seen]);
  if (src) return <img src={src} alt="" className="h-10 w-10 rounded-lg" />;
  return (
    <span ref={box} className="flex h-10 w-10 items-center justify-center rounded-lg bg-primary/10 text-lg font-semibold text-primary">
      {(name || '?').charAt(0).toUpperCase()}
    </span>
  );
}

function Badge({ onlyble }: { onlyble: boolean }) {
  return (
    <span className={`rounded-full px-2 py-0.5 text-xs font-medium ${onlyble ? 'bg-purple-100 text-purple-700' : 'bg-gray-100 text-gray-700'}`}>
      {onlyble ? 'Biometric' : 'PIN'}
    </span>
  );
}

// The hint is part of the page, not a browser tooltip (one floats above
// every page layer and stays on until the pointer moves). It goes when the
// button is pressed: the pointer then rests on the dialog the button opens,
// and a browser that keeps the hover until the next move would keep it on.
function IconButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  const [hint, setHint] = useState(false);
  return (
    <button
      type="button"
      aria-label={label}
      className="relative rounded-md p-1.5 text-body hover:bg-gray-100"
      onPointerEnter={() => setHint(true)}
      onPointerLeave={() => setHint(false)}
      onBlur={() => setHint(false)}
      onClick={(e) => {
        e.stopPropagation();
        setHint(false);
        onClick();
      }}
    >
      {children}
      {hint && (
        <span
          aria-hidden="true"
          data-testid="button-hint"
          className="pointer-events-none absolute left-1/2 top-full z-20 mt-1 -translate-x-1/2 whitespace-nowrap rounded bg-night px-2 py-0.5 text-xs text-white"
        >
          {label}
        </span>
      )}
    </button>
  );
}

function Lock({ text, onClick }: { text: string; onClick: () => void }) {
  return (
    <div
      data-testid="gate-layer"
      className="group absolute inset-0 z-10 flex cursor-pointer items-center justify-center rounded-xl bg-night/80"
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
    >
      <span className="px-4 text-center text-sm font-medium text-white opacity-0 group-hover:opacity-100">{text}</span>
    </div>
  );
}

const STRENGTH_NAMES = { HIGH: 'Strong', MEDIUM: 'Medium', LOW: 'Weak' } as const;

export function StrengthChip({ password }: { password: string | undefined }) {
  if (!password) {
    return (
      <span className="rounded-full px-2 py-0.5 text-xs" style={{ backgroundColor: '#94a3b81A', color: '#5b6b80' }}>
        —
      </span>
    );
  }
  const s = strengthLabel(password);
  return (
    <span className="rounded-full px-2 py-0.5 text-xs font-medium" style={{ backgroundColor: `${s.color}1A`, color: strengthTextColour(s) }}>
      {STRENGTH_NAMES[s.text]}
    </span>
  );
}

export function maskCardNumber(cardnumber: string | undefined): string {
  const digits = (cardnumber ?? '').replace(/\D/g, '');
  return digits ? `•••• ${digits.slice(-4)}` : '••••';
}

export function addressLines(f: AddressFields | null): string[] {
  if (!f) return [];
  const lines = [f.line1, f.line2, f.line3].filter((l) => l);
  const place = [f.city, f.state, f.zipcode].filter((p) => p).join(', ');
  const tail = [place, f.country].filter((p) => p).join(' • ');
  if (tail) lines.push(tail);
  return lines;
}

interface CardProps<F> {
  record: InMemoryRecord;
  fields: F | null;
  locked: boolean;
  now: number;
  onUnlock: () => void;
  onView?: () => void;
  onEdit: () => void;
  onDelete: () => void;
}

// Cards fill the height their list gives them (CARD_HEIGHTS); their lines
// are cut rather than wrapped, so nothing spills out of that height.
const shell = 'relative flex h-full items-start gap-4 overflow-hidden rounded-xl border border-line bg-white p-4 shadow-sm';

// Heights in pixels: the padding and border of a card, its name line and its
// dates line (each card kind adds its own lines), and one text line.
export const CARD_HEIGHTS = { password: 80, payment: 100, address: 80, line: 20 } as const;

function PasswordCardView({ record, fields, locked, now, onUnlock, onView, onEdit, onDelete }: CardProps<CredentialFields>) {
  return (
    <div className={`${shell} cursor-pointer`} data-testid="password-card" data-uid={record.uid} onClick={() => onView?.()}>
      <SiteIcon website={fields?.website ?? ''} name={record.name} />
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <span className="truncate font-medium text-night" data-testid="card-name">{record.name}</span>
          <StrengthChip password={fields?.additionalFields?.password} />
          <Badge onlyble={Boolean(fields?.onlyble)} />
        </div>
        <div className="mt-1 truncate text-xs" data-testid="card-dates">{createdUpdatedLine(record.createdate, record.updatedate, now)}</div>
      </div>
      <div className="flex gap-1">
        <IconButton label="View" onClick={() => onView?.()}><EyeIcon /></IconButton>
        <IconButton label="Edit" onClick={onEdit}><PencilIcon /></IconButton>
        <IconButton label="Delete" onClick={onDelete}><TrashIcon /></IconButton>
      </div>
      {locked && <Lock text="Scan Fingerprint to View/Edit/Share Credentials" onClick={onUnlock} />}
    </div>
  );
}

function AddressCardView({ record, fields, locked, now, onUnlock, onEdit, onDelete }: CardProps<AddressFields>) {
  return (
    <div className={shell} data-testid="address-card" data-uid={record.uid}>
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <span className="truncate font-medium text-night" data-testid="card-name">{fields?.name || record.name}</span>
          <Badge onlyble={record.onlyble} />
        </div>
        {addressLines(fields).map((l, i) => (
          <div key={i} className="truncate text-sm">{l}</div>
        ))}
        <div className="mt-1 truncate text-xs">{createdUpdatedLine(record.createdate, record.updatedate, now)}</div>
      </div>
      <div className="flex gap-1">
        <IconButton label="Edit" onClick={onEdit}><PencilIcon /></IconButton>
        <IconButton label="Delete" onClick={onDelete}><TrashIcon /></IconButton>
      </div>
      {locked && <Lock text="Scan Fingerprint to Edit/Delete Address" onClick={onUnlock} />}
    </div>
  );
}

function PaymentCardView({ record, fields, locked, now, onUnlock, onEdit, onDelete }: CardProps<CardFields>) {
  return (
    <div className={shell} data-testid="payment-card" data-uid={record.uid}>
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <span className="truncate font-medium text-night" data-testid="card-name">{fields?.cardtype ? `${fields.cardtype} Card` : record.name}</span>
          <Badge onlyble={record.onlyble} />
        </div>
        <div className="truncate text-sm" data-testid="card-number">
          {maskCardNumber(fields?.cardnumber)}
          {fields?.expirydate ? ` • Expires ${fields.expirydate}` : ''}
        </div>
        <div className="mt-1 truncate text-xs">{createdUpdatedLine(record.createdate, record.updatedate, now)}</div>
      </div>
      <div className="flex gap-1">
        <IconButton label="Edit" onClick={onEdit}><PencilIcon /></IconButton>
        <IconButton label="Delete" onClick={onDelete}><TrashIcon /></IconButton>
      </div>
      {locked && <Lock text="Scan Fingerprint to View/Edit/Share Credentials" onClick={onUnlock} />}
    </div>
  );
}

export function profileLabel(key: string): string {
  const spaced = key.replace(/([A-Z])/g, ' $1');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

// A card draws again only when what it shows changes; its handlers only open
// dialogs through stable setters, so older ones stay valid.
const sameCard = <F,>(a: CardProps<F>, b: CardProps<F>) =>
  a.record === b.record && a.fields === b.fields && a.locked === b.locked && a.now === b.now;
export const PasswordCard = memo(PasswordCardView, sameCard);
export const AddressCard = memo(AddressCardView, sameCard);
export const PaymentCard = memo(PaymentCardView, sameCard);
