import { act, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { CARD_GAP, layoutRows, rowsInView, VirtualGrid } from '../../src/main/vault/VirtualGrid';

describe('rows of the card list', () => {
  it.each([
    // items, columns, heights, expected tops
    [5, 1, [80, 80, 80, 80, 80], [0, 92, 184, 276, 368]],
    [5, 2, [80, 80, 80, 80, 80], [0, 92, 184]],
    // a row is as high as its highest card
    [4, 2, [80, 120, 80, 80], [0, 132]],
    [0, 2, [], []],
  ])('%i items in %i columns', (n, columns, heights, tops) => {
    const items = Array.from({ length: n }, (_, i) => i);
    const rows = layoutRows(items, columns, (i) => heights[i]);
    expect(rows.tops).toEqual(tops);
    const last = rows.tops.length - 1;
    expect(rows.total).toBe(last < 0 ? 0 : rows.tops[last] + rows.heights[last]);
  });

  const rows = layoutRows(Array.from({ length: 100 }, (_, i) => i), 1, () => 80);
  it.each([
    [0, 100, [0, 1]],
    // a row that ends exactly where the band starts is still touched
    [80, 100, [0, 1]],
    [92, 183, [1, 1]],
    [9000, 20000, [97, 99]],
    [-500, -1, [0, 0]],
  ])('band %i..%i meets rows %j', (top, bottom, expected) => {
    expect(rowsInView(rows, top, bottom)).toEqual(expected);
  });
  it('the gap between rows is the list gap', () => expect(rows.tops[1] - rows.heights[0]).toBe(CARD_GAP));
});

describe('drawing the visible cards', () => {
  // A scroll area of 400 px at the top of the window; jsdom lays nothing
  // out, so its size is given and the list moves up as it scrolls.
  function scrollArea() {
    const area = document.createElement('div');
    Object.defineProperty(area, 'clientHeight', { value: 400 });
    let top = 0;
    Object.defineProperty(area, 'scrollTop', { get: () => top, set: (v) => (top = v) });
    const rect = HTMLElement.prototype.getBoundingClientRect;
    HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
      const r = rect.call(this);
      return this.dataset.testid === 'record-list' ? ({ x: 0, y: -top, top: -top, left: 0, right: 0, bottom: 0, width: 0, height: 0 } as DOMRect) : r;
    };
    document.body.appendChild(area);
    return { area, done: () => { HTMLElement.prototype.getBoundingClientRect = rect; area.remove(); } };
  }
  const frame = () => act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));

  it('draws the rows around the view and the rows it scrolls to, at the full height', async () => {
    const { area, done } = scrollArea();
    const items = Array.from({ length: 1000 }, (_, i) => `r${i}`);
    const { container } = render(
      <VirtualGrid items={items} heightOf={() => 80} keyOf={(s) => s} render={(s) => <span data-testid="cell">{s}</span>} scroller={area} />,
    );
    const cells = () => [...container.querySelectorAll('[data-testid=cell]')].map((e) => e.textContent);
    const list = container.querySelector('[data-testid=record-list]') as HTMLElement;
    expect(list.style.height).toBe(`${1000 * 92 - CARD_GAP}px`);
    expect(list.dataset.count).toBe('1000');
    expect(cells()[0]).toBe('r0');
    expect(cells().length).toBeLessThan(30);
    area.scrollTop = 50_000;
    area.dispatchEvent(new Event('scroll'));
    await frame();
    expect(cells()).toContain('r543');
    expect(cells()).not.toContain('r0');
    area.scrollTop = 1000 * 92;
    area.dispatchEvent(new Event('scroll'));
    await frame();
    expect(cells()).toContain('r999');
    done();
  });

  it('draws only the rows in view first, and the rows beyond its edges a frame later', async () => {
    const { area, done } = scrollArea();
    const items = Array.from({ length: 1000 }, (_, i) => `r${i}`);
    const { container } = render(
      <VirtualGrid items={items} heightOf={() => 80} keyOf={(s) => s} render={(s) => <span data-testid="cell">{s}</span>} scroller={area} />,
    );
    const cells = () => [...container.querySelectorAll('[data-testid=cell]')].map((e) => e.textContent);
    // 400 px of 92 px rows.
    expect(cells()).toEqual(['r0', 'r1', 'r2', 'r3', 'r4']);
    await frame();
    expect(cells().length).toBeGreaterThan(10);
    expect(cells()).toContain('r14');
    done();
  });

  it('without a laid-out scroll area it draws a first screenful', () => {
    const items = Array.from({ length: 100 }, (_, i) => `r${i}`);
    const { container } = render(<VirtualGrid items={items} heightOf={() => 80} keyOf={(s) => s} render={(s) => <i>{s}</i>} scroller={null} />);
    expect(container.querySelectorAll('i').length).toBeGreaterThan(10);
    expect(container.querySelectorAll('i').length).toBeLessThan(100);
  });
});
