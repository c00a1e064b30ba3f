// One observer for every card of a list: a long vault would otherwise keep a
// thousand observers, each checked on every frame.
import { useEffect, useState, type RefObject } from 'react';

type Seen = () => void;
const waiting = new Map<Element, Seen>();
let observer: IntersectionObserver | null = null;

function shared(): IntersectionObserver {
  observer ??= new IntersectionObserver((entries) => {
    for (const e of entries) {
      if (!e.isIntersecting) continue;
      const seen = waiting.get(e.target);
      waiting.delete(e.target);
      observer?.unobserve(e.target);
      seen?.();
    }
  });
  return observer;
}

// True once the element has been on screen (at once where the browser has
// no observer).
export function useSeenOnce(ref: RefObject<Element | null>): boolean {
  const [seen, setSeen] = useState(typeof IntersectionObserver === 'undefined');
  useEffect(() => {
    const el = ref.current;
    if (seen || !el) return;
    const o = shared();
    waiting.set(el, () => setSeen(true));
    o.observe(el);
    return () => {
      waiting.delete(el);
      o.unobserve(el);
    };
  }, [seen, ref]);
  return seen;
}
