// A stand-in for the shell's bridge in unit tests: records calls, answers
// from handlers and delivers events. It serves only the commands of the
// native contract, and refuses the rest as the native side does: a name no
// command has, or a command the window may not call.
import type { CommandName, NativeEvent } from '../../src/shared/bridge';
import { commandWindows } from '../../src/shared/commands.generated';

type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  calls: { cmd: string; args: Record<string, unknown>; at: number }[];
  answer(cmd: CommandName, h: Handler): void;
  emit(event: string, payload: unknown): void;
  listeners(event: string): number;
}

// The native side's answer to a name, or none when the window may call it.
export function nativeRefusal(cmd: string, label: string): unknown {
  if (!Object.prototype.hasOwnProperty.call(commandWindows, cmd)) return `command ${cmd} not found`;
  const windows: readonly string[] = commandWindows[cmd as CommandName];
  return windows.includes(label) ? undefined : { InternalError: 'command not allowed for this window' };
}

export function installFakeBridge(label = 'main'): FakeBridge {
  const handlers = new Map<string, Handler>();
  const listeners = new Map<string, Set<(e: NativeEvent) => void>>();
  let id = 1;
  const fake: FakeBridge = {
    calls: [],
    answer: (cmd, h) => {
      if (!Object.prototype.hasOwnProperty.call(commandWindows, cmd)) throw new Error(`no native command ${cmd}`);
      handlers.set(cmd, h);
    },
    emit: (event, payload) => {
      for (const l of [...(listeners.get(event) ?? [])]) {
        l({ event, id: 0, payload: typeof payload === 'string' ? payload : JSON.stringify(payload) });
      }
    },
    listeners: (event) => listeners.get(event)?.size ?? 0,
  };
  (window as unknown as { __vormilex__: unknown }).__vormilex__ = {
    label,
    invoke: (cmd: string, args: Record<string, unknown> = {}) => {
      fake.calls.push({ cmd, args, at: Date.now() });
      const refusal = nativeRefusal(cmd, label);
      if (refusal !== undefined) return Promise.reject(refusal);
      const h = handlers.get(cmd);
      try {
        return Promise.resolve(h ? h(args) : null);
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen: (event: string, handler: (e: NativeEvent) => void) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const wrapped = (e: NativeEvent) => handler({ ...e, id: id++ });
      set.add(wrapped);
      return Promise.resolve(() => set.delete(wrapped));
    },
  };
  return fake;
}
