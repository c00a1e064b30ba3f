// "Download Template" and "Bulk Upload" of the password dialog in add mode.
import { useRef } from 'react';
import { browserDownload, downloadTemplate, importWorkbook } from './bulkImport';
import { saveRecord, TEXTS } from './saveRecord';

const deps = { save: (r: Parameters<typeof saveRecord>[0]) => saveRecord(r, false, TEXTS.credential), download: browserDownload };

export function BulkImportButtons({ busy, setBusy, onImported }: { busy: boolean; setBusy: (v: boolean) => void; onImported: () => void }) {
  const input = useRef<HTMLInputElement>(null);
  const upload = async (file: File | null | undefined) => {
    setBusy(true);
    try {
      const outcome = await importWorkbook(file, deps);
      if (outcome === 'saved' || outcome === 'incomplete') onImported();
    } finally {
      setBusy(false);
      if (input.current) input.current.value = '';
    }
  };
  return (
    <div className="mb-4 flex gap-2" data-testid="bulk-import">
      <button type="button" className="rounded border border-primary px-3 py-1 text-sm text-primary" onClick={() => void downloadTemplate(deps)}>
        Download Template
      </button>
      <label className={`cursor-pointer rounded bg-primary px-3 py-1 text-sm text-white ${busy ? 'opacity-60' : ''}`}>
        Bulk Upload
        <input
          ref={input}
          type="file"
          data-testid="bulk-upload-input"
          accept=".xlsx,application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
          className="hidden"
          disabled={busy}
          onChange={(e) => void upload(e.target.files?.[0])}
        />
      </label>
    </div>
  );
}
