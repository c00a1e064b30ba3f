// The native command contract for the page tests (plain Node): which windows
// may call each command, read from the generated module's table.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const GENERATED = fileURLToPath(new URL('../../src/shared/commands.generated.ts', import.meta.url));

export function commandWindows() {
  const text = readFileSync(GENERATED, 'utf8');
  const start = text.indexOf('export const commandWindows = ');
  const end = text.indexOf(' as const;', start);
  if (start < 0 || end < 0) throw new Error(`no command table in ${GENERATED}`);
  return JSON.parse(text.slice(start + 'export const commandWindows = '.length, end));
}

// The native side's refusal of a call, or null when the window may make it.
export function nativeRefusal(windows, cmd, label) {
  if (!Object.hasOwn(windows, cmd)) return `command ${cmd} not found`;
  return windows[cmd].includes(label) ? null : { InternalError: 'command not allowed for this window' };
}
