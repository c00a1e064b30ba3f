// Autofill engine, section 3: field roles and rule matching. Each data key
// goes to the best-scoring acceptable field; what finds none is handed back.

const VX_CONTENT_WORDS = /\b(description|message|body|comment|details|notes|content)\b/;
const VX_LOGIN_WORDS = /\b(username|user|usr|login|account)\b/;

function vxHasAny(text, words) {
  return words.some((w) => text.includes(w));
}

function vxHasWord(text, words) {
  return words.some((w) => new RegExp('\\b' + w + '\\b').test(text));
}

function vxClassifyInput(element, label) {
  const text = [
    element.getAttribute('type') || '',
    element.getAttribute('name') || '',
    element.getAttribute('id') || '',
    element.getAttribute('placeholder') || '',
    label || '',
  ].join(' ').toLowerCase().trim();
  const type = (element.getAttribute('type') || '').toLowerCase();
  const autocomplete = (element.getAttribute('autocomplete') || '').toLowerCase();
  const dobWords =
    vxHasAny(text, ['dob', 'date of birth', 'birthdate', 'birth date', 'birthday']) ||
    (text.includes('birth') && (text.includes('date') || type === 'date'));
  if (autocomplete === 'bday' || autocomplete === 'birthday' || (type === 'date' && dobWords) || (dobWords && !text.includes('time'))) {
    if (text.includes('day') && !text.includes('birthday')) return 'dob-date';
    if (text.includes('month')) return 'dob-month';
    if (text.includes('year')) return 'dob-year';
    return 'dob';
  }
  // "pass" only as a word: passport and passenger fields are no password fields.
  if (vxHasAny(text, ['password', 'passwd', 'pwd']) || /\bpass\b/.test(text)) return 'password';
  if (vxHasAny(text, ['email', 'mail'])) return 'email';
  if (
    vxHasAny(text, ['customer id', 'customerid', 'cust_id', 'corpid', 'corp id', 'corporate id', 'corporate', 'domain id', 'domainid', 'group id', 'groupid']) ||
    vxHasWord(text, ['corp', 'cid', 'domain', 'group'])
  )
    return 'customerid';
  if (VX_CONTENT_WORDS.test(text)) return 'unknown';
  if (VX_LOGIN_WORDS.test(text)) return 'username';
  if (vxHasAny(text, ['phone', 'number', 'tel', 'mobile', 'telephone'])) return 'phone';
  if (text.includes('address')) return 'address';
  if (text.includes('first') && text.includes('name')) return 'firstname';
  if ((text.includes('last') && text.includes('name')) || text.includes('surname') || /\bfamily\s*name\b/.test(text)) return 'lastname';
  if (vxHasAny(text, ['job title', 'jobtitle'])) return 'jobtitle';
  if (text.includes('name') && !text.includes('user')) return 'fullname';
  if (text.includes('company')) return 'company';
  if (text.includes('country')) return 'country';
  if (vxHasAny(text, ['state', 'province'])) return 'state';
  if (text.includes('city')) return 'city';
  if (vxHasAny(text, ['zip', 'postal'])) return 'zipcode';
  if (vxHasAny(text, ['gender', 'sex'])) return 'gender';
  return 'unknown';
}

function vxGetRoleFromParentElements(element) {
  const label = vxGetLabelText(element).toLowerCase();
  if (label) {
    if (label.includes('first name')) return 'firstname';
    if (label.includes('last name') || label.includes('surname')) return 'lastname';
    if (label.includes('email')) return 'email';
    if (label.includes('mobile') || label.includes('phone')) return 'phone';
    if (label.includes('address')) return 'address';
    if (vxHasAny(label, ['dob', 'date of birth', 'birthdate'])) return 'dob';
    if (label.includes('name') && !label.includes('user') && !label.includes('company')) return 'name';
  }
  let node = element.parentElement;
  for (let level = 0; node && level < 5; level++, node = node.parentElement) {
    const firstLabel = node.querySelector('label');
    let labelText = firstLabel ? firstLabel.textContent || '' : '';
    if (firstLabel && !labelText.trim()) {
      const span = firstLabel.querySelector('span');
      labelText = span ? span.textContent || '' : '';
    }
    const firstSpan = node.querySelector('span');
    const cls = (node.getAttribute('class') || '').toLowerCase();
    const text = [labelText, firstSpan ? firstSpan.textContent || '' : '', cls, node.getAttribute('role') || ''].join(' ').toLowerCase();
    if (text.includes('password') || text.includes('passwd') || cls.includes('password')) return 'password';
    if (
      vxHasAny(text, ['customer id', 'customerid', 'corporate id', 'domain id', 'domainid', 'group id', 'groupid', 'corporate']) ||
      vxHasWord(text, ['corp', 'cid', 'domain', 'group'])
    )
      return 'customerid';
    if (text.includes('email')) return 'email';
    if (text.includes('mobile') || text.includes('phone')) return 'phone';
    if (text.includes('address')) return 'address';
    if (vxHasAny(text, ['dob', 'date of birth', 'birthdate'])) return 'dob';
    if (text.includes('first name') || text.includes('firstname')) return 'firstname';
    if (text.includes('last name') || text.includes('lastname')) return 'lastname';
    if (text.includes('name') && !text.includes('user') && !text.includes('company')) return 'name';
  }
  return 'unknown';
}

function vxIsSpecificNamePartFieldName(name) {
  if (['surname', 'firstname', 'lastname', 'fname', 'lname'].includes(name)) return true;
  if (vxHasAny(name, ['first_name', 'last_name', 'first-name', 'last-name'])) return true;
  if ((name.includes('first') || name.includes('given')) && name.includes('name')) return true;
  return (name.includes('last') || name.includes('sur') || name.includes('family')) && name.includes('name');
}

function vxDataKeyMatchesFieldName(fieldName, key) {
  if (!fieldName.includes(key) && !key.includes(fieldName)) return false;
  if (['name', 'fullname', 'full_name', 'full-name'].includes(key) && vxIsSpecificNamePartFieldName(fieldName)) return false;
  return true;
}

function vxDetectUsernameFormat(value) {
  if (value === null || value === undefined || value === '') return 'username';
  const text = String(value).trim();
  if (vxIsEmailFormat(text)) return 'email';
  if (/^\+?[\d\s\-().]{7,15}$/.test(text) && text.replace(/[\s\-+().]/g, '').length >= 7) return 'phone';
  return 'username';
}

function vxIsCustomerIdKey(kl) {
  return (
    vxHasAny(kl, ['customerid', 'corpid', 'corporate', 'domainid', 'domain_id', 'domain-id', 'groupid', 'group_id', 'group-id']) ||
    ['corp', 'cid', 'domain', 'group'].includes(kl) ||
    /\bcid\b/.test(kl)
  );
}

function vxCalculateMatchScore(key, role, field, value) {
  const kl = String(key).toLowerCase();
  const rl = String(role).toLowerCase();
  const el = field.input;
  const label = (field.outerHTMLLabel || '').toLowerCase();
  const placeholder = (field.outerHTMLPlaceholder || '').toLowerCase();
  const name = (el.getAttribute('name') || '').toLowerCase();
  const id = (el.getAttribute('id') || '').toLowerCase();
  const type = (el.getAttribute('type') || '').toLowerCase();
  const text = value === null || value === undefined ? '' : String(value);
  let score = 0;
  if (kl === rl) score += 100;
  if (kl.includes('email') && (rl === 'email' || type === 'email')) {
    score += 90;
    if (!vxIsEmailFormat(text)) score -= 50;
  }
  if ((vxHasAny(kl, ['phone', 'mobile', 'tel']) || kl === 'mobileno') && (rl === 'phone' || type === 'tel')) score += 90;
  if (kl.includes('firstname') && rl === 'firstname') score += 90;
  if (kl.includes('lastname') && rl === 'lastname') score += 90;
  if (vxHasAny(kl, ['jobtitle', 'job_title', 'job-title']) && (rl === 'jobtitle' || label.includes('job title') || label.includes('jobtitle'))) score += 90;
  if (['companyname', 'company_name', 'company-name'].includes(kl) && (rl === 'company' || label.includes('company') || placeholder.includes('company'))) {
    score += 90;
    if (text.includes('@')) score -= 100;
  }
  if (kl === 'username') {
    const format = vxDetectUsernameFormat(text);
    if (rl === 'email' || type === 'email') score += format === 'email' ? 90 : 80;
    else if (rl === 'phone' || type === 'tel') score += format === 'phone' ? 90 : 80;
    else if (rl === 'username') score += 85;
  } else if (kl.includes('username') && rl === 'username') {
    score += 85;
  }
  if (vxIsCustomerIdKey(kl) && (rl === 'customerid' || [label, name, id].some((t) => vxHasAny(t, ['customer', 'corp', 'domain', 'group'])))) score += 90;
  if (kl.includes('address') && rl === 'address') score += 85;
  if (kl.includes('dob') && rl.includes('dob')) score += 85;
  if (kl === 'zipcode' && (rl === 'zipcode' || vxHasAny(name, ['zip', 'postal']) || vxHasAny(id, ['zip', 'postal']))) score += 85;
  if (kl.includes('user') && rl === 'username') score += 70;
  if (kl.includes('name') && !kl.includes('first') && !kl.includes('last') && rl === 'fullname') score += 60;
  if (['name', 'fullname', 'full_name', 'full-name'].includes(kl) && (rl === 'firstname' || rl === 'lastname')) return 0;
  if (name === kl || id === kl) score += 80;
  if (label === kl || placeholder === kl) score += 75;
  if (label.includes(kl) || placeholder.includes(kl)) score += 40;
  if (name.includes(kl) || id.includes(kl)) score += 35;
  if ((kl === 'username' || kl.includes('user')) && VX_CONTENT_WORDS.test([id, name, label, placeholder].join(' '))) return 0;
  if (kl === 'email' && (rl === 'username' || vxHasAny(label, ['user', 'login']) || vxHasAny(placeholder, ['user', 'login']))) return 0;
  if (kl === 'password' && rl !== 'password' && type !== 'password') return 0;
  if (
    (kl === 'phone' || kl === 'mobileno') && rl !== 'phone' && type !== 'tel' &&
    !vxHasAny(label, ['phone', 'mobile', 'tel']) && !vxHasAny(placeholder, ['phone', 'mobile', 'tel'])
  )
    return 0;
  if (kl === 'email' && (label.includes('company') || placeholder.includes('company'))) score -= 100;
  if (kl === 'name' && (type === 'email' || type === 'tel' || rl === 'email' || rl === 'phone')) score -= 50;
  return score;
}

function vxRoleFitsKey(kl, rl) {
  if (kl === 'username') return ['username', 'email', 'phone'].includes(rl);
  if (kl.includes('username')) return rl === 'username';
  if (kl.includes('email')) return rl === 'email';
  if (kl.includes('phone') || kl === 'mobileno') return rl === 'phone';
  if (kl.includes('firstname')) return rl === 'firstname';
  if (kl.includes('lastname')) return rl === 'lastname';
  if (kl.includes('jobtitle') || kl.includes('job_title')) return rl === 'jobtitle';
  if (kl.includes('address') || kl === 'line1') return rl === 'address';
  if (kl.includes('password')) return rl === 'password';
  if (vxHasAny(kl, ['customerid', 'corpid', 'corporate', 'domainid', 'domain', 'groupid', 'group']) || kl === 'corp' || kl === 'cid') return rl === 'customerid';
  if (kl.includes('company')) return rl === 'company';
  if (['zipcode', 'city', 'state', 'country'].includes(kl)) return rl === kl;
  return false;
}

// Keys that name the login identity, which belongs in the password's own form.
function vxIsIdentityKey(key) {
  const c = String(key).toLowerCase().replace(/[_\-\s]/g, '');
  return c.includes('user') || c.includes('email') || c.includes('login') || c === 'mail' || c === 'mobileno' || c === 'mobile' || c === 'phone';
}

function vxFormOf(el) {
  return (el && (el.form || (el.closest && el.closest('form')))) || null;
}

// The form that received the password in this document, while it is there.
let __vxPasswordForm = null;

function vxCurrentPasswordForm() {
  if (__vxPasswordForm && __vxPasswordForm.isConnected) return __vxPasswordForm;
  __vxPasswordForm = null;
  return null;
}

function vxRoleOf(field) {
  const el = field.input;
  if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') {
    let role = vxClassifyInput(el, vxGetLabelText(el).toLowerCase());
    if (role === 'unknown' || role === 'username') {
      const fromParents = vxGetRoleFromParentElements(el);
      if (fromParents !== 'unknown') role = fromParents;
    }
    return role;
  }
  if (el.tagName === 'SELECT') {
    const role = vxClassifySelectForDOB(el);
    if (role !== 'unknown') return role;
  }
  return 'unknown';
}

// What a field is whatever the key (a search or code box, its role), kept
// for one pass so that every key does not work it out again for every field.
// A fill whose events let the page's scripts change anything but the filled
// field's own mark drops what was kept.
function vxFieldFacts() {
  const facts = new Map();
  let observer = null;
  try {
    observer = new MutationObserver(() => {});
    const roots = [document].concat(vxShadowRoots(document), vxFrameDocuments(window, true));
    for (const r of roots) observer.observe(r, { subtree: true, childList: true, attributes: true, characterData: true });
  } catch (e) {
    observer = null;
  }
  const ours = (m, el) => m.type === 'attributes' && m.target === el && (m.attributeName === 'style' || m.attributeName === 'onfocus');
  return {
    of(field) {
      let f = facts.get(field.input);
      if (!f) {
        const el = field.input;
        const ph = (field.outerHTMLPlaceholder || '').toLowerCase();
        const lb = (field.outerHTMLLabel || '').toLowerCase();
        const skip =
          vxIsSearchField(el) || ph.includes('search') || ph.includes('verify code') || lb.includes('search') || lb.includes('verify code');
        f = { skip, role: skip ? null : vxRoleOf(field) };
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

function vxDiscoverAndFillFieldsManually(data, reset) {
  const filled = [];
  const unfilledKeys = [];
  let facts = null;
  try {
    const visible = vxVisibilityTester();
    const candidates = vxCollectCandidates().filter((el) => visible(el));
    const dropdowns = vxCollectAllDropdownElements().filter((r) => visible(r.input));
    let fields = candidates.map(vxFieldRecord).concat(dropdowns);
    // A re-run for a modal dialog passes the modal: its fields come first, so
    // a tie goes to the dialog rather than to the page behind it.
    if (reset && reset.nodeType === 1) {
      const inside = fields.filter((f) => reset.contains(f.input));
      fields = inside.concat(fields.filter((f) => !reset.contains(f.input)));
    }
    const written = new Set();
    facts = vxFieldFacts();
    const keys = Object.keys(data || {});
    // The password goes first, so that the identity can follow it into its form.
    const order = keys.filter(vxIsPasswordKey).concat(keys.filter((k) => !vxIsPasswordKey(k)));
    for (const key of order) {
      const raw = data[key];
      if (raw === null || raw === undefined || String(raw).trim() === '') continue;
      const value = String(raw);
      const kl = key.toLowerCase();
      const passwordForm = vxIsIdentityKey(key) ? vxCurrentPasswordForm() : null;
      let best = null;
      for (const field of fields) {
        const el = field.input;
        if (!reset && written.has(el)) continue;
        if (passwordForm && vxFormOf(el) !== passwordForm) continue;
        if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') {
          if (vxReadValue(el).trim() !== '' && !vxIsPasswordInput(el) && !kl.includes('password')) continue;
        } else if (el.tagName === 'SELECT' && el.value && el.selectedIndex > 0) {
          continue;
        }
        const known = facts.of(field);
        if (known.skip) continue;
        const role = known.role;
        const score = vxCalculateMatchScore(key, role, field, value);
        // A stored password loses a tie to a field meant for a new one
        // (sign-up and change forms mark those "new-password").
        const tieLoss = vxIsPasswordKey(key) && (el.getAttribute('autocomplete') || '').toLowerCase() === 'new-password' ? 0.5 : 0;
        if (score > 0 && (!best || score - tieLoss > best.rank)) best = { field, score, role, rank: score - tieLoss };
      }
      if (!best || best.score < 75) {
        unfilledKeys.push(key);
        continue;
      }
      const rl = best.role.toLowerCase();
      const blabel = (best.field.outerHTMLLabel || '').toLowerCase();
      const bph = (best.field.outerHTMLPlaceholder || '').toLowerCase();
      const btype = (best.field.input.getAttribute('type') || '').toLowerCase();
      if (vxHasAny(kl, ['company', 'organization', 'business']) || vxHasAny(blabel, ['organization', 'institution']) || vxHasAny(bph, ['organization', 'institution'])) {
        const ok = (rl === 'company' || blabel.includes('company')) && vxHasAny(kl, ['company', 'organization']) && best.score >= 90;
        if (!ok) {
          unfilledKeys.push(key);
          continue;
        }
      }
      if (rl === 'unknown' && best.score < 90) {
        unfilledKeys.push(key);
        continue;
      }
      if (kl === 'email' && (rl === 'username' || blabel.includes('user') || blabel.includes('login'))) {
        unfilledKeys.push(key);
        continue;
      }
      if (kl === 'password' && rl !== 'password' && btype !== 'password') {
        unfilledKeys.push(key);
        continue;
      }
      if (best.score < 90 && !vxRoleFitsKey(kl, rl)) {
        unfilledKeys.push(key);
        continue;
      }
      let toWrite = value;
      if (['dob-date', 'dob-month', 'dob-year'].includes(rl) && (kl === 'dob' || vxHasAny(kl, ['dob', 'dateofbirth', 'birthdate']))) {
        const parts = vxParseDate(value);
        if (parts) {
          if (rl === 'dob-date') toWrite = parts.day;
          else if (rl === 'dob-month') toWrite = vxFormatMonthForField(parts.month, best.field.input);
          else toWrite = parts.year;
        }
      } else if (rl === 'dob' && (kl === 'dob' || kl.includes('dob') || kl.includes('dateofbirth'))) {
        toWrite = vxFormatDateToMatch(value, vxDetectDateFormat(best.field.input) || 'DD/MM/YYYY');
      }
      const wrote = vxFillField(best.field, toWrite, key);
      facts.filled(best.field.input);
      if (wrote) {
        filled.push(key);
        written.add(best.field.input);
        if (vxIsPasswordKey(key)) __vxPasswordForm = vxFormOf(best.field.input);
      }
    }
  } catch (e) {
    console.error('[VX Autofill] discoverAndFillFieldsManually error:', e);
  }
  if (facts) facts.done();
  const rank = Object.keys(data || {});
  const byKeyOrder = (a, b) => rank.indexOf(a) - rank.indexOf(b);
  return { filled: filled.sort(byKeyOrder), unfilledKeys: unfilledKeys.sort(byKeyOrder) };
}

function vxParseFullName(name) {
  if (typeof name !== 'string' || name.trim() === '') return { firstName: '', lastName: '' };
  const words = name.trim().split(/\s+/);
  if (words.length === 1) return { firstName: words[0], lastName: '' };
  return { firstName: words[0], lastName: words.slice(1).join(' ') };
}
