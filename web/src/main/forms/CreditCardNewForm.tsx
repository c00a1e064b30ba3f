import { useState, type FormEvent } from 'react';
import { Dialog } from '../../shared/Dialog';
import { log } from '../../shared/logger';
import { CardType, type CardFields, type InMemoryRecord } from '../../shared/sealing';
import { detectBrand, formatCardNumber, formatCvv, formatExpiry, validateCard, type CardErrors } from './cardRules';
import { BiometricSwitch, Field, FormButtons } from './FormParts';
import { buildRecord, saveRecord, TEXTS } from './saveRecord';
import { useEditRecord } from './useEditRecord';
import { EyeIcon } from '../../shared/icons';

const TYPES = [CardType.credit, CardType.debit, CardType.prepaid];

export function CreditCardNewForm({ record, onClose, onSaved }: { record: InMemoryRecord | null; onClose: () => void; onSaved: () => void }) {
  const editing = record !== null;
  const [holder, setHolder] = useState('');
  const [cardtype, setCardtype] = useState<string>(CardType.credit);
  const [number, setNumber] = useState('');
  const [expiry, setExpiry] = useState('');
  const [cvv, setCvv] = useState('');
  const [showCvv, setShowCvv] = useState(false);
  const [onlyble, setOnlyble] = useState(record?.onlyble ?? false);
  const [errors, setErrors] = useState<CardErrors>({});
  const [busy, setBusy] = useState(false);
  const brand = detectBrand(number);

  useEditRecord<CardFields>(
    record,
    (f) => {
      setHolder(f.cardholdername ?? '');
      setCardtype(f.cardtype || CardType.credit);
      setNumber(f.cardnumber ?? '');
      setExpiry(f.expirydate ?? '');
      setCvv(f.cvv ?? '');
    },
    onClose,
    'useEffect edit credit card decryptedField === error',
  );

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    log({ message: 'handleSubmit  credit card called' });
    log({ message: 'creditCardNewForm validate called' });
    const found = validateCard({ cardholdername: holder, cardnumber: number, expirydate: expiry, cvv });
    setErrors(found);
    if (Object.keys(found).length > 0) {
      log({ message: 'creditCardNewForm validate newErrors', object: { fields: Object.keys(found) } });
      return;
    }
    if (!TYPES.includes(cardtype as CardType) || busy) return;
    setBusy(true);
    const fields: CardFields = { cardholdername: holder, cardnumber: number, expirydate: expiry, cvv, cardtype };
    const ok = await saveRecord(buildRecord('credit_cards', holder, fields, onlyble, record), editing, TEXTS.card);
    setBusy(false);
    if (ok) onSaved();
  };

  return (
    <Dialog title={editing ? 'Edit Payment Card' : 'Add New Payment Card'} onClose={onClose} wide>
      <form noValidate onSubmit={(e) => void submit(e)}>
        <Field label="Card Holder Name" required placeholder="Enter Card Holder Name" value={holder} error={errors.cardholdername} onChange={(e) => setHolder(e.target.value)} />
        <div className="mb-3">
          <label className="mb-1 block text-sm font-medium text-night">
            Card Type
            <select aria-label="Card Type" value={cardtype} onChange={(e) => setCardtype(e.target.value)} className="mt-1 block w-full rounded-lg border border-gray-300 px-3 py-2 text-sm text-night">
              {TYPES.map((t) => (
                <option key={t} value={t}>{t}</option>
              ))}
            </select>
          </label>
        </div>
        <div className="relative">
          <Field
            label="Card Number"
            placeholder="•••• •••• •••• ••••"
            inputMode="numeric"
            maxLength={brand === 'amex' ? 17 : 19}
            value={number}
            error={errors.cardnumber}
            onChange={(e) => setNumber(formatCardNumber(e.target.value))}
          />
          {brand !== 'unknown' && <span className="absolute right-3 top-9 text-xs font-semibold text-primary" data-testid="card-brand">{brand.toUpperCase()}</span>}
        </div>
        <Field label="Expiry Date" placeholder="MM/YY" maxLength={5} value={expiry} error={errors.expirydate} onChange={(e) => setExpiry(formatExpiry(e.target.value))} />
        <div className="relative">
          <Field
            label="CVV"
            type={showCvv ? 'text' : 'password'}
            inputMode="numeric"
            placeholder={brand === 'amex' ? '4-digit CVV' : '3-digit CVV'}
            maxLength={brand === 'amex' ? 4 : 3}
            value={cvv}
            error={errors.cvv}
            onChange={(e) => setCvv(formatCvv(e.target.value, brand))}
          />
          <button type="button" className="absolute right-3 top-8 text-sm" aria-label={showCvv ? 'Hide CVV' : 'Show CVV'} onClick={() => setShowCvv((v) => !v)}>
            <EyeIcon />
          </button>
        </div>
        <BiometricSwitch value={onlyble} onChange={setOnlyble} />
        <FormButtons editing={editing} onCancel={onClose} />
      </form>
    </Dialog>
  );
}
