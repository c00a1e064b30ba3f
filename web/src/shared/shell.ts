// The shell's window, application and opener operations, as the granted
// "plugin:" commands. Sizes and positions are physical pixels.
import { invoke, type ShellModuleCommand } from './bridge';

export interface CurrentWindow {
  close(): Promise<void>;
  minimize(): Promise<void>;
  maximize(): Promise<void>;
  unmaximize(): Promise<void>;
  isMaximized(): Promise<boolean>;
  isMinimizable(): Promise<boolean>;
  setMinimizable(value: boolean): Promise<void>;
  isMaximizable(): Promise<boolean>;
  startDragging(): Promise<void>;
}

const win = <T>(name: ShellModuleCommand<'window'>, args: Record<string, unknown> = {}) => invoke<T>(`plugin:window|${name}`, args);

export function currentWindow(): CurrentWindow {
  return {
    close: () => win('close'),
    minimize: () => win('minimize'),
    maximize: () => win('maximize'),
    unmaximize: () => win('unmaximize'),
    isMaximized: () => win<boolean>('is_maximized'),
    isMinimizable: () => win<boolean>('is_minimizable'),
    setMinimizable: (value) => win('set_minimizable', { value }),
    isMaximizable: () => win<boolean>('is_maximizable'),
    startDragging: () => win('start_dragging'),
  };
}

export function appVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}

export function openPath(path: string): Promise<void> {
  return invoke('plugin:opener|open_path', { path });
}

export function openUrl(url: string): Promise<void> {
  return invoke('plugin:opener|open_url', { url });
}

// "linux", "windows", "macos"; the bridge names the platform it runs on.
export function osName(): string {
  return window.__vormilex__?.os ?? 'linux';
}
