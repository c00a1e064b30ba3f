import { describe, expect, it } from 'vitest';
import { credentialFieldsFrom } from '../../src/main/forms/CredentialDialog';
import { buildCredentialRecord } from '../../src/utility/AddNewCredential';

// Both credential forms write a credential in one shape, so the vault opens
// what the form window saved exactly as what it saved itself.
describe('credential fields', () => {
  it('are the same from the vault dialog and the form window for the same input', () => {
    const fromWindow = buildCredentialRecord('Bank', 'https://bank.example/login', 'ann', 'pw').fields;
    const fromVault = credentialFieldsFrom({
      website: fromWindow.website,
      servicename: 'Bank',
      username: 'ann',
      password: 'pw',
      rows: [],
      urls: [],
      onlyble: false,
    });
    expect(JSON.stringify(fromVault)).toBe(JSON.stringify(fromWindow));
  });

  it('let the username and password win over rows of the same name, after the other rows', () => {
    const fields = credentialFieldsFrom({
      website: 'https://a.example',
      servicename: 'A',
      username: 'ann',
      password: 'pw',
      rows: [
        { key: 'password', value: 'row' },
        { key: 'pin', value: '1234' },
      ],
      urls: ['https://b.example'],
      onlyble: true,
    });
    expect(JSON.stringify(fields)).toBe(
      JSON.stringify({
        website: 'https://a.example',
        servicename: 'A',
        onlyble: true,
        additionalFields: { password: 'pw', pin: '1234', username: 'ann' },
        additionalUrls: ['https://b.example'],
      }),
    );
  });
});
