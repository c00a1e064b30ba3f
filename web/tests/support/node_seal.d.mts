export function nodeSeal(text: string, pass: string, salt?: Buffer): string;
export function nodeOpen(sealed: string, pass: string): string;
export function nodeDerivePass(pin: string, salt: string): string;
