// Password generator and strength meter of the credential forms.
import { secureRandomBelow } from './random';

export const Symbols = {
  Exclamation: '!', At: '@', Hash: '#', Dollar: '$', Percent: '%', Caret: '^', Ampersand: '&',
  Asterisk: '*', LeftParen: '(', RightParen: ')', Underscore: '_', Plus: '+', LeftBracket: '[',
  RightBracket: ']', LeftCurly: '{', RightCurly: '}', Pipe: '|', Semicolon: ';', Colon: ':',
  Comma: ',', Period: '.', LessThan: '<', GreaterThan: '>', Question: '?',
} as const;
const SYMBOLS = Object.values(Symbols);
const AMBIGUOUS = new Set(['l', 'I', '1', 'O', '0']);

export interface GeneratorOptions {
  length?: number;
  caseOption?: 'uppercase' | 'lowercase' | 'mixed' | string;
  excludedSymbols?: string[];
}

export function generatorPool(options: GeneratorOptions = {}): string[] {
  const { caseOption = 'mixed', excludedSymbols = ['(', ')'] } = options;
  const lower = 'abcdefghijklmnopqrstuvwxyz';
  const upper = lower.toUpperCase();
  let letters = lower + upper;
  if (caseOption === 'uppercase') letters = upper;
  else if (caseOption === 'lowercase') letters = lower;
  const pool = [...letters, ...'0123456789', ...SYMBOLS.filter((s) => !excludedSymbols.includes(s))];
  return pool.filter((c) => !AMBIGUOUS.has(c));
}

export function generatePassword(options: GeneratorOptions = {}): string {
  const length = options.length ?? 12;
  const pool = generatorPool(options);
  let out = '';
  for (let i = 0; i < length; i++) out += pool[secureRandomBelow(pool.length)];
  return out;
}

export function passwordStrength(text: string): number {
  if (!text) return 0;
  const seen = new Map<string, number>();
  let score = 0;
  for (const ch of text) {
    const k = (seen.get(ch) ?? 0) + 1;
    seen.set(ch, k);
    score += 5 / k;
  }
  const classes = [/[0-9]/, /[a-z]/, /[A-Z]/, /\W/].filter((re) => re.test(text)).length;
  score += (classes - 1) * 10;
  return Math.floor(score + 0.5);
}

export interface StrengthLabel {
  text: 'HIGH' | 'MEDIUM' | 'LOW';
  color: string;
}

export function strengthLabel(text: string): StrengthLabel {
  const s = passwordStrength(text);
  if (s > 80) return { text: 'HIGH', color: '#7ed321' };
  if (s > 60) return { text: 'MEDIUM', color: '#f6d032' };
  return { text: 'LOW', color: '#d43f4a' };
}
