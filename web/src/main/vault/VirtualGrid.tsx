// A long list of cards drawn only around what the scroll area shows: a
// vault of a thousand records builds a screenful of cards, not a thousand,
// and scrolling draws the rows that come into view. Every card has a height
// known before it is drawn (`heightOf`; a row is as high as its highest
// card, and its cards fill it), so the list keeps its full height and the
// scroll bar is right from the start.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';

// The list's two-column width (the style sheet's "xl" screen).
const WIDE = '(min-width: 1280px)';
export const CARD_GAP = 12;
// Rows drawn beyond each edge of the view, so a quick scroll finds them.
const OVERSCAN_PX = 900;
// Without a laid-out scroll area (no layout engine) a first screenful.
const UNMEASURED_ROWS = 24;

function useColumns(): number {
  const query = () => typeof window.matchMedia === 'function' && window.matchMedia(WIDE).matches;
  const [wide, setWide] = useState(query);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const m = window.matchMedia(WIDE);
    const changed = () => setWide(m.matches);
    m.addEventListener?.('change', changed);
    return () => m.removeEventListener?.('change', changed);
  }, []);
  return wide ? 2 : 1;
}

export interface Rows {
  tops: number[];
  heights: number[];
  total: number;
}

export function layoutRows<T>(items: T[], columns: number, heightOf: (item: T) => number): Rows {
  const tops: number[] = [];
  const heights: number[] = [];
  let y = 0;
  for (let i = 0; i < items.length; i += columns) {
    let h = 0;
    for (let j = i; j < Math.min(i + columns, items.length); j++) h = Math.max(h, heightOf(items[j]));
    tops.push(y);
    heights.push(h);
    y += h + CARD_GAP;
  }
  return { tops, heights, total: Math.max(0, y - CARD_GAP) };
}

// The rows [first, last] that meet the band [top, bottom].
export function rowsInView(rows: Rows, top: number, bottom: number): [number, number] {
  const n = rows.tops.length;
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (rows.tops[mid] + rows.heights[mid] < top) lo = mid + 1;
    else hi = mid;
  }
  let last = lo;
  while (last + 1 < n && rows.tops[last + 1] <= bottom) last++;
  return [lo, Math.min(last, n - 1)];
}

interface Props<T> {
  items: T[];
  heightOf: (item: T) => number;
  keyOf: (item: T) => string;
  render: (item: T) => ReactNode;
  // The element that scrolls the list (null until it is mounted).
  scroller: HTMLElement | null;
}

export function VirtualGrid<T>({ items, heightOf, keyOf, render, scroller }: Props<T>) {
  const columns = useColumns();
  const list = useRef<HTMLDivElement | null>(null);
  const rows = useMemo(() => layoutRows(items, columns, heightOf), [items, columns, heightOf]);
  const [view, setView] = useState<{ top: number; bottom: number } | null>(null);
  const remeasure = useRef<() => void>(() => {});
  // The first draw of a list holds only the rows in view, so its first cards
  // show sooner; the rows beyond the edges follow a frame later.
  const [near, setNear] = useState(false);
  const hasItems = items.length > 0;
  useEffect(() => {
    if (near || !hasItems) return;
    const frame = requestAnimationFrame(() => setNear(true));
    return () => cancelAnimationFrame(frame);
  }, [near, hasItems]);

  useLayoutEffect(() => {
    const area = scroller;
    const me = list.current;
    if (!area || !me) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      const offset = me.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
      const top = area.scrollTop - offset;
      const bottom = top + area.clientHeight;
      setView((v) => (v && v.top === top && v.bottom === bottom ? v : { top, bottom }));
    };
    const later = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    remeasure.current = measure;
    measure();
    area.addEventListener('scroll', later, { passive: true });
    const resized = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(later);
    resized?.observe(area);
    return () => {
      area.removeEventListener('scroll', later);
      resized?.disconnect();
      if (frame) cancelAnimationFrame(frame);
      remeasure.current = () => {};
    };
  }, [scroller]);
  // A list that grew or shrank (a search, a reload) may have moved the view.
  useLayoutEffect(() => remeasure.current(), [rows.total]);

  let first = 0;
  let last = Math.min(rows.tops.length, UNMEASURED_ROWS) - 1;
  const overscan = near ? OVERSCAN_PX : 0;
  if (view && view.bottom > view.top) [first, last] = rowsInView(rows, view.top - overscan, view.bottom + overscan);

  const drawn: ReactNode[] = [];
  for (let r = first; r <= last && r < rows.tops.length; r++) {
    const cells = items.slice(r * columns, r * columns + columns);
    drawn.push(
      <div
        key={keyOf(cells[0])}
        className="absolute inset-x-0 grid gap-3"
        style={{ top: rows.tops[r], height: rows.heights[r], gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}
      >
        {cells.map((item) => (
          <div key={keyOf(item)} className="min-w-0">
            {render(item)}
          </div>
        ))}
      </div>,
    );
  }
  return (
    <div ref={list} className="relative" style={{ height: rows.total }} data-testid="record-list" data-count={items.length}>
      {drawn}
    </div>
  );
}
