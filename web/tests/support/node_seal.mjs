// Sealing and opening done with Node's own crypto, independently of the
// page code: OpenSSL "enc" salted format, EVP_BytesToKey with MD5, AES-256-CBC.
import { createCipheriv, createDecipheriv, createHash, pbkdf2Sync, randomBytes } from 'node:crypto';

function bytesToKey(pass, salt) {
  let prev = Buffer.alloc(0);
  const parts = [];
  while (Buffer.concat(parts).length < 48) {
    prev = createHash('md5').update(Buffer.concat([prev, Buffer.from(pass, 'utf8'), salt])).digest();
    parts.push(prev);
  }
  const all = Buffer.concat(parts);
  return { key: all.subarray(0, 32), iv: all.subarray(32, 48) };
}

export function nodeSeal(text, pass, salt = randomBytes(8)) {
  const { key, iv } = bytesToKey(pass, salt);
  const c = createCipheriv('aes-256-cbc', key, iv);
  const body = Buffer.concat([c.update(Buffer.from(text, 'utf8')), c.final()]);
  return Buffer.concat([Buffer.from('Salted__', 'latin1'), salt, body]).toString('base64');
}

export function nodeOpen(sealed, pass) {
  const raw = Buffer.from(String(sealed).replace(/\s+/g, ''), 'base64');
  if (raw.subarray(0, 8).toString('latin1') !== 'Salted__') throw new Error('not a salted text');
  const { key, iv } = bytesToKey(pass, raw.subarray(8, 16));
  const d = createDecipheriv('aes-256-cbc', key, iv);
  return Buffer.concat([d.update(raw.subarray(16)), d.final()]).toString('utf8');
}

export function nodeDerivePass(pin, salt) {
  return pbkdf2Sync(Buffer.from(pin + pin, 'utf8'), Buffer.from(salt, 'utf8'), 100, 16, 'sha1').toString('hex');
}
