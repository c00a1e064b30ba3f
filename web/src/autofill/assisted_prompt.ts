// The chat-completions request of the assisted matching and the reading of
// its answer's text. Pure.
import type { FieldRecord } from './types';

const AI_MODEL = 'gpt-4o-mini';
const AI_SYSTEM_PROMPT = 'You are a utility that classifies HTML form elements for autofill automation.';
const AI_PROMPT_RULES: readonly string[] = [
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
const AI_EXPECTED_OUTPUT = '{"success":true,"data":{"username":0,"password":1},"error":{}}';
const AI_FENCE = '```';

export function buildPrompt(discoveredFields: FieldRecord[], userKeys: string[]): string {
  const described = discoveredFields.map((f) => ({
    outerHTMLInput: f.outerHTMLInput,
    outerHTMLLabel: f.outerHTMLLabel,
    outerHTMLAria: f.outerHTMLAria,
    outerHTMLPlaceholder: f.outerHTMLPlaceholder,
    input: {},
  }));
  return AI_PROMPT_RULES.concat([
    '',
    'Discovered fields:',
    JSON.stringify(described, null, 2),
    '',
    'User info keys:',
    JSON.stringify(userKeys, null, 2),
    '',
    'Expected output format:',
    AI_EXPECTED_OUTPUT,
  ]).join('\n');
}

export function buildChatRequest(discoveredFields: FieldRecord[], userKeys: string[]): Record<string, unknown> {
  return {
    model: AI_MODEL,
    messages: [
      { role: 'system', content: AI_SYSTEM_PROMPT },
      { role: 'user', content: buildPrompt(discoveredFields, userKeys) },
    ],
    temperature: 0,
    max_tokens: 1000,
  };
}

export function stripFences(content: string): string {
  let text = content.trim();
  if (text.startsWith(AI_FENCE + 'json')) {
    text = text.slice(7);
    if (text.endsWith(AI_FENCE)) text = text.slice(0, -3);
    text = text.trim();
  } else if (text.startsWith(AI_FENCE)) {
    text = text.slice(3);
    if (text.endsWith(AI_FENCE)) text = text.slice(0, -3);
    text = text.trim();
  }
  return text;
}
