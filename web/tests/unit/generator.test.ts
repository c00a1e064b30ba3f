import { describe, expect, it } from 'vitest';
import { generatePassword, generatorPool, passwordStrength, strengthLabel } from '../../src/shared/generator';

describe('strength', () => {
  it.each([
    ['aB3$efgHij9!', 90, 'HIGH'],
    ['abcdefghijkm', 60, 'LOW'],
    ['abcdefghijkm1', 75, 'MEDIUM'],
    ['abcdefghijkmn1', 80, 'MEDIUM'],
    ['aaaaaaaa', 14, 'LOW'],
    ['_', -5, 'LOW'],
    ['', 0, 'LOW'],
    ['ab', 10, 'LOW'],
    ['aA', 20, 'LOW'],
  ])('%j scores %i (%s)', (text, score, label) => {
    expect(passwordStrength(text)).toBe(score);
    expect(strengthLabel(text).text).toBe(label);
  });
  it.each([
    ['HIGH', '#7ed321', 'aB3$efgHij9!'],
    ['MEDIUM', '#f6d032', 'abcdefghijkm1'],
    ['LOW', '#d43f4a', 'x'],
  ])('%s is drawn in %s', (text, color, sample) => expect(strengthLabel(sample)).toEqual({ text, color }));
});

describe('generator', () => {
  it('draws from the 79-character default pool, never an ambiguous character or a parenthesis', () => {
    const pool = generatorPool();
    expect(pool).toHaveLength(79);
    expect(pool.join('')).not.toMatch(/[lI1O0()]/);
    const seen = new Set<string>();
    for (let i = 0; i < 200; i++) {
      const p = generatePassword();
      expect(p).toHaveLength(12);
      expect(p).not.toMatch(/[lI1O0()]/);
      for (const c of p) seen.add(c);
    }
    expect(seen.size).toBeGreaterThan(70);
    for (const c of seen) expect(pool).toContain(c);
  });
  it.each([
    [{ length: 0 }, /^$/],
    [{ length: 30, caseOption: 'uppercase' }, /^[A-HJ-NP-Z2-9!@#$%^&*_+[\]{}|;:,.<>?]{30}$/],
    [{ length: 30, caseOption: 'lowercase', excludedSymbols: [] }, /^[a-km-z2-9!@#$%^&*()_+[\]{}|;:,.<>?]{30}$/],
  ])('options %j', (options, shape) => expect(generatePassword(options)).toMatch(shape));
});
