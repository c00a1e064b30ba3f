// MD5 (RFC 1321) of a few bytes: WebCrypto has no MD5, and the sealed-text
// format derives its key and IV with it. Not for anything else. A vault
// load derives thousands of keys, so the blocks are read into one reused
// buffer and nothing is allocated per block.
const S = new Int32Array(64);
const G = new Int32Array(64);
const K = new Int32Array(64);
for (let i = 0; i < 64; i++) {
  S[i] = [[7, 12, 17, 22], [5, 9, 14, 20], [4, 11, 16, 23], [6, 10, 15, 21]][i >>> 4][i & 3];
  G[i] = [i, (5 * i + 1) & 15, (3 * i + 5) & 15, (7 * i) & 15][i >>> 4];
  K[i] = Math.floor(Math.abs(Math.sin(i + 1)) * 0x100000000) | 0;
}

const block = new Int32Array(16);
const state = new Int32Array(4);

function compress(w: Int32Array): void {
  let a = state[0];
  let b = state[1];
  let c = state[2];
  let d = state[3];
  for (let i = 0; i < 64; i++) {
    let f: number;
    if (i < 16) f = (b & c) | (~b & d);
    else if (i < 32) f = (d & b) | (~d & c);
    else if (i < 48) f = b ^ c ^ d;
    else f = c ^ (b | ~d);
    const x = (a + f + K[i] + w[G[i]]) | 0;
    const s = S[i];
    a = d;
    d = c;
    c = b;
    b = (b + ((x << s) | (x >>> (32 - s)))) | 0;
  }
  state[0] = (state[0] + a) | 0;
  state[1] = (state[1] + b) | 0;
  state[2] = (state[2] + c) | 0;
  state[3] = (state[3] + d) | 0;
}

// The padded message of the key derivation's short inputs; longer ones get
// their own.
const padded = new Uint8Array(128);

// MD5 of `bytes` written to `out` at `at`.
export function md5Into(bytes: Uint8Array, out: Uint8Array, at = 0): void {
  const n = bytes.length;
  const total = (((n + 8) >>> 6) + 1) << 6;
  const m = total <= padded.length ? padded : new Uint8Array(total);
  if (m === padded) m.fill(0, n, total);
  m.set(bytes);
  m[n] = 0x80;
  // Length in bits, little-endian; the high word only past 512 MiB.
  const bits = n * 8;
  const high = Math.floor(n / 0x20000000);
  for (let k = 0; k < 4; k++) {
    m[total - 8 + k] = (bits >>> (k * 8)) & 0xff;
    m[total - 4 + k] = (high >>> (k * 8)) & 0xff;
  }
  state[0] = 0x67452301;
  state[1] = 0xefcdab89 | 0;
  state[2] = 0x98badcfe | 0;
  state[3] = 0x10325476;
  for (let off = 0; off < total; off += 64) {
    for (let i = 0, j = off; i < 16; i++, j += 4) block[i] = m[j] | (m[j + 1] << 8) | (m[j + 2] << 16) | (m[j + 3] << 24);
    compress(block);
  }
  for (let i = 0; i < 4; i++) {
    const v = state[i];
    out[at + i * 4] = v;
    out[at + i * 4 + 1] = v >>> 8;
    out[at + i * 4 + 2] = v >>> 16;
    out[at + i * 4 + 3] = v >>> 24;
  }
}

export function md5(bytes: Uint8Array): Uint8Array {
  const out = new Uint8Array(16);
  md5Into(bytes, out);
  return out;
}
