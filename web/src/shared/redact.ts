// Members whose values never leave the page in a log record, at any depth.
export const REDACTED_KEYS = new Set([
  'pass',
  'token',
  'pin',
  'password',
  'otp',
  'cvv',
  'cardnumber',
  'credential',
  'credentials',
  'data',
  'fields',
  'texttowrite',
  'personalinfojson',
  'newState',
]);
export const REDACTED = '[redacted]';

// A copy of the value with the secret members replaced. Errors become
// {name, message}; cycles stay cycles (the writer reports them).
export function redact(value: unknown, seen: Map<object, unknown> = new Map()): unknown {
  if (value === null || typeof value !== 'object') return value;
  if (seen.has(value)) return seen.get(value);
  if (value instanceof Error) {
    const out = { name: value.name, message: value.message };
    seen.set(value, out);
    return out;
  }
  if (Array.isArray(value)) {
    const out: unknown[] = [];
    seen.set(value, out);
    for (const item of value) out.push(redact(item, seen));
    return out;
  }
  const out: Record<string, unknown> = {};
  seen.set(value, out);
  for (const [k, v] of Object.entries(value as Record<string, unknown>)) {
    out[k] = REDACTED_KEYS.has(k) ? REDACTED : redact(v, seen);
  }
  return out;
}
