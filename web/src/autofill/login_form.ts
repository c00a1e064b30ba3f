// The login form among the page's forms with a visible password field: one
// password field and few other inputs beats two or more (sign-up, change of
// password); the fields' autocomplete marks, the form's submit text and its
// own words break ties.
import { isPasswordInput } from './field_writer';
import { formOf } from './page_tree';
import type { Trace } from './trace';
import type { FieldRecord } from './types';

const LOGIN_WORDS = /\b(log ?in|log ?on|sign ?in|signin|connexion|se connecter|anmelden|einloggen|iniciar sesi[oó]n|entrar|acceder|accedi|prisijungti|prisijunkite)\b/;
const LOGIN_WORDS_UNSPACED: readonly string[] = ['ログイン', 'サインイン'];
const SIGNUP_WORDS =
  /\b(sign ?up|register|registration|create (an |your )?account|new account|join now|registrieren|konto erstellen|inscription|s'inscrire|cr[ée]er un compte|crear (una )?cuenta|registrarse|registruotis|change password|new password|reset password)\b/;
const SIGNUP_WORDS_UNSPACED: readonly string[] = ['登録', '新規'];
const TEXT_TYPES: readonly string[] = ['', 'text', 'email', 'tel', 'number'];

// A group of fields: their form, or their document (or shadow root) for
// fields outside any form.
export function groupOf(el: Element): Node {
  return formOf(el) || el.getRootNode();
}

export interface FormChoice {
  group: Node;
  score: number;
}

// The words a form says about itself: its submit controls, headings and
// attributes, lower-cased.
function formWords(form: Element): string {
  const parts: string[] = [form.id, form.getAttribute('name') || '', form.getAttribute('class') || '', form.getAttribute('action') || ''];
  form.querySelectorAll('button, input[type="submit" i], input[type="button" i], [role="button"], legend, h1, h2, h3, h4').forEach((n) => {
    parts.push(n.tagName === 'INPUT' ? (n as HTMLInputElement).value : n.textContent || '');
  });
  return parts.join(' ').toLowerCase().replace(/[_-]+/g, ' ');
}

function wordScore(text: string): number {
  let score = 0;
  if (LOGIN_WORDS.test(text) || LOGIN_WORDS_UNSPACED.some((w) => text.includes(w))) score += 20;
  if (SIGNUP_WORDS.test(text) || SIGNUP_WORDS_UNSPACED.some((w) => text.includes(w))) score -= 20;
  return score;
}

// The group the password belongs in, or null when there is nothing to choose
// (no visible password field, or all of them in one group).
export function chooseLoginForm(fields: FieldRecord[], trace: Trace): Node | null {
  const groups = new Map<Node, { passwords: number; others: number; marks: number }>();
  for (const f of fields) {
    if (isPasswordInput(f.input)) {
      const g = groupOf(f.input);
      const entry = groups.get(g) || { passwords: 0, others: 0, marks: 0 };
      entry.passwords++;
      // The page's own word for what the field wants.
      const autocomplete = (f.input.getAttribute('autocomplete') || '').toLowerCase();
      if (autocomplete === 'current-password') entry.marks += 30;
      if (autocomplete === 'new-password') entry.marks -= 30;
      groups.set(g, entry);
    }
  }
  if (groups.size < 2) return null;
  for (const f of fields) {
    const el = f.input;
    if (el.tagName !== 'INPUT' || isPasswordInput(el)) continue;
    const entry = groups.get(groupOf(el));
    if (entry && TEXT_TYPES.includes((el.getAttribute('type') || '').toLowerCase())) entry.others++;
  }
  let best: FormChoice | null = null;
  for (const [group, counts] of groups) {
    let score = counts.passwords === 1 ? 100 : 0;
    score -= 10 * Math.max(0, counts.others - 2);
    score += Math.max(-30, Math.min(30, counts.marks));
    if (group.nodeType === 1) score += wordScore(formWords(group as Element));
    if (trace.on) {
      const name = group.nodeType === 1 ? (group as Element).id || (group as Element).getAttribute('name') || 'form' : 'no form';
      trace.add({ pass: 'login form', field: name, verdict: `${counts.passwords} password, ${counts.others} other`, score });
    }
    if (!best || score > best.score) best = { group, score };
  }
  return best ? best.group : null;
}
