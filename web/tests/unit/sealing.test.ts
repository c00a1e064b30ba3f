import { describe, expect, it, vi } from 'vitest';
import { nodeDerivePass, nodeOpen, nodeSeal } from '../support/node_seal.mjs';
import { createCipheriv, createHash, pbkdf2Sync } from 'node:crypto';
import {
  derivePass, isValidWebsite, legacyToMainData, makePassData, makePassDataRows, makeUid, normaliseWebsite, openFields,
  openSealed, openSealedTexts, readBackendItem, readBackendItems, readMirrorData, sealRecord, sealText, sealTexts,
} from '../../src/shared/sealing';
import { md5 } from '../../src/shared/md5';

const PASS = '85af0557a8dc21936a74850debcdb34b';
const SALT8 = new Uint8Array([0, 1, 2, 3, 4, 5, 6, 7]);

describe('pass derivation', () => {
  it('gives the known answer of SHA-1 with 100 rounds', async () => {
    expect(await derivePass('1234', 'vormilexsalt')).toBe(PASS);
    expect(pbkdf2Sync('12341234', 'vormilexsalt', 100, 16, 'sha1').toString('hex')).toBe(PASS);
  });
  it.each([
    ['0000', 'a'],
    ['9876', 'salt with blanks ü'],
    ['1234', 'vormilexsalt'],
  ])('PIN %s with salt %s matches Node PBKDF2-SHA1', async (pin, salt) => {
    const p = await derivePass(pin, salt);
    expect(p).toMatch(/^[0-9a-f]{32}$/);
    expect(p).toBe(nodeDerivePass(pin, salt));
  });
  it.each([[''], [null], [undefined]])('salt %s gives no pass', async (salt) => {
    expect(await derivePass('1234', salt as string | null)).toBeNull();
  });
});

describe('sealed texts', () => {
  it('seals the known answer with a fixed salt and opens it back', async () => {
    const sealed = await sealText('{"version":1}', PASS, SALT8);
    expect(sealed).toBe('U2FsdGVkX18AAQIDBAUGB0l/ccaDJ6JO4BzQ/VTlCYI=');
    expect(await openSealed(sealed, PASS)).toBe('{"version":1}');
    expect(nodeOpen(sealed, PASS)).toBe('{"version":1}');
  });
  it('two sealings differ and both open; Node opens them too', async () => {
    const rec = { a: 'ü€𝄞', b: [1, 2] };
    const s1 = await sealRecord(rec, PASS);
    const s2 = await sealRecord(rec, PASS);
    expect(s1).not.toBe(s2);
    for (const s of [s1, s2]) {
      expect(JSON.parse((await openSealed(s, PASS))!)).toEqual(rec);
      expect(JSON.parse(nodeOpen(s, PASS))).toEqual(rec);
    }
  });
  it('opens what Node sealed, also with line breaks inside', async () => {
    const s = nodeSeal('{"x":"y"}', PASS);
    const broken = s.slice(0, 10) + '\n' + s.slice(10, 20) + ' \r\n' + s.slice(20);
    expect(await openSealed(broken, PASS)).toBe('{"x":"y"}');
  });
  it.each([
    ['wrong pass', () => openSealed(nodeSeal('{"x":1}', PASS), 'f'.repeat(32))],
    ['not Base64 of Salted__', () => openSealed(Buffer.from('hello world, not sealed').toString('base64'), PASS)],
    ['empty', () => openSealed('', PASS)],
    ['cut short', () => openSealed(nodeSeal('{"x":1}', PASS).slice(0, 30), PASS)],
    ['invalid UTF-8 inside', () => openSealed(nodeSealBytes(Buffer.from([0xff, 0xfe, 0x41])), PASS)],
    ['a length that is no whole block', () => openSealed(Buffer.concat([Buffer.from(nodeSeal('{"x":1}', PASS), 'base64'), Buffer.from([1])]).toString('base64'), PASS)],
    ['broken padding', () => openSealed(rawSealNoPadding(Buffer.concat([Buffer.from('{"x":1}'), Buffer.alloc(7), Buffer.from([3, 2])])), PASS)],
    ['padding longer than a block', () => openSealed(rawSealNoPadding(Buffer.concat([Buffer.alloc(15, 0x41), Buffer.from([17])])), PASS)],
  ])('%s does not open', async (_name, run) => {
    const r = await run();
    expect(r === null || r === '').toBe(true);
  });
});

function nodeSealBytes(bytes: Buffer): string {
  return rawSeal(bytes);
}
// Whole blocks enciphered as they are, so the padding is whatever they end in.
function rawSealNoPadding(blocks: Buffer): string {
  return rawSeal(blocks, false);
}
function rawSeal(bytes: Buffer, padding = true): string {
  const salt = Buffer.alloc(8, 7);
  let prev = Buffer.alloc(0);
  const parts: Buffer[] = [];
  while (Buffer.concat(parts).length < 48) {
    prev = createHash('md5').update(Buffer.concat([prev, Buffer.from(PASS), salt])).digest();
    parts.push(prev);
  }
  const all = Buffer.concat(parts);
  const c = createCipheriv('aes-256-cbc', all.subarray(0, 32), all.subarray(32, 48));
  c.setAutoPadding(padding);
  return Buffer.concat([Buffer.from('Salted__'), salt, c.update(bytes), c.final()]).toString('base64');
}

describe('sealed texts of every length', () => {
  // Each length of the last block (and of the Base64 tail), one- to four-byte
  // UTF-8 characters, against Node's own AES both ways.
  const texts = [
    ...Array.from({ length: 50 }, (_, n) => 'x'.repeat(n)),
    'é'.repeat(7), '€'.repeat(11), '𝄞'.repeat(5), `{"k":"${'ü€𝄞a'.repeat(40)}"}`, 'z'.repeat(70_000),
  ];
  it.each(texts.map((t) => [t.length, t]))('a text of %i characters', async (_n, text) => {
    const ours = await sealText(text, PASS);
    expect(ours).toMatch(/^U2FsdGVkX1[A-Za-z0-9+/]*={0,2}$/);
    expect(nodeOpen(ours, PASS)).toBe(text);
    const opened = await openSealed(nodeSeal(text, PASS), PASS);
    // An empty plaintext counts as not opened.
    expect(opened).toBe(text === '' ? null : text);
  });
});

// Passes of other lengths than the 32 characters of a derived one.
it.each([['abc'], ['ü€𝄞'], ['a'.repeat(33)], ['']])('pass %j seals and opens as Node does', async (pass) => {
  const text = '{"version":1,"k":"v"}';
  expect(nodeOpen(await sealText(text, pass), pass)).toBe(text);
  expect(await openSealed(nodeSeal(text, pass), pass)).toBe(text);
});

describe('back-end items', () => {
  const v1 = {
    version: 1, uid: 'local-uid', name: 'Mail', typeofmaindata: 'credentials',
    fields: { website: 'mail.example.com', servicename: 'Mail', onlyble: false, additionalFields: { username: 'u', password: 'p' }, additionalUrls: [] },
    onlyble: false, createdate: '2026-01-01T00:00:00.000Z', updatedate: '2026-01-02T00:00:00.000Z',
  };
  it('a version-1 record takes the back end uid and seals its fields again', async () => {
    const r = await readBackendItem('42', nodeSeal(JSON.stringify(v1), PASS), PASS);
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    expect(r.record.uid).toBe('42');
    expect(typeof r.record.fields).toBe('string');
    expect(JSON.parse(nodeOpen(r.record.fields, PASS))).toEqual(v1.fields);
  });
  it.each([
    ['another version', { ...v1, version: 2 }, 'other-version'],
    ['legacy without website', { servicename: 'x', username: 'u' }, 'no-website'],
  ])('%s is skipped', async (_n, value, reason) => {
    const r = await readBackendItem('1', nodeSeal(JSON.stringify(value), PASS), PASS);
    expect(r).toEqual({ ok: false, reason });
  });
  it('a damaged text is skipped', async () => {
    expect((await readBackendItem('1', 'U2FsdGVkX19garbage', PASS)).ok).toBe(false);
    expect(await readBackendItem('1', nodeSeal('not json', PASS), PASS)).toEqual({ ok: false, reason: 'not-opened' });
  });
  it.each([
    [{ onlyble: 'true' }, true],
    [{ onlyble: true }, true],
    [{ onlyble: 'false' }, false],
    [{}, false],
  ])('legacy onlyble %j becomes %s', (extra, expected) => {
    const m = legacyToMainData({ website: 'x.com', servicename: 's', ...extra }, 'u')!;
    expect(m.onlyble).toBe(expected);
    expect(m.fields.onlyble).toBe(expected);
  });
  it('a legacy record keeps only its first unknown key and drops empty names', () => {
    const m = legacyToMainData(
      { website: 'shop.example.org', servicename: 'Shop', username: '', password: 'pw', label: 'l', pin: '77', colour: 'red', createdat: 'c', updatedat: 'u', nxtbtn: true },
      '9',
    )!;
    expect(m).toEqual({
      version: 1, uid: '9', name: 'Shop', typeofmaindata: 'credentials',
      fields: { website: 'https://shop.example.org', servicename: 'Shop', onlyble: false, additionalFields: { password: 'pw', pin: '77' } },
      onlyble: false, createdate: 'c', updatedate: 'u',
    });
  });
  it('a mirror row holds the whole in-memory form sealed; plain JSON rows read as they are', async () => {
    const r = await readBackendItem('42', nodeSeal(JSON.stringify(v1), PASS), PASS);
    if (!r.ok) throw new Error('not read');
    const row = (await makePassData(r.record, PASS))!;
    expect(row).toMatchObject({ uid: '42', name: 'Mail', url: 'https://mail.example.com', onlyble: false, passtype: 'credential', passperiod: 'permanent' });
    const inner = JSON.parse(nodeOpen(row.data, PASS));
    expect(inner.uid).toBe('42');
    expect(JSON.parse(nodeOpen(inner.fields, PASS)).additionalFields.password).toBe('p');
    expect(await readMirrorData(row.data, PASS)).toEqual(inner);
    expect(await readMirrorData('  {"uid":"7","fields":"x"}', PASS)).toEqual({ uid: '7', fields: 'x' });
    expect(await openFields({ fields: inner.fields }, PASS)).toEqual(v1.fields);
  });
});

describe('many texts at once', () => {
  const v1 = (uid: string, kind = 'credentials') => ({
    version: 1, uid: `local-${uid}`, name: `N${uid}`, typeofmaindata: kind,
    fields: { website: `${uid}.example.com`, servicename: 'S', onlyble: false, additionalFields: { password: `p${uid}` } },
    onlyble: false, createdate: 'c', updatedate: 'u',
  });
  // Every way an item can fail to read, between items that read.
  const items = [
    ['1', nodeSeal(JSON.stringify(v1('1')), PASS)],
    ['2', 'U2FsdGVkX19garbage'],
    ['3', nodeSeal(JSON.stringify({ ...v1('3'), version: 2 }), PASS)],
    ['4', nodeSeal(JSON.stringify({ website: 'legacy.example.com', username: 'lu' }), PASS)],
    ['5', nodeSeal(JSON.stringify({ servicename: 'no site' }), PASS)],
    ['6', nodeSeal('[1,2]', PASS)],
    ['7', nodeSeal('null', PASS)],
    ['8', nodeSeal('error', PASS)],
    ['9', nodeSeal(JSON.stringify({ ...v1('9'), fields: 'x' }), PASS)],
    ['10', nodeSeal(JSON.stringify(v1('10')), 'another pass')],
    ['11', nodeSeal(JSON.stringify(v1('11', 'address')), PASS).replace(/(.{20})/g, '$1\n ')],
    ['12', ''],
  ].map(([uid, sealed]) => ({ uid, sealed }));

  it('reads each item as readBackendItem reads it, in order', async () => {
    const many = await readBackendItems(items, PASS);
    expect(many).toHaveLength(items.length);
    for (const [i, item] of items.entries()) {
      const one = await readBackendItem(item.uid, item.sealed, PASS);
      const got = many[i] as Awaited<ReturnType<typeof readBackendItem>>;
      expect(got.ok, item.uid).toBe(one.ok);
      if (!got.ok || !one.ok) {
        expect(got).toEqual(one);
        continue;
      }
      // The fields are sealed again under fresh salts: equal once opened.
      expect({ ...got.record, fields: 0 }).toEqual({ ...one.record, fields: 0 });
      expect(got.record.fields).not.toBe(one.record.fields);
      expect(JSON.parse(nodeOpen(got.record.fields, PASS))).toEqual(JSON.parse(nodeOpen(one.record.fields, PASS)));
      expect(await openFields(got.record, PASS)).toEqual(JSON.parse(nodeOpen(got.record.fields, PASS)));
    }
    expect(many.map((r) => ('error' in r ? 'error' : r.ok ? 'ok' : r.reason))).toEqual([
      'ok', 'not-opened', 'other-version', 'ok', 'no-website', 'not-a-record', 'not-opened', 'not-opened', 'not-a-record',
      'not-opened', 'ok', 'not-opened',
    ]);
  });

  it('an item whose fields cannot be sealed again is that item\'s error only', async () => {
    const real = globalThis.crypto.subtle.encrypt.bind(globalThis.crypto.subtle);
    let calls = 0;
    const spy = vi.spyOn(globalThis.crypto.subtle, 'encrypt').mockImplementation((...a: Parameters<SubtleCrypto['encrypt']>) =>
      ++calls === 2 ? Promise.reject(new Error('cipher failed')) : real(...a),
    );
    try {
      const many = await readBackendItems([items[0], items[3], items[10]], PASS);
      expect(many.map((r) => ('error' in r ? String(r.error) : r.ok))).toEqual([true, 'Error: cipher failed', true]);
    } finally {
      spy.mockRestore();
    }
  });

  it('seals every text under its own salt as Node opens it, and opens them back', async () => {
    const plains = ['a', '', '{"k":"ü€𝄞"}', 'x'.repeat(100), 'a'];
    const sealed = await sealTexts(plains, PASS);
    const texts = sealed.map((s) => (s.ok ? s.text : ''));
    expect(texts.map((t) => nodeOpen(t, PASS))).toEqual(plains);
    expect(new Set(texts.map((t) => t.slice(0, 16))).size).toBe(plains.length);
    // An empty plaintext counts as not opened, as with openSealed.
    expect(await openSealedTexts(texts, PASS)).toEqual(plains.map((p) => (p === '' ? null : p)));
    expect(await openSealedTexts([...texts, 'U2FsdGVkX19garbage'], 'wrong')).toEqual(Array(plains.length + 1).fill(null));
  });

  it('makes the mirror rows as makePassData makes each, and fails when one cannot be sealed', async () => {
    const read = (await readBackendItems([items[0], items[3]], PASS)).map((r) => ('ok' in r && r.ok ? r.record : null))!;
    const records = [read[0]!, { ...read[1]!, fields: 'U2FsdGVkX19garbage' }, read[1]!];
    const rows = await makePassDataRows(records, PASS);
    const one = await Promise.all(records.map((r) => makePassData(r, PASS)));
    expect(rows.map((r) => r && { ...r, data: JSON.parse(nodeOpen(r.data, PASS)) })).toEqual(
      one.map((r) => r && { ...r, data: JSON.parse(nodeOpen(r.data, PASS)) }),
    );
    expect(rows[1]).toBeNull();
    const spy = vi.spyOn(globalThis.crypto.subtle, 'encrypt').mockRejectedValue(new Error('cipher failed'));
    try {
      await expect(makePassDataRows(records, PASS)).rejects.toThrow('cipher failed');
    } finally {
      spy.mockRestore();
    }
  });
});

describe('website rules', () => {
  it.each([
    ['example.com', 'https://example.com'],
    ['http://a.b', 'http://a.b'],
    ['https://a.b', 'https://a.b'],
    ['httpbin.org', 'httpbin.org'],
  ])('normaliseWebsite(%s) = %s', (input, out) => expect(normaliseWebsite(input)).toBe(out));
  it.each([
    ['https://login.example.com:8443/path?q=1', true],
    ['example.co.uk', true],
    ['http://sub-domain.example.io/', true],
    ['192.168.1.10:8080', true],
    ['https://10.0.0.1', true],
    ['localhost', false],
    ['example.c', false],
    ['example.123', false],
    ['exa mple.com', false],
    ['-bad.com', false],
    ['256.1.1.1', false],
    ['01.2.3.4', false],
    ['', false],
  ])('isValidWebsite(%s) is %s', (input, ok) => expect(isValidWebsite(input)).toBe(ok));
});

describe('uids', () => {
  it('are version-4 lower-case and distinct', () => {
    const a = makeUid();
    expect(a).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(makeUid()).not.toBe(a);
  });
});

describe('MD5 of the key derivation', () => {
  // RFC 1321's test suite, then every length across the block and padding
  // boundaries against Node's MD5.
  it.each([
    ['', 'd41d8cd98f00b204e9800998ecf8427e'],
    ['a', '0cc175b9c0f1b6a831c399e269772661'],
    ['abc', '900150983cd24fb0d6963f7d28e17f72'],
    ['message digest', 'f96b697d7cb7938d525a2f31aaf161d0'],
    ['abcdefghijklmnopqrstuvwxyz', 'c3fcd3d76192e4007dfb496cca67e13b'],
    ['ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789', 'd174ab98d277d9f5a5611c2c9f419d9f'],
    ['1234567890'.repeat(8), '57edf4a22be3c955ac49da2e2107b67a'],
  ])('MD5(%j) = %s', (text, hex) => {
    expect(Buffer.from(md5(new TextEncoder().encode(text))).toString('hex')).toBe(hex);
  });
  it('matches Node for every length up to 200 bytes', () => {
    for (let n = 0; n <= 200; n++) {
      const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 37 + n) & 0xff);
      expect(Buffer.from(md5(bytes)).toString('hex')).toBe(createHash('md5').update(bytes).digest('hex'));
    }
  });
});

it('the pages carry no other crypto library', async () => {
  const { readFileSync } = await import('node:fs');
  const pkg = JSON.parse(readFileSync(`${process.cwd()}/package.json`, 'utf8'));
  expect(Object.keys({ ...pkg.dependencies, ...pkg.devDependencies }).filter((n) => /crypto/.test(n))).toEqual([]);
});
