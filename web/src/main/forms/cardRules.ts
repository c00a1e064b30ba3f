// Payment card rules of the card form: brand by prefix, lengths, Luhn,
// grouping and expiry.
export type Brand = 'visa' | 'mastercard' | 'amex' | 'discover' | 'diners' | 'jcb' | 'rupay' | 'unknown';

export const BRAND_LENGTHS: Record<Brand, number[]> = {
  visa: [13, 16, 19],
  mastercard: [16],
  amex: [15],
  discover: [16],
  diners: [14],
  jcb: [16, 17, 18, 19],
  rupay: [16],
  unknown: [],
};

const prefixIn = (digits: string, len: number, lo: number, hi: number) => {
  if (digits.length < len) return false;
  const p = Number(digits.slice(0, len));
  return p >= lo && p <= hi;
};

export function detectBrand(input: string): Brand {
  const d = input.replace(/\D/g, '');
  if (prefixIn(d, 4, 6521, 6529)) return 'rupay';
  if (d.startsWith('4')) return 'visa';
  if (prefixIn(d, 2, 51, 55) || prefixIn(d, 2, 22, 27)) return 'mastercard';
  if (d.startsWith('34') || d.startsWith('37')) return 'amex';
  if (d.startsWith('6011') || d.startsWith('65') || prefixIn(d, 3, 644, 649) || d.startsWith('622')) return 'discover';
  if (d.startsWith('36') || d.startsWith('38') || prefixIn(d, 3, 300, 305) || d.startsWith('39')) return 'diners';
  if (prefixIn(d, 4, 3528, 3589)) return 'jcb';
  return 'unknown';
}

export function luhnOk(digits: string): boolean {
  if (!/^\d+$/.test(digits)) return false;
  let sum = 0;
  for (let i = 0; i < digits.length; i++) {
    let n = Number(digits[digits.length - 1 - i]);
    if (i % 2 === 1) {
      n *= 2;
      if (n > 9) n -= 9;
    }
    sum += n;
  }
  return sum % 10 === 0;
}

export function formatCardNumber(input: string): string {
  const brand = detectBrand(input);
  const max = brand === 'amex' ? 15 : 19;
  const d = input.replace(/\D/g, '').slice(0, max);
  if (brand === 'amex') return [d.slice(0, 4), d.slice(4, 10), d.slice(10, 15)].filter((g) => g).join(' ');
  return (d.match(/.{1,4}/g) ?? []).join(' ');
}

export function formatExpiry(input: string): string {
  const d = input.replace(/\D/g, '').slice(0, 4);
  return d.length >= 3 ? `${d.slice(0, 2)}/${d.slice(2)}` : d;
}

export function formatCvv(input: string, brand: Brand): string {
  return input.replace(/\D/g, '').slice(0, brand === 'amex' ? 4 : 3);
}

export interface CardErrors {
  cardholdername?: string;
  cardnumber?: string;
  expirydate?: string;
  cvv?: string;
}

export function validateCard(
  f: { cardholdername: string; cardnumber: string; expirydate: string; cvv: string },
  now: Date = new Date(),
): CardErrors {
  const errors: CardErrors = {};
  if (!f.cardholdername.trim()) errors.cardholdername = 'Card Holder Name is required';
  const digits = f.cardnumber.replace(/\s/g, '');
  const brand = detectBrand(digits);
  if (brand === 'unknown' || !BRAND_LENGTHS[brand].includes(digits.length) || !luhnOk(digits)) {
    errors.cardnumber = 'Enter a valid card number';
  }
  const m = /^(0[1-9]|1[0-2])\/(\d{2})$/.exec(f.expirydate);
  if (!m) errors.expirydate = 'Expiry must be MM/YY';
  else {
    const year = 2000 + Number(m[2]);
    const month = Number(m[1]);
    if (year < now.getFullYear() || (year === now.getFullYear() && month < now.getMonth() + 1)) {
      errors.expirydate = 'Card expired';
    }
  }
  const cvvLen = brand === 'amex' ? 4 : 3;
  if (!new RegExp(`^\\d{${cvvLen}}$`).test(f.cvv)) errors.cvv = `CVV must be ${cvvLen} digits`;
  return errors;
}
