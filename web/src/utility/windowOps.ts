// The shell's window operations the utility pages use, on their own window.
// Sizes and positions are physical pixels.
import { invoke, type ShellModuleCommand } from '../shared/bridge';
import type { MonitorInfo, Point } from './layout';

const win = <T>(name: ShellModuleCommand<'window'>, args: Record<string, unknown> = {}) => invoke<T>(`plugin:window|${name}`, args);

export const currentMonitor = () => win<MonitorInfo | null>('current_monitor');
export const setWindowSize = (width: number, height: number) => win<void>('set_size', { width, height });
export const setWindowPosition = (p: Point) => win<void>('set_position', { x: p.x, y: p.y });
export const outerPosition = () => win<Point>('outer_position');
export const outerSize = () => win<{ width: number; height: number }>('outer_size');
export const showWindow = () => win<void>('show');
export const startDragging = () => win<void>('start_dragging');
