// Sizes and places the utility windows from the current monitor. Lengths of
// the layout are logical pixels; window sizes and positions are physical.

export interface MonitorInfo {
  position: { x: number; y: number };
  size: { width: number; height: number };
  scaleFactor?: number;
}

export interface Point {
  x: number;
  y: number;
}

export interface ButtonLayout {
  orbSize: number;
  menuItemSize: number;
  menuItemGap: number;
  menuPadding: number;
  menuStripWidth: number;
  windowOpenWidth: number;
  clickZoneRadius: number;
  scaleFactor: number;
}

// Halves go upwards, as the layout tables are written.
export const roundHalfUp = (v: number) => Math.floor(v + 0.5);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function scaleOf(m: MonitorInfo | null | undefined): number {
  const s = m?.scaleFactor;
  return typeof s === 'number' && s > 0 ? s : 1;
}

export function buttonLayout(m: MonitorInfo | null | undefined): ButtonLayout {
  const scaleFactor = m ? scaleOf(m) : 1;
  const logicalHeight = m ? m.size.height / scaleFactor : 1080;
  const orbSize = logicalHeight < 900 ? 52 : logicalHeight <= 1440 ? 60 : 68;
  const menuItemSize = clamp(roundHalfUp(orbSize * 0.8), 40, 56);
  const menuItemGap = clamp(roundHalfUp(orbSize * 0.2), 8, 14);
  const menuPadding = clamp(roundHalfUp(orbSize * 0.2), 8, 14);
  const menuStripWidth = clamp(2 * menuPadding + 4 * menuItemSize + 3 * menuItemGap, 220, 360);
  return {
    orbSize,
    menuItemSize,
    menuItemGap,
    menuPadding,
    menuStripWidth,
    windowOpenWidth: orbSize + menuStripWidth,
    clickZoneRadius: roundHalfUp(orbSize * 0.3),
    scaleFactor,
  };
}

// Before the first placement: the middle column at scale 1.
export const INITIAL_LAYOUT: ButtonLayout = buttonLayout({ position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 });

export interface Placement {
  width: number;
  height: number;
  x: number;
  y: number;
}

// The orb square: at the remembered orb position, else 50 px in from the
// bottom-right corner; always inside the monitor.
export function closedPlacement(m: MonitorInfo, layout: ButtonLayout, remembered: Point | null): Placement {
  const side = roundHalfUp(layout.orbSize * layout.scaleFactor);
  const right = m.position.x + m.size.width;
  const bottom = m.position.y + m.size.height;
  const target = remembered ?? { x: right - side - 50, y: bottom - side - 50 };
  return {
    width: side,
    height: side,
    x: clamp(target.x, m.position.x, right - side),
    y: clamp(target.y, m.position.y, bottom - side),
  };
}

export type MenuSide = 'right' | 'left';

// Orb plus strip, the strip on the side with more room; the orb stays put.
export function openPlacement(m: MonitorInfo, layout: ButtonLayout, orb: Point): Placement & { side: MenuSide } {
  const s = layout.scaleFactor;
  const orbPx = roundHalfUp(layout.orbSize * s);
  const width = roundHalfUp(layout.windowOpenWidth * s);
  const right = m.position.x + m.size.width;
  const leftSpace = orb.x - m.position.x;
  const rightSpace = right - orb.x - orbPx;
  const side: MenuSide = leftSpace <= rightSpace ? 'right' : 'left';
  const x = side === 'right' ? orb.x : orb.x - roundHalfUp(layout.menuStripWidth * s);
  return { side, width, height: orbPx, x: clamp(x, m.position.x, right - width), y: orb.y };
}

// The form window: 40 % by 45 % of the logical monitor, within 280..360 by
// 320..420, set in physical pixels.
export function formWindowSize(m: MonitorInfo): { logical: { width: number; height: number }; physical: { width: number; height: number } } {
  const s = scaleOf(m);
  const width = clamp(roundHalfUp((m.size.width / s) * 0.4), 280, 360);
  const height = clamp(roundHalfUp((m.size.height / s) * 0.45), 320, 420);
  return { logical: { width, height }, physical: { width: roundHalfUp(width * s), height: roundHalfUp(height * s) } };
}

export function centredOn(m: MonitorInfo, outer: { width: number; height: number }): Point {
  return {
    x: m.position.x + roundHalfUp((m.size.width - outer.width) / 2),
    y: m.position.y + roundHalfUp((m.size.height - outer.height) / 2),
  };
}
