// A stand-in for the shell's bridge in unit tests: records calls, answers
// from handlers and delivers events.
import type { NativeEvent } from '../../src/shared/bridge';

type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  calls: { cmd: string; args: Record<string, unknown>; at: number }[];
  answer(cmd: string, h: Handler): void;
  emit(event: string, payload: unknown): void;
  listeners(event: string): number;
}

export function installFakeBridge(): FakeBridge {
  const handlers = new Map<string, Handler>();
  const listeners = new Map<string, Set<(e: NativeEvent) => void>>();
  let id = 1;
  const fake: FakeBridge = {
    calls: [],
    answer: (cmd, h) => handlers.set(cmd, h),
    emit: (event, payload) => {
      for (const l of [...(listeners.get(event) ?? [])]) {
        l({ event, id: 0, payload: typeof payload === 'string' ? payload : JSON.stringify(payload) });
      }
    },
    listeners: (event) => listeners.get(event)?.size ?? 0,
  };
  (window as unknown as { __vormilex__: unknown }).__vormilex__ = {
    label: 'main',
    invoke: (cmd: string, args: Record<string, unknown> = {}) => {
      fake.calls.push({ cmd, args, at: Date.now() });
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
