export const importTests = {};
