// A credential's fields as both credential forms write them: the vault's
// dialog and the form window's "Add New" screen.
import type { CredentialFields } from './sealing';

export function credentialFields(input: {
  website: string;
  servicename: string;
  username: string;
  password: string;
  // Further named fields; the username and password win over the same names.
  extraFields?: Record<string, string>;
  urls?: string[];
  onlyble?: boolean;
}): CredentialFields {
  return {
    website: input.website,
    servicename: input.servicename,
    onlyble: input.onlyble ?? false,
    additionalFields: { ...input.extraFields, username: input.username, password: input.password },
    additionalUrls: [...(input.urls ?? [])],
  };
}
