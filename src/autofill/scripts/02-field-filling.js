// Autofill engine, section 2: field filling. Dates and months in the form a
// field expects, drop-down options, and writes that the page's scripts accept.

const VX_MONTH_NAMES_SHORT = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];
const VX_MONTH_NAMES_FULL = [
  'january', 'february', 'march', 'april', 'may', 'june',
  'july', 'august', 'september', 'october', 'november', 'december',
];
const VX_MONTH_MAP = (() => {
  const map = {};
  VX_MONTH_NAMES_SHORT.forEach((m, i) => (map[m] = String(i + 1).padStart(2, '0')));
  VX_MONTH_NAMES_FULL.forEach((m, i) => {
    if (m !== 'may') map[m] = String(i + 1).padStart(2, '0');
  });
  return map;
})();
const VX_DATE_FORMATS = ['YYYY-MM-DD', 'MM/DD/YYYY', 'DD/MM/YYYY', 'MM-DD-YYYY', 'DD-MM-YYYY', 'MM/DD/YY', 'DD/MM/YY'];
const VX_FILL_MARK = '3px solid orange';

function vxPad2(n) {
  return String(n).padStart(2, '0');
}

function vxParseDate(text) {
  if (text === null || text === undefined) return null;
  const s = String(text).trim().replace(/\s+/g, ' ');
  const named = /([a-zA-Z]+)\s+(\d{1,2})\s*,?\s*(\d{4})/i.exec(s);
  if (named) {
    const word = named[1].toLowerCase();
    const month = VX_MONTH_MAP[word] || VX_MONTH_MAP[word.slice(0, 3)];
    if (month) return { year: named[3], month, day: vxPad2(named[2]) };
  }
  let m = /^(\d{4})[-/.\s]+(\d{1,2})[-/.\s]+(\d{1,2})$/.exec(s);
  if (m) return { year: m[1], month: vxPad2(m[2]), day: vxPad2(m[3]) };
  m = /^(\d{1,2})[-/.\s]+(\d{1,2})[-/.\s]+(\d{4})$/.exec(s);
  if (m) {
    const a = parseInt(m[1], 10);
    const b = parseInt(m[2], 10);
    if (a > 12 && b <= 12) return { year: m[3], month: vxPad2(m[2]), day: vxPad2(m[1]) };
    return { year: m[3], month: vxPad2(m[1]), day: vxPad2(m[2]) };
  }
  m = /^(\d{1,2})[-/.\s]+(\d{1,2})[-/.\s]+(\d{2})$/.exec(s);
  if (m) {
    const yy = parseInt(m[3], 10);
    return { year: (yy <= 30 ? '20' : '19') + m[3], month: vxPad2(m[2]), day: vxPad2(m[1]) };
  }
  return null;
}

function vxDetectDateFormat(field) {
  if (!field || field.tagName !== 'INPUT') return null;
  if ((field.getAttribute('type') || '').toLowerCase() === 'date') return 'YYYY-MM-DD';
  const pattern = field.getAttribute('pattern');
  if (pattern && pattern.includes('MM') && pattern.includes('DD') && pattern.includes('YYYY')) {
    return pattern.replace(/M+/g, 'MM').replace(/D+/g, 'DD').replace(/Y+/g, 'YYYY');
  }
  const ph = (field.getAttribute('placeholder') || '').toLowerCase().replace(/\s+/g, '');
  const rows = [
    [['mm/dd/yyyy', 'mm-dd-yyyy'], 'MM/DD/YYYY'],
    [['dd/mm/yyyy', 'dd-mm-yyyy'], 'DD/MM/YYYY'],
    [['yyyy-mm-dd', 'yyyy/mm/dd'], 'YYYY-MM-DD'],
    [['mm/dd/yy', 'mm-dd-yy'], 'MM/DD/YY'],
    [['dd/mm/yy', 'dd-mm-yy'], 'DD/MM/YY'],
  ];
  for (const [forms, name] of rows) {
    if (forms.some((f) => ph.includes(f))) return name;
  }
  const dataFormat = field.getAttribute('data-format') || field.getAttribute('data-date-format');
  if (dataFormat) return dataFormat.toUpperCase();
  const cls = field.getAttribute('class') || '';
  if (cls.includes('datepicker') || cls.includes('date-picker')) return 'MM/DD/YYYY';
  return null;
}

function vxFormatDateToMatch(text, format) {
  if (!format) return text;
  let parts = vxParseDate(text);
  if (!parts) {
    const d = new Date(text);
    if (isNaN(d.getTime())) return text;
    parts = { year: String(d.getFullYear()), month: vxPad2(d.getMonth() + 1), day: vxPad2(d.getDate()) };
  }
  const yy = parts.year.slice(-2);
  switch (format) {
    case 'YYYY-MM-DD': return `${parts.year}-${parts.month}-${parts.day}`;
    case 'MM/DD/YYYY': return `${parts.month}/${parts.day}/${parts.year}`;
    case 'DD/MM/YYYY': return `${parts.day}/${parts.month}/${parts.year}`;
    case 'MM-DD-YYYY': return `${parts.month}-${parts.day}-${parts.year}`;
    case 'DD-MM-YYYY': return `${parts.day}-${parts.month}-${parts.year}`;
    case 'MM/DD/YY': return `${parts.month}/${parts.day}/${yy}`;
    case 'DD/MM/YY': return `${parts.day}/${parts.month}/${yy}`;
    default: return text;
  }
}

function vxFormatMonthForField(month, field) {
  if (month === null || month === undefined || month === '') return month;
  const n = parseInt(month, 10);
  if (!/^\s*\d+\s*$/.test(String(month)) || n < 1 || n > 12) return month;
  const padded = vxPad2(n);
  if (!field || field.tagName !== 'SELECT') return padded;
  const options = Array.from(field.options || []);
  if (!options.length) return padded;
  const texts = [];
  options.forEach((o) => {
    texts.push((o.value || '').toLowerCase().trim());
    texts.push((o.text || '').toLowerCase().trim());
  });
  const allNames = VX_MONTH_NAMES_SHORT.concat(VX_MONTH_NAMES_FULL);
  if (texts.some((t) => allNames.some((name) => t === name || t.includes(name)))) {
    const full = VX_MONTH_NAMES_FULL[n - 1];
    const short = VX_MONTH_NAMES_SHORT[n - 1];
    for (const o of options) {
      const v = (o.value || '').toLowerCase().trim();
      const t = (o.text || '').toLowerCase().trim();
      if (v === full || t === full) return full;
      if (v === short || t === short) return short;
    }
    return short;
  }
  const values = options.map((o) => parseInt(o.value, 10)).filter((v) => !isNaN(v));
  if (values.length) {
    const min = Math.min(...values);
    const max = Math.max(...values);
    if (min === 0 && max === 11) return String(n - 1);
    if (min === 1 && max === 12) return String(n);
  }
  return padded;
}

function vxClassifySelectForDOB(select) {
  const label = vxGetLabelText(select).toLowerCase();
  const name = (select.getAttribute('name') || '').toLowerCase();
  const id = (select.getAttribute('id') || '').toLowerCase();
  const joined = [label, name, id].join(' ');
  const fieldset = select.closest ? select.closest('fieldset') : null;
  const legendEl = fieldset ? fieldset.querySelector('legend') : null;
  const legend = legendEl ? (legendEl.textContent || '').toLowerCase() : '';
  const dobContext =
    legend.includes('date of birth') || legend.includes('birth') ||
    joined.includes('dob') || joined.includes('date of birth') || joined.includes('birthdate');
  if (dobContext) {
    if (name.includes('date') || label.includes('date') || joined.includes('select date')) return 'dob-date';
    if (joined.includes('month')) return 'dob-month';
    if (joined.includes('year')) return 'dob-year';
    return 'dob';
  }
  if (name.includes('date') && !name.includes('time')) return 'dob-date';
  if (name.includes('month')) return 'dob-month';
  if (name.includes('year')) return 'dob-year';
  return 'unknown';
}

function vxEscapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function vxSelectOption(select, value) {
  try {
    if (value === null || value === undefined || value === '') return false;
    const wanted = String(value).toLowerCase().trim();
    const word = new RegExp('\\b' + vxEscapeRegExp(wanted) + '\\b', 'i');
    const options = Array.from(select.options || []);
    for (let i = 0; i < options.length; i++) {
      const o = options[i];
      const v = (o.value || '').toLowerCase().trim();
      const t = (o.text || '').toLowerCase().trim();
      if (v === wanted || t === wanted || word.test(o.text || '')) {
        select.selectedIndex = i;
        select.dispatchEvent(new Event('change', { bubbles: true }));
        select.dispatchEvent(new Event('input', { bubbles: true }));
        return true;
      }
    }
    return false;
  } catch (e) {
    console.error('[VX Autofill] selectOption error:', e);
    return false;
  }
}

function vxDispatchInputEvents(element, value) {
  const view = vxViewOf(element);
  let ev = null;
  try {
    ev = new view.InputEvent('input', { bubbles: true, cancelable: true, inputType: 'insertText', data: value });
  } catch (e) {
    ev = null;
  }
  element.dispatchEvent(ev || new view.Event('input', { bubbles: true }));
  element.dispatchEvent(new view.Event('change', { bubbles: true }));
}

// The value setter of the element's own class, so a setter that the page put
// on the element itself is passed by.
function vxWriteValue(el, value) {
  const view = vxViewOf(el);
  const proto = el.tagName === 'TEXTAREA' ? view.HTMLTextAreaElement.prototype : view.HTMLInputElement.prototype;
  const desc = Object.getOwnPropertyDescriptor(proto, 'value');
  if (desc && desc.set) desc.set.call(el, value);
  else el.value = value;
}

function vxReadValue(el) {
  const view = vxViewOf(el);
  const proto = el.tagName === 'TEXTAREA' ? view.HTMLTextAreaElement.prototype : view.HTMLInputElement.prototype;
  const desc = Object.getOwnPropertyDescriptor(proto, 'value');
  return desc && desc.get ? desc.get.call(el) : el.value;
}

// Keys that carry the credential's password.
function vxIsPasswordKey(key) {
  const c = String(key || '').toLowerCase().replace(/[_\-\s]/g, '');
  return c.includes('password') || c.includes('passwd') || c === 'pass' || c === 'pwd';
}

function vxIsPasswordInput(el) {
  return !!el && el.tagName === 'INPUT' && String(el.type || '').toLowerCase() === 'password';
}

// The host the credential belongs to, given by the native side with each
// entry call and with the saved state; writes happen only on that host.
let __vxExpectedHost = '';

function vxHostAllowed() {
  const expected = String(__vxExpectedHost || '').toLowerCase();
  return expected !== '' && String(location.hostname).toLowerCase() === expected;
}

function vxFillField(field, value, key) {
  try {
    const el = field && field.input;
    if (!el || !vxHostAllowed()) return false;
    const text = value === null || value === undefined ? '' : String(value);
    if (vxIsPasswordKey(key) && !vxIsPasswordInput(el)) {
      // A password in any other field would show in the clear.
      console.warn('[VX Autofill] password not written to a field that is not a password field, key ' + key);
      return false;
    }
    if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') {
      const current = vxReadValue(el);
      if (current && current.trim() !== '' && !vxIsPasswordInput(el) && !String(key).toLowerCase().includes('password')) return false;
      const onfocus = el.getAttribute('onfocus');
      const removedOnfocus = onfocus !== null && onfocus.includes('return false');
      if (removedOnfocus) el.removeAttribute('onfocus');
      const view = vxViewOf(el);
      el.dispatchEvent(new view.FocusEvent('focus', { bubbles: true }));
      el.focus();
      vxWriteValue(el, text);
      el.dispatchEvent(new view.MouseEvent('click', { bubbles: true, cancelable: true }));
      vxDispatchInputEvents(el, text);
      el.dispatchEvent(new view.FocusEvent('blur', { bubbles: true }));
      el.blur();
      const recheck = () => {
        if (!vxHostAllowed()) return;
        if (vxReadValue(el) !== text) {
          vxWriteValue(el, text);
          vxDispatchInputEvents(el, text);
        }
      };
      setTimeout(() => {
        if (removedOnfocus) el.setAttribute('onfocus', onfocus);
        recheck();
      }, 100);
      setTimeout(recheck, 300);
      setTimeout(recheck, 600);
      const now = vxReadValue(el);
      const ok = now === text || (now !== '' && text !== '');
      if (ok) el.style.outline = VX_FILL_MARK;
      return ok;
    }
    if (el.tagName === 'SELECT') {
      const ok = vxSelectOption(el, text);
      if (ok) el.style.outline = VX_FILL_MARK;
      return ok;
    }
    return false;
  } catch (e) {
    console.error('[VX Autofill] fillField error for key ' + key + ':', e);
    return false;
  }
}
