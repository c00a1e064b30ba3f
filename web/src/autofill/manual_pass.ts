// The rule pass: each data key goes to its best-scoring acceptable field;
// what finds none is handed back unfilled.
import { collectAllDropdownElements, collectCandidates, fieldRecord } from './candidates';
import { detectDateFormat, formatMonthForField } from './date_fields';
import { formatDateToMatch, parseDate } from './dates';
import { roleOf } from './field_roles';
import { fillField, isPasswordInput, readValue } from './field_writer';
import { hasAny, isIdentityKey, isPasswordKey, roleFitsKey } from './key_matching';
import { calculateMatchScore } from './match_score';
import { chooseLoginForm, groupOf } from './login_form';
import { formOf, frameDocuments, shadowRoots } from './page_tree';
import { isSearchField } from './search_field';
import { currentPasswordForm, type EngineSession } from './session';
import { structuralPass } from './structural_pass';
import { fieldLabel } from './trace';
import type { FieldRecord, FillData, ManualResult } from './types';
import { visibilityTester } from './visibility';

interface FieldFact {
  skip: boolean;
  role: string;
}

interface FieldFacts {
  of(field: FieldRecord): FieldFact;
  filled(el: Element): void;
  done(): void;
}

// What a field is whatever the key (a search or code box, its role), kept
// for one pass so that every key does not work it out again for every field.
// A fill whose events let the page's scripts change anything but the filled
// field's own mark drops what was kept.
function fieldFacts(): FieldFacts {
  const facts = new Map<Element, FieldFact>();
  let observer: MutationObserver | null = null;
  try {
    observer = new MutationObserver(() => {});
    const roots: Node[] = [document, ...shadowRoots(document), ...frameDocuments(window, true)];
    for (const r of roots) observer.observe(r, { subtree: true, childList: true, attributes: true, characterData: true });
  } catch {
    observer = null;
  }
  const ours = (m: MutationRecord, el: Element): boolean =>
    m.type === 'attributes' && m.target === el && (m.attributeName === 'style' || m.attributeName === 'onfocus');
  return {
    of(field) {
      let f = facts.get(field.input);
      if (!f) {
        const el = field.input;
        const ph = (field.outerHTMLPlaceholder || '').toLowerCase();
        const lb = (field.outerHTMLLabel || '').toLowerCase();
        const skip =
          isSearchField(el) || ph.includes('search') || ph.includes('verify code') || lb.includes('search') || lb.includes('verify code');
        f = { skip, role: skip ? '' : roleOf(el) };
        facts.set(el, f);
      }
      return f;
    },
    filled(el) {
      if (!observer || observer.takeRecords().some((m) => !ours(m, el))) facts.clear();
    },
    done() {
      if (observer) observer.disconnect();
    },
  };
}

// The visible fields of the page, as records: inputs, then drop-downs.
export function visibleFieldList(): FieldRecord[] {
  const visible = visibilityTester();
  const candidates = collectCandidates().filter((el) => visible(el));
  const dropdowns = collectAllDropdownElements().filter((r) => visible(r.input));
  return candidates.map(fieldRecord).concat(dropdowns);
}

interface Best {
  field: FieldRecord;
  score: number;
  role: string;
  rank: number;
}

// Why the best match of a key is refused, or null when it is accepted.
function refusal(kl: string, best: Best): string | null {
  const rl = best.role.toLowerCase();
  const blabel = (best.field.outerHTMLLabel || '').toLowerCase();
  const bph = (best.field.outerHTMLPlaceholder || '').toLowerCase();
  const btype = (best.field.input.getAttribute('type') || '').toLowerCase();
  if (hasAny(kl, ['company', 'organization', 'business']) || hasAny(blabel, ['organization', 'institution']) || hasAny(bph, ['organization', 'institution'])) {
    const ok = (rl === 'company' || blabel.includes('company')) && hasAny(kl, ['company', 'organization']) && best.score >= 90;
    if (!ok) return 'company rule';
  }
  if (rl === 'unknown' && best.score < 90) return 'unknown role below 90';
  if (kl === 'email' && (rl === 'username' || blabel.includes('user') || blabel.includes('login'))) return 'email into a user field';
  if (kl === 'password' && rl !== 'password' && btype !== 'password') return 'password into a non-password field';
  if (best.score < 90 && !roleFitsKey(kl, rl)) return 'role does not fit below 90';
  return null;
}

function valueToWrite(kl: string, rl: string, value: string, el: Element): string {
  if (['dob-date', 'dob-month', 'dob-year'].includes(rl) && (kl === 'dob' || hasAny(kl, ['dob', 'dateofbirth', 'birthdate']))) {
    const parts = parseDate(value);
    if (parts) {
      if (rl === 'dob-date') return parts.day;
      if (rl === 'dob-month') return String(formatMonthForField(parts.month, el));
      return parts.year;
    }
  } else if (rl === 'dob' && (kl === 'dob' || kl.includes('dob') || kl.includes('dateofbirth'))) {
    return formatDateToMatch(value, detectDateFormat(el) || 'DD/MM/YYYY');
  }
  return value;
}

// The fields of a run's list in the order a pass tries them. A re-run for a
// modal dialog passes the modal: its fields come first, so a tie goes to the
// dialog rather than to the page behind it.
function ordered(fields: FieldRecord[], reset: Element | boolean | null): FieldRecord[] {
  if (reset && typeof reset !== 'boolean' && reset.nodeType === 1) {
    const inside = fields.filter((f) => reset.contains(f.input));
    return inside.concat(fields.filter((f) => !reset.contains(f.input)));
  }
  return fields;
}

export function discoverAndFillFieldsManually(session: EngineSession, data: FillData, reset: Element | boolean | null): ManualResult {
  const filled: string[] = [];
  const unfilledKeys: string[] = [];
  const trace = session.trace;
  let facts: FieldFacts | null = null;
  try {
    const fields = ordered(visibleFieldList(), reset);
    const written = new Set<Element>();
    facts = fieldFacts();
    const keys = Object.keys(data || {});
    // Among several forms with a password field, the password goes to the login form's.
    const loginGroup = keys.some(isPasswordKey) ? chooseLoginForm(fields, trace) : null;
    // The password goes first, so that the identity can follow it into its form.
    const order = keys.filter(isPasswordKey).concat(keys.filter((k) => !isPasswordKey(k)));
    for (const key of order) {
      const raw: unknown = data[key];
      if (raw === null || raw === undefined || String(raw).trim() === '') continue;
      const value = String(raw);
      const kl = key.toLowerCase();
      const passwordForm = isIdentityKey(key) ? currentPasswordForm(session) : null;
      let best: Best | null = null;
      for (const field of fields) {
        const el = field.input;
        if (!reset && written.has(el)) continue;
        if (loginGroup && isPasswordKey(key) && isPasswordInput(el) && groupOf(el) !== loginGroup) {
          if (trace.on) trace.add({ pass: 'rules', key, field: fieldLabel(el), verdict: 'not the login form' });
          continue;
        }
        if (passwordForm && formOf(el) !== passwordForm) {
          if (trace.on) trace.add({ pass: 'rules', key, field: fieldLabel(el), verdict: "outside the password's form" });
          continue;
        }
        if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') {
          if (readValue(el).trim() !== '' && !isPasswordInput(el) && !kl.includes('password')) {
            if (trace.on) trace.add({ pass: 'rules', key, field: fieldLabel(el), verdict: 'holds a value' });
            continue;
          }
        } else if (el.tagName === 'SELECT' && (el as HTMLSelectElement).value && (el as HTMLSelectElement).selectedIndex > 0) {
          continue;
        }
        const known = facts.of(field);
        if (known.skip) {
          if (trace.on) trace.add({ pass: 'rules', key, field: fieldLabel(el), verdict: 'search or code box' });
          continue;
        }
        const role = known.role;
        const score = calculateMatchScore(key, role, field, value);
        if (trace.on) trace.add({ pass: 'rules', key, field: fieldLabel(el), verdict: 'scored', score, role });
        // A stored password loses a tie to a field meant for a new one
        // (sign-up and change forms mark those "new-password").
        const tieLoss = isPasswordKey(key) && (el.getAttribute('autocomplete') || '').toLowerCase() === 'new-password' ? 0.5 : 0;
        if (score > 0 && (!best || score - tieLoss > best.rank)) best = { field, score, role, rank: score - tieLoss };
      }
      if (!best || best.score < 75) {
        if (trace.on) trace.add({ pass: 'rules', key, verdict: best ? 'best below 75' : 'no field scored', score: best ? best.score : 0 });
        unfilledKeys.push(key);
        continue;
      }
      const why = refusal(kl, best);
      if (why) {
        if (trace.on) trace.add({ pass: 'rules', key, field: fieldLabel(best.field.input), verdict: 'refused: ' + why, score: best.score, role: best.role });
        unfilledKeys.push(key);
        continue;
      }
      const toWrite = valueToWrite(kl, best.role.toLowerCase(), value, best.field.input);
      const wrote = fillField(session, best.field, toWrite, key);
      facts.filled(best.field.input);
      if (trace.on) trace.add({ pass: 'rules', key, field: fieldLabel(best.field.input), verdict: wrote ? 'filled' : 'fill refused', score: best.score, role: best.role });
      if (wrote) {
        filled.push(key);
        written.add(best.field.input);
        if (isPasswordKey(key)) {
          session.passwordForm = formOf(best.field.input);
          session.passwordField = best.field.input;
        }
      }
    }
    const placed = structuralPass(session, fields, data, unfilledKeys, written);
    if (placed) {
      unfilledKeys.splice(unfilledKeys.indexOf(placed), 1);
      filled.push(placed);
    }
  } catch (e) {
    console.error('[VX Autofill] discoverAndFillFieldsManually error:', e);
  }
  if (facts) facts.done();
  const rank = Object.keys(data || {});
  const byKeyOrder = (a: string, b: string): number => rank.indexOf(a) - rank.indexOf(b);
  return { filled: filled.sort(byKeyOrder), unfilledKeys: unfilledKeys.sort(byKeyOrder) };
}
