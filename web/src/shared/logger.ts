// The one page logger: a console line, the record to the native log writer
// (`loggerfront`), and warnings and errors to an error reporter when one is
// set up. Never throws and never waits.
import { invoke } from './bridge';
import { redact } from './redact';
import { APP_VERSION, BUILD_SUFFIX } from './version';

export const CONSOLE_LOG_ENABLED = true;

export type LogLevel = 'info' | 'error' | 'warning' | 'success';

export interface LogOptions {
  message: string;
  level?: LogLevel | string;
  object?: unknown;
  timestamp?: string;
  file?: string;
  line?: number;
  isProd?: boolean;
  isConsole?: boolean;
  toNative?: boolean;
}

export interface NativeLogRecord {
  message: string;
  level: 'Info' | 'Error' | 'Warning' | 'Success';
  file: string;
  lineno: number;
  is_prod: boolean;
  is_console: boolean;
  object?: string;
}

export interface ErrorReporter {
  capture(message: string, level: 'warning' | 'error', extras: Record<string, unknown>): void;
}

const COLOURS: Record<string, string> = {
  info: '#0092CC',
  error: '#FF3333',
  warning: '#DCD427',
  success: '#F0F0F0',
};
const NATIVE_LEVELS: Record<string, NativeLogRecord['level']> = {
  info: 'Info',
  error: 'Error',
  warning: 'Warning',
  success: 'Success',
};

let cachedVersionName: string | null = null;
let reporter: ErrorReporter | null = null;

export function versionName(): string {
  if (cachedVersionName === null) cachedVersionName = `${APP_VERSION}-${BUILD_SUFFIX}`;
  return cachedVersionName;
}

// Only a build given a reporting address installs one.
export function setErrorReporter(r: ErrorReporter | null): void {
  reporter = r;
}

function objectText(object: unknown): string {
  if (typeof object === 'string') return object;
  try {
    const text = JSON.stringify(object);
    return text === undefined ? 'null' : text;
  } catch (e) {
    return `Serialization error: ${e instanceof Error ? e.message : String(e)}`;
  }
}

export function nativeRecord(o: LogOptions, safeObject: unknown): NativeLogRecord {
  const level = NATIVE_LEVELS[o.level ?? 'info'] ?? 'Info';
  const file = o.file === undefined ? 'unknown' : o.file === '' ? 'unknown file' : o.file;
  const record: NativeLogRecord = {
    message: o.message,
    level,
    file,
    lineno: o.line ?? 0,
    is_prod: true,
    is_console: false,
  };
  if (o.object !== undefined) record.object = objectText(safeObject);
  return record;
}

function report(message: string, level: string, object: unknown, hasObject: boolean): void {
  if (!reporter) return;
  try {
    const scopeLevel = level === 'warning' ? 'warning' : 'error';
    const extras: Record<string, unknown> = hasObject
      ? { object: typeof object === 'object' && object !== null ? object : String(object), cachedVersionName: versionName() }
      : { cachedVersionName: versionName() };
    reporter.capture(message, scopeLevel, extras);
  } catch {
    // reporting must never reach the caller
  }
}

export function log(o: LogOptions): void {
  try {
    const level = o.level ?? 'info';
    const hasObject = o.object !== undefined;
    const safeObject = hasObject ? redact(o.object) : undefined;
    const version = versionName();
    if (CONSOLE_LOG_ENABLED && (o.isConsole ?? true)) {
      const timestamp = o.timestamp ?? new Date().toISOString();
      const colour = COLOURS[level];
      console.log(`%c ${timestamp} ${version} ${level} : ${o.message}`, colour ? `color:${colour}` : '');
      if (hasObject) console.log(safeObject);
    }
    if (o.toNative ?? true) {
      invoke('loggerfront', { options: nativeRecord(o, safeObject) }).catch((e: unknown) => {
        report('logger invoke loggerfront catch error', 'error', redact(e), true);
      });
    }
    if ((o.isProd ?? true) && (level === 'warning' || level === 'error')) {
      report(o.message, level, safeObject, hasObject);
    }
  } catch {
    // the logger never throws to its caller
  }
}
