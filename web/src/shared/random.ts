// The platform's secure random source; sealing and the generator fail
// rather than fall back to a weak one.
export const NO_SECURE_RANDOM = 'Native crypto module could not be used to get secure random number.';

export function secureRandomBytes(n: number): Uint8Array {
  const c = globalThis.crypto;
  if (!c || typeof c.getRandomValues !== 'function') throw new Error(NO_SECURE_RANDOM);
  const out = new Uint8Array(n);
  c.getRandomValues(out);
  return out;
}

// A uniform whole number below `bound` (rejection sampling, no modulo bias).
export function secureRandomBelow(bound: number): number {
  if (bound <= 0 || bound > 0x100000000) throw new RangeError('bound out of range');
  const limit = Math.floor(0x100000000 / bound) * bound;
  for (;;) {
    const b = secureRandomBytes(4);
    const v = ((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]) >>> 0;
    if (v < limit) return v % bound;
  }
}
