// Fields this page sealed itself, by pass and sealed text: reading a record
// again (cards, mirror rows, forms) then opens nothing. Page memory only.
// Apart from the sealing code so that clearing it needs no crypto library.
export const sealedFields = new Map<string, string>();
export const fieldsKey = (pass: string, sealed: string) => `${pass}\u0000${sealed}`;

export function forgetOpenedFields(): void {
  sealedFields.clear();
}
