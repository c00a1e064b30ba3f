// The demonstration video over the whole window. It never holds the page:
// it closes when it ends, fails to load or play, makes no progress for 5 s,
// or on Escape or "Skip". WebKitGTK's media player cannot read our own
// scheme, so the file is fetched and played from a blob address of its own.
import { useEffect, useRef, useState } from 'react';
import { log } from '../../shared/logger';
import demoVideo from '../assets/demoVideo.webm';

export const STALL_MS = 5000;

export function DemoVideo({ onClose }: { onClose: (why: string) => void }) {
  const video = useRef<HTMLVideoElement>(null);
  const closed = useRef(false);
  const [src, setSrc] = useState<string | null>(null);
  const close = (why: string) => {
    if (closed.current) return;
    closed.current = true;
    log({ message: 'Biometric demo video closed', object: { why } });
    onClose(why);
  };

  useEffect(() => {
    let last = -1;
    const watch = setInterval(() => {
      const t = video.current?.currentTime ?? 0;
      if (t === last) close('stalled');
      last = t;
    }, STALL_MS);
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      if (e.key === 'Escape') close('escape');
    };
    window.addEventListener('keydown', onKey, true);
    let url: string | null = null;
    fetch(demoVideo)
      .then((r) => (r.ok ? r.blob() : Promise.reject(new Error(`status ${r.status}`))))
      .then((blob) => {
        if (closed.current) return;
        url = URL.createObjectURL(blob);
        setSrc(url);
      })
      .catch(() => close('error'));
    return () => {
      clearInterval(watch);
      window.removeEventListener('keydown', onKey, true);
      if (url) URL.revokeObjectURL(url);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (src) video.current?.play()?.catch?.(() => close('play failed'));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [src]);

  return (
    <div data-testid="demo-video" className="fixed inset-0 z-[9000] flex flex-col items-center justify-center bg-black/90" onContextMenu={(e) => e.preventDefault()}>
      <video
        ref={video}
        src={src ?? undefined}
        autoPlay
        muted
        playsInline
        className="max-h-[80vh] max-w-[90vw]"
        onEnded={() => close('ended')}
        onError={() => close('error')}
      />
      <button type="button" className="mt-4 rounded bg-white px-4 py-1 text-sm text-night" onClick={() => close('skip')}>
        Skip
      </button>
    </div>
  );
}
