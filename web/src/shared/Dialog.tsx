import type { ReactNode } from 'react';

// A dialog sets its own text colour: it may open inside a part of the page
// drawn in light text on dark (the side bar), and would take that colour.

export function Dialog({ title, onClose, children, wide }: { title: string; onClose: () => void; children: ReactNode; wide?: boolean }) {
  return (
    <div className="fixed inset-0 z-[5000] flex items-center justify-center bg-black/40" role="presentation">
      <div role="dialog" aria-label={title} className={`max-h-[90vh] overflow-y-auto rounded-xl bg-white p-6 text-body shadow-xl ${wide ? 'w-[640px]' : 'w-[420px]'}`}>
        <div className="mb-4 flex items-center justify-between">
          <h2 className="text-lg font-semibold text-night">{title}</h2>
          <button type="button" aria-label="Close dialog" className="text-xl text-body" onClick={onClose}>
            ×
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
