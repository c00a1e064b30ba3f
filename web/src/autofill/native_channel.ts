// The engine's one channel to the native side: the script message handler of
// its script world, taken when the engine is installed.

export interface NativeMessageHandler {
  postMessage(message: unknown): unknown;
}

export type NativeCall = (message: Record<string, unknown>) => Promise<unknown>;

interface WebKitWindow {
  webkit?: { messageHandlers?: Record<string, NativeMessageHandler | undefined> };
}

export function takeNativeChannel(win: Window): NativeCall {
  let handler: NativeMessageHandler | null = null;
  try {
    const h = (win as unknown as WebKitWindow).webkit?.messageHandlers?.vormilexAutofill;
    handler = h && typeof h.postMessage === 'function' ? h : null;
  } catch {
    handler = null;
  }
  return (message) => {
    if (!handler) return Promise.reject(new Error('native handler not available'));
    return Promise.resolve(handler.postMessage(message));
  };
}
