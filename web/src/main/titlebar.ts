// The custom title bar of the main window: buttons bound 500 ms after the
// document is ready, the drag area, and the restore icon after resizes.
import { currentWindow } from '../shared/shell';

export const BIND_DELAY_MS = 500;
export const RESIZE_DEBOUNCE_MS = 150;

export function applyOsClass(doc: Document = document): void {
  doc.body.classList.add(navigator.userAgent.includes('Mac') ? 'os-mac' : 'os-win');
}

function on(id: string, handler: () => Promise<void>, failure: string): void {
  const el = document.getElementById(id);
  if (!el) return;
  el.addEventListener('click', (ev) => {
    ev.stopPropagation();
    handler().catch((e) => console.error(failure, e));
  });
}

export function bindTitleBar(): void {
  const w = currentWindow();
  const close = () => w.close();
  const minimize = async () => {
    if (!(await w.isMinimizable())) await w.setMinimizable(true);
    await w.minimize();
  };
  // The main window is built maximizable and no grant lets a page change it.
  const toggle = async () => {
    if (await w.isMaximized()) await w.unmaximize();
    else await w.maximize();
  };
  on('win-close', close, 'Error closing window:');
  on('mac-close', close, 'Error closing window:');
  on('win-minimize', minimize, 'Error minimizing window:');
  on('mac-minimize', minimize, 'Error minimizing window:');
  on('win-maximize', toggle, 'Error toggling maximize:');
  on('mac-maximize', toggle, 'Error toggling maximize (mac):');

  const drag = document.getElementById('draggable-area');
  drag?.addEventListener('mousedown', (ev) => {
    if (ev.button !== 0) return;
    w.startDragging().catch(() => {});
  });
  drag?.addEventListener('dblclick', () => {
    toggle().catch((e) => console.error('Error toggling maximize:', e));
  });

  if (document.body.classList.contains('os-win')) {
    let timer: ReturnType<typeof setTimeout> | undefined;
    window.addEventListener('resize', () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        w.isMaximized()
          .then((max) => {
            const b = document.getElementById('win-maximize');
            if (!b) return;
            b.dataset.maximized = String(max);
            b.title = max ? 'Restore' : 'Maximize';
          })
          .catch((e) => console.error('Error updating maximize icon:', e));
      }, RESIZE_DEBOUNCE_MS);
    });
  }
}

export function setUpTitleBar(): void {
  const start = () => {
    applyOsClass();
    setTimeout(bindTitleBar, BIND_DELAY_MS);
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
  else start();
}
