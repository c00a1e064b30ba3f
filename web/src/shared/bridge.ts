// The page's two channels to the native side: command calls and named
// events, both through the shell's `window.__vormilex__`. Every event payload
// is a JSON text that the listener reads itself. Command calls are typed on
// the contract written from the native tables: a name the native side does
// not serve, or a missing or mistyped argument, fails the type check.
import type { InvokeCommand, PageCommandArgs, ShellCommand } from './commands.generated';

export type { CommandName, PageCommand, PageCommandArgs, ShellCommand } from './commands.generated';

export interface NativeEvent {
  event: string;
  id: number;
  payload: string;
}

export type Unlisten = () => void;

// The names one shell module serves: ShellModuleCommand<'window'> is
// 'close' | 'minimize' | ... for "plugin:window|close" and the rest.
export type ShellModuleCommand<M extends string> = ShellCommand extends infer C
  ? C extends `plugin:${M}|${infer N}`
    ? N
    : never
  : never;

// The screens the utility form window opens, as the native side reads them.
export type UtilityFormScreen = PageCommandArgs['openutilitybuttonformwindow']['windowtoopen'];

interface NativeBridge {
  label: string;
  os?: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (e: NativeEvent) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __vormilex__?: NativeBridge;
  }
}

function nativeBridge(): NativeBridge {
  const b = window.__vormilex__;
  if (!b) throw 'native bridge not available';
  return b;
}

export const invoke = ((cmd: string, args: Record<string, unknown> = {}): Promise<unknown> => {
  try {
    return nativeBridge().invoke(cmd, args);
  } catch (e) {
    return Promise.reject(e);
  }
}) as InvokeCommand;

export function listen(event: string, handler: (e: NativeEvent) => void): Promise<Unlisten> {
  try {
    return nativeBridge().listen(event, handler);
  } catch (e) {
    return Promise.reject(e);
  }
}

export function windowLabel(): string {
  return window.__vormilex__?.label ?? '';
}

// Reads an event payload: one JSON text. A member "data" that is itself a
// text is read again (device events send it either way).
export function parsePayload(payload: unknown): Record<string, unknown> {
  const value = typeof payload === 'string' ? JSON.parse(payload) : payload;
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new Error('payload is not an object');
  }
  const obj = { ...(value as Record<string, unknown>) };
  if (typeof obj.data === 'string') {
    try {
      obj.data = JSON.parse(obj.data);
    } catch {
      // a plain text stays as it is
    }
  }
  return obj;
}

export function eventData(parsed: Record<string, unknown>): Record<string, unknown> {
  const d = parsed.data;
  return d !== null && typeof d === 'object' && !Array.isArray(d) ? (d as Record<string, unknown>) : {};
}

export const RequestPurpose = {
  Add: 'add',
  BulkAdd: 'bulkadd',
  Update: 'update',
  Delete: 'delete',
  ReadById: 'readbyid',
  ReadByUid: 'readbyuid',
  ReadAll: 'readall',
  ReadFirst: 'readfirst',
  ReadByUrl: 'readbyurl',
  ReadFirstThree: 'readfirstthree',
  SearchPass: 'searchpass',
  UrlDetectedPass: 'urldetectedpass',
  PersonalInfoUpdate: 'personalinfoupdate',
} as const;
export type RequestPurpose = (typeof RequestPurpose)[keyof typeof RequestPurpose];

export const RequestModel = {
  PlatformId: 'PlatformId',
  EncryptionKeys: 'EncryptionKeys',
  AppData: 'AppData',
  Pass: 'Pass',
  SharedPass: 'SharedPass',
  Directory: 'Directory',
  Ble: 'Ble',
} as const;
export type RequestModel = (typeof RequestModel)[keyof typeof RequestModel];

// A "db-event" reply is meant for a listener by its (purpose, model) pair;
// anything but "result": "error" is success (a bulk add has no "result").
export function isReplyTo(reply: Record<string, unknown>, purpose: string, model: string): boolean {
  return reply.purpose === purpose && reply.model === model;
}
export function replyFailed(reply: Record<string, unknown>): boolean {
  return reply.result === 'error';
}

export interface PassData {
  uid: string;
  name: string;
  url: string;
  onlyble: boolean;
  data: string;
  passtype: string;
  passperiod: string;
}

export interface DirectoryRecord {
  dataid: string;
  mobileno: string;
  name: string;
  email: string;
}

// Page-internal notifications on the window object.
export interface BleInitDetail {
  isconnected: boolean;
}
export interface BleAuthDetail {
  auth: boolean;
  reason: string | null;
}
export function raiseBleInit(detail: BleInitDetail): void {
  window.dispatchEvent(new CustomEvent('bleinit', { detail }));
}
export function raiseBleAuth(detail: BleAuthDetail): void {
  window.dispatchEvent(new CustomEvent('bleauth', { detail }));
}
