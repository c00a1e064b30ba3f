import { describe, expect, it } from 'vitest';
import { buttonLayout, centredOn, closedPlacement, formWindowSize, INITIAL_LAYOUT, openPlacement, type MonitorInfo } from '../../src/utility/layout';

const mon = (width: number, height: number, scaleFactor?: number, x = 0, y = 0): MonitorInfo => ({ position: { x, y }, size: { width, height }, scaleFactor });

describe('utility button layout by logical screen height', () => {
  it.each([
    // monitor, scale -> orb, item, gap, padding, strip, open width, zone
    ['1280x800', mon(1280, 800, 1), [52, 42, 10, 10, 220, 272, 16]],
    ['1920x1080 @1.5 (720 logical)', mon(1920, 1080, 1.5), [52, 42, 10, 10, 220, 272, 16]],
    ['1920x1080', mon(1920, 1080, 1), [60, 48, 12, 12, 252, 312, 18]],
    ['2560x1440 (1440 is still the middle)', mon(2560, 1440, 1), [60, 48, 12, 12, 252, 312, 18]],
    ['2560x1600', mon(2560, 1600, 1), [68, 54, 14, 14, 286, 354, 20]],
    ['3840x2160 @2 (1080 logical)', mon(3840, 2160, 2), [60, 48, 12, 12, 252, 312, 18]],
    ['no scale given counts as 1', mon(2560, 1600), [68, 54, 14, 14, 286, 354, 20]],
  ])('%s', (_n, m, want) => {
    const l = buttonLayout(m);
    expect([l.orbSize, l.menuItemSize, l.menuItemGap, l.menuPadding, l.menuStripWidth, l.windowOpenWidth, l.clickZoneRadius]).toEqual(want);
  });

  it('starts from the middle column at scale 1, also without a monitor', () => {
    expect(INITIAL_LAYOUT).toMatchObject({ orbSize: 60, scaleFactor: 1 });
    expect(buttonLayout(null)).toEqual(INITIAL_LAYOUT);
  });
});

describe('closed placement in physical pixels', () => {
  it.each([
    ['1920x1080 @1.5: 78 px at right-128, bottom-128', mon(1920, 1080, 1.5), null, { width: 78, height: 78, x: 1920 - 128, y: 1080 - 128 }],
    ['1280x800 test screen', mon(1280, 800, 1), null, { width: 52, height: 52, x: 1178, y: 698 }],
    ['second monitor to the right', mon(1920, 1080, 1, 1920, 0), null, { width: 60, height: 60, x: 1920 + 1810, y: 970 }],
    ['remembered orb position kept', mon(1920, 1080, 1), { x: 400, y: 300 }, { width: 60, height: 60, x: 400, y: 300 }],
    ['remembered position off screen is clamped inside', mon(1920, 1080, 1), { x: 5000, y: -40 }, { width: 60, height: 60, x: 1860, y: 0 }],
  ])('%s', (_n, m, remembered, want) => {
    expect(closedPlacement(m, buttonLayout(m), remembered)).toEqual(want);
  });
});

describe('open placement', () => {
  it('2560x1600 at scale 1 opens to 354 x 68', () => {
    const m = mon(2560, 1600, 1);
    const p = openPlacement(m, buttonLayout(m), { x: 2442, y: 1482 });
    expect([p.width, p.height]).toEqual([354, 68]);
  });

  it.each([
    ['orb at the right edge opens left, orb stays put', { x: 1860, y: 500 }, 'left', 1860 + 60 - 312],
    ['orb near the left edge opens right', { x: 0, y: 500 }, 'right', 0],
    ['orb in the middle: equal room opens right', { x: 930, y: 500 }, 'right', 930],
  ])('%s', (_n, orb, side, x) => {
    const m = mon(1920, 1080, 1);
    const p = openPlacement(m, buttonLayout(m), orb);
    expect(p).toMatchObject({ side, x, y: orb.y, width: 312, height: 60 });
  });

  it('scales the strip offset when opening left at scale 2', () => {
    const m = mon(3840, 2160, 2);
    const p = openPlacement(m, buttonLayout(m), { x: 3720, y: 10 });
    // orb 120 px, strip 504 px, window 624 px
    expect(p).toMatchObject({ side: 'left', x: 3720 - 504, width: 624, height: 120 });
  });
});

describe('form window size and centring', () => {
  it.each([
    ['1920x1080 @1', mon(1920, 1080, 1), { width: 360, height: 420 }, { width: 360, height: 420 }],
    ['1920x1080 @2: logical 960x540', mon(1920, 1080, 2), { width: 360, height: 320 }, { width: 720, height: 640 }],
    ['small 800x600 keeps its minimum', mon(800, 600, 1), { width: 320, height: 320 }, { width: 320, height: 320 }],
    ['tiny 640x480', mon(640, 480, 1), { width: 280, height: 320 }, { width: 280, height: 320 }],
  ])('%s', (_n, m, logical, physical) => {
    expect(formWindowSize(m)).toEqual({ logical, physical });
  });

  it.each([
    [mon(1920, 1080, 1), { width: 360, height: 420 }, { x: 780, y: 330 }],
    [mon(1920, 1080, 2), { width: 720, height: 640 }, { x: 600, y: 220 }],
    [mon(1920, 1080, 1, 1920, 0), { width: 361, height: 421 }, { x: 1920 + 780, y: 330 }],
  ])('centres %o', (m, outer, want) => {
    expect(centredOn(m, outer)).toEqual(want);
  });
});
