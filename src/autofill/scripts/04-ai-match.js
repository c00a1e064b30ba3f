// Autofill engine, section 4: assisted matching. The chat-completions request
// is handed to the native side, which holds the key; the page never sees it.

const VX_AI_MODEL = 'gpt-4o-mini';
const VX_AI_SYSTEM_PROMPT = 'You are a utility that classifies HTML form elements for autofill automation.';
const VX_AI_PROMPT_RULES = [
  'Priority: Keep the accuracy of the matching as high as possible.',
  'You are a utility that matches HTML form fields to available user info keys for autofill.',
  'IMPORTANT: Do NOT repeat any index; each value must be unique.',
  'IMPORTANT: Input labels may be in any language. Match fields based on semantic meaning.',
  'IMPORTANT: When label and placeholder/id conflict, ALWAYS prioritize the label text.',
  'IMPORTANT: Ignore search fields, OTP fields, and product-related fields.',
  'Special rules:',
  '- "username" key is a generic login identifier \u2014 its value may be an email address, a mobile number, or a plain username. Map it to the field type that matches the stored value: email field if the value is in email format (contains @), phone/mobile field if the value is numeric/phone format, otherwise a username/login field.',
  '- "mobileno" key matches phone/mobile fields',
  '- "corpid" key matches corp id / customer id / corporate id / domain id fields',
  '- "domainid" or "domain" key matches domain id fields (e.g. HDFC corporate login)',
  '- "line1","line2","line3" keys match address line fields',
  '- "zipcode" matches zip/postal code fields',
  '- "cardholdername" matches cardholder name fields',
  '- "cardnumber" matches card number fields',
  '- "expirydate" matches expiry/expiration date fields',
  '- "cvv" matches CVV/CVC/security code fields',
  'If we have dob in userKeys, look for date of birth fields. If separate day/month/year inputs exist, return dob-day, dob-month, dob-year keys.',
  'Task: For each key, find the most appropriate form field index.',
  'Only return valid JSON matching the format below.',
];
const VX_AI_EXPECTED_OUTPUT = '{"success":true,"data":{"username":0,"password":1},"error":{}}';
const VX_AI_FENCE = '```';

// The engine's one channel to the native side, taken when the script loads.
const __vxNative = (() => {
  try {
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vormilexAutofill;
    return h && typeof h.postMessage === 'function' ? h : null;
  } catch (e) {
    return null;
  }
})();

function vxNativeCall(message) {
  if (!__vxNative) return Promise.reject(new Error('native handler not available'));
  return Promise.resolve(__vxNative.postMessage(message));
}

function vxPhoneCountsFilled(value) {
  const digits = value.replace(/[\s\-+()]/g, '');
  return digits.length >= 7 && !/^\+?\d{1,3}[\s-]?$/.test(value.trim());
}

function vxFieldNameVariations(name) {
  const out = [];
  const push = (v) => {
    if (!out.includes(v)) out.push(v);
  };
  const lower = name.toLowerCase();
  push(lower);
  if (/[A-Z]/.test(name)) {
    push(name.replace(/([A-Z])/g, '_$1').toLowerCase());
    push(name.replace(/([A-Z])/g, '-$1').toLowerCase());
    push(lower);
  }
  if (lower.includes('_')) {
    // Compared with lower-cased keys, so the camel-case form is lower-cased too.
    push(lower.replace(/_([a-z])/g, (m, c) => c.toUpperCase()).toLowerCase());
    push(lower.replace(/_/g, '-'));
  }
  return out;
}

function vxHasValue(data, keys) {
  for (const k of keys) {
    const v = data[k];
    if (v !== null && v !== undefined && String(v).trim() !== '') return true;
  }
  return false;
}

function vxValidateUnfilledFieldsWithData(fields, filledKeys, data) {
  const fieldsWithData = [];
  let totalUnfilled = 0;
  data = data || {};
  for (const field of fields) {
    const el = field.input;
    if (!vxIsVisibleDeep(el)) continue;
    const type = (el.getAttribute('type') || '').toLowerCase();
    const name = (el.getAttribute('name') || '').toLowerCase();
    const id = (el.getAttribute('id') || '').toLowerCase();
    const label = (field.outerHTMLLabel || '').toLowerCase();
    const placeholder = (field.outerHTMLPlaceholder || '').toLowerCase();
    const text = [label, placeholder, name, id, type].join(' ');
    if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') {
      const value = vxReadValue(el);
      if (value.trim() !== '') {
        const isPhone = type === 'tel' || text.includes('phone') || text.includes('mobile');
        if (!isPhone || vxPhoneCountsFilled(value)) continue;
      }
    } else if (el.tagName === 'SELECT' && el.value && el.selectedIndex > 0) {
      continue;
    }
    if (type === 'search' || type === 'password' || vxIsSearchField(el) || text.includes('search') || text.includes('verify code') || name.includes('search') || placeholder.includes('search')) continue;
    totalUnfilled++;
    let matched = null;
    let withData = false;
    const fieldName = el.getAttribute('name') || el.getAttribute('id') || '';
    if (fieldName) {
      const variations = vxFieldNameVariations(fieldName);
      const lowerName = fieldName.toLowerCase();
      for (const k of Object.keys(data)) {
        const kl = k.toLowerCase().trim();
        if (variations.includes(kl) || kl === lowerName || vxDataKeyMatchesFieldName(lowerName, kl)) {
          matched = k;
          withData = vxHasValue(data, [k]);
          if (withData) break;
        }
      }
    }
    if (!withData && el.tagName === 'SELECT' && vxClassifySelectForDOB(el) !== 'unknown') {
      matched = 'dob';
      withData = vxHasValue(data, ['dob', 'DOB', 'dateOfBirth', 'dateofbirth']);
    }
    if (!withData) {
      const username = data.username;
      const rows = [
        [type === 'email' || text.includes('email'), 'email', () => vxHasValue(data, ['email', 'mail']) || vxIsEmailFormat(username)],
        [type === 'tel' || text.includes('phone') || text.includes('mobile'), 'phone',
          () => vxHasValue(data, ['phone', 'mobileno', 'mobile', 'telephone']) || (vxHasValue(data, ['username']) && vxDetectUsernameFormat(username) === 'phone')],
        [text.includes('address') || text.includes('street'), 'address', () => vxHasValue(data, ['address', 'line1', 'street'])],
        [text.includes('first') && text.includes('name'), 'firstname', () => vxHasValue(data, ['firstname', 'firstName', 'first_name'])],
        [(text.includes('last') && text.includes('name')) || text.includes('surname'), 'lastname', () => vxHasValue(data, ['lastname', 'lastName', 'last_name'])],
        [text.includes('name') && !text.includes('user') && !text.includes('company'), 'name', () => vxHasValue(data, ['name', 'fullname', 'fullName'])],
        [vxHasAny(text, ['user', 'login', 'account']), 'username', () => vxHasValue(data, ['username', 'user', 'login'])],
        [vxHasAny(text, ['company', 'organization']), 'company', () => vxHasValue(data, ['company', 'companyname', 'organization'])],
        [text.includes('country'), 'country', () => vxHasValue(data, ['country'])],
        [vxHasAny(text, ['state', 'province']), 'state', () => vxHasValue(data, ['state', 'province'])],
        [vxHasAny(text, ['city', 'town']), 'city', () => vxHasValue(data, ['city', 'town'])],
        [vxHasAny(text, ['zip', 'postal']), 'zipcode', () => vxHasValue(data, ['zipcode', 'zip', 'postalcode', 'postal'])],
        [vxHasAny(text, ['dob', 'date of birth', 'birthdate']), 'dob', () => vxHasValue(data, ['dob', 'DOB', 'dateOfBirth'])],
      ];
      for (const [holds, key, has] of rows) {
        if (holds) {
          matched = key;
          withData = !!has();
          break;
        }
      }
    }
    if (matched && withData) fieldsWithData.push(matched);
  }
  const isValid = totalUnfilled > 0 && fieldsWithData.length > 0;
  return { isValid, fieldsWithData: isValid ? fieldsWithData : [], totalUnfilled };
}

function vxBuildPrompt(discoveredFields, userKeys) {
  const described = discoveredFields.map((f) => ({
    outerHTMLInput: f.outerHTMLInput,
    outerHTMLLabel: f.outerHTMLLabel,
    outerHTMLAria: f.outerHTMLAria,
    outerHTMLPlaceholder: f.outerHTMLPlaceholder,
    input: {},
  }));
  return VX_AI_PROMPT_RULES.concat([
    '',
    'Discovered fields:',
    JSON.stringify(described, null, 2),
    '',
    'User info keys:',
    JSON.stringify(userKeys, null, 2),
    '',
    'Expected output format:',
    VX_AI_EXPECTED_OUTPUT,
  ]).join('\n');
}

function vxBuildChatRequest(discoveredFields, userKeys) {
  return {
    model: VX_AI_MODEL,
    messages: [
      { role: 'system', content: VX_AI_SYSTEM_PROMPT },
      { role: 'user', content: vxBuildPrompt(discoveredFields, userKeys) },
    ],
    temperature: 0,
    max_tokens: 1000,
  };
}

function vxStripFences(content) {
  let text = content.trim();
  if (text.startsWith(VX_AI_FENCE + 'json')) {
    text = text.slice(7);
    if (text.endsWith(VX_AI_FENCE)) text = text.slice(0, -3);
    text = text.trim();
  } else if (text.startsWith(VX_AI_FENCE)) {
    text = text.slice(3);
    if (text.endsWith(VX_AI_FENCE)) text = text.slice(0, -3);
    text = text.trim();
  }
  return text;
}

// The key argument is "native" when the native side holds a key, "" otherwise.
async function vxCallOpenAI(discoveredFields, userKeys, key) {
  if (!key) {
    console.warn('[VX Autofill] No API key for AI matching');
    return null;
  }
  try {
    const reply = await vxNativeCall({ kind: 'chat', request: vxBuildChatRequest(discoveredFields, userKeys) });
    const status = reply && typeof reply.status === 'number' ? reply.status : 0;
    if (status < 200 || status > 299) {
      console.error('[VX Autofill] OpenAI API error:', status, reply ? reply.statusText : '');
      return null;
    }
    const body = JSON.parse(reply.body);
    const content = body && body.choices && body.choices[0] && body.choices[0].message && body.choices[0].message.content;
    if (typeof content !== 'string') return null;
    return JSON.parse(vxStripFences(content));
  } catch (e) {
    console.error('[VX Autofill] OpenAI call error:', e);
    return null;
  }
}

function vxCanonicalKey(key) {
  return String(key).toLowerCase().replace(/[_\-\s]/g, '');
}

function vxFirstValue(data, keys) {
  for (const k of keys) {
    const v = data[k];
    if (v !== null && v !== undefined && v !== '') return String(v);
  }
  return '';
}

function vxResolveValueForKey(key, data) {
  data = data || {};
  const own = data[key];
  if (own !== null && own !== undefined && own !== '') return String(own);
  const canonical = vxCanonicalKey(key);
  for (const k of Object.keys(data)) {
    const v = data[k];
    if (vxCanonicalKey(k) === canonical && v !== null && v !== undefined && v !== '') return String(v);
  }
  const kl = String(key).toLowerCase();
  const fullName = vxFirstValue(data, ['name', 'fullname', 'fullName', 'full_name']);
  if (kl.includes('firstname') || kl === 'first-name' || kl === 'first_name') {
    if (fullName) return vxParseFullName(fullName).firstName;
    return vxFirstValue(data, ['firstName', 'first_name', 'first-name', 'firstname']);
  }
  if (kl.includes('lastname') || kl.includes('surname') || kl === 'last-name' || kl === 'last_name') {
    if (fullName) return vxParseFullName(fullName).lastName;
    return vxFirstValue(data, ['lastName', 'last_name', 'last-name', 'lastname', 'surname']);
  }
  if (['phone', 'mobileno', 'mobile', 'telephone'].includes(kl)) {
    const v = vxFirstValue(data, ['phone', 'mobileno', 'mobile', 'telephone']);
    if (v) return v;
    return data.username && vxDetectUsernameFormat(data.username) === 'phone' ? String(data.username) : '';
  }
  if (kl === 'address' || kl === 'line1') return vxFirstValue(data, ['address', 'line1']);
  if (kl === 'email') {
    const v = vxFirstValue(data, ['email', 'mail']);
    if (v) return v;
    return vxIsEmailFormat(data.username) ? String(data.username) : '';
  }
  if (kl === 'username') return vxFirstValue(data, ['username', 'user', 'login']);
  return '';
}

function vxAiFieldFilled(field) {
  const el = field.input;
  if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') {
    const value = vxReadValue(el);
    if (value.trim() === '') return false;
    const type = (el.getAttribute('type') || '').toLowerCase();
    const label = (field.outerHTMLLabel || '').toLowerCase();
    const ph = (el.getAttribute('placeholder') || '').toLowerCase();
    const isPhone = type === 'tel' || label.includes('phone') || label.includes('mobile') || ph.includes('phone');
    return !isPhone || vxPhoneCountsFilled(value);
  }
  if (el.tagName === 'SELECT') return !!el.value && el.selectedIndex > 0;
  return false;
}

// The assisted pass of a run: asks which field each key belongs to and fills
// what the answer names. A key leaves the live map only when its fill held,
// together with the data key of the same canonical form.
async function vxAssistedPass(fields, data, key, unfilledKeys, unfilledMap) {
  if (!key || !unfilledKeys || unfilledKeys.length === 0) return;
  const validation = vxValidateUnfilledFieldsWithData(fields, [], data);
  if (!validation.isValid || validation.fieldsWithData.length === 0) return;
  console.log('[VX Autofill] Calling AI for', validation.fieldsWithData.length, 'unfilled fields');
  const discovered = fields.map(vxEnrichInputFieldWithContext).filter((f) => {
    if (vxIsSearchField(f.input)) return false;
    const ph = (f.outerHTMLPlaceholder || '').toLowerCase();
    const lb = (f.outerHTMLLabel || '').toLowerCase();
    return !ph.includes('search') && !lb.includes('search') && !ph.includes('verify code');
  });
  let userKeys = vxExtractKeys(data);
  const hasFirst = userKeys.some((k) => ['firstname', 'first_name', 'first-name'].includes(k));
  const hasLast = userKeys.some((k) => ['lastname', 'last_name', 'last-name', 'surname'].includes(k));
  if (hasFirst && hasLast) userKeys = userKeys.filter((k) => !['fullname', 'full_name', 'full-name', 'name'].includes(k));
  const reply = await vxCallOpenAI(discovered, userKeys, key);
  if (!reply || typeof reply !== 'object' || reply.success !== true || !reply.data || typeof reply.data !== 'object') return;
  for (const replyKey of Object.keys(reply.data)) {
    const index = parseInt(reply.data[replyKey], 10);
    if (isNaN(index) || index < 0 || index >= discovered.length) continue;
    const field = discovered[index];
    if (vxAiFieldFilled(field)) continue;
    let value = vxResolveValueForKey(replyKey, data);
    const rk = replyKey.toLowerCase();
    if (rk.includes('dob') || rk === 'dateofbirth') {
      const stored = vxFirstValue(data, ['dob', 'DOB', 'dateOfBirth', 'dateofbirth', 'date-of-birth', 'date_of_birth']);
      const parts = stored ? vxParseDate(stored) : null;
      if (parts) {
        if (rk.includes('dob-year') || rk.includes('dob_year')) value = parts.year;
        else if (rk.includes('dob-month') || rk.includes('dob_month')) value = vxFormatMonthForField(parts.month, field.input);
        else if (rk.includes('dob-date') || rk.includes('dob-day')) value = parts.day;
        else value = vxFormatDateToMatch(stored, vxDetectDateFormat(field.input) || 'DD/MM/YYYY');
      }
    }
    if (!value) continue;
    if (vxFillField(field, value, replyKey)) {
      const canonical = vxCanonicalKey(replyKey);
      for (const k of Object.keys(unfilledMap)) {
        if (k === replyKey || vxCanonicalKey(k) === canonical) delete unfilledMap[k];
      }
    }
  }
  await vxUpdateAutofillState(Object.keys(data), unfilledMap);
  console.log('[VX Autofill] AI fill done');
}
