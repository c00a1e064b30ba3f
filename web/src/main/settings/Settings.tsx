import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../../shared/bridge';
import { Dialog } from '../../shared/Dialog';
import { log } from '../../shared/logger';
import { MessageStrip } from '../../shared/MessageStrip';
import { openPath } from '../../shared/shell';
import { showSnackbar } from '../../shared/stores';
import { PageHeader } from '../layout/PageHeader';
import { Sidebar } from '../layout/Sidebar';
import { LINKS } from '../links';
import { DEFAULT_MAX_AUTH_MINUTES, savedAuthMinutes } from '../vault/useMaxAuthTime';
import { DEFAULTS, TIMEOUT_ERROR, validTimeout, type AppSettings } from './settingsRules';

function Switch({ label, description, checked, onChange }: { label: string; description: string; checked: boolean; onChange: (v: boolean) => void }) {
  return (
    <label className="flex items-center justify-between border-b border-line py-4">
      <span>
        <span className="block text-sm font-medium text-night">{label}</span>
        <span className="block text-xs">{description}</span>
      </span>
      <input type="checkbox" role="switch" aria-label={label} checked={checked} onChange={(e) => onChange(e.target.checked)} />
    </label>
  );
}

export function Settings() {
  const [form, setForm] = useState<AppSettings>({ ...DEFAULTS });
  const [timeout, setTimeoutText] = useState('2');
  const [logs, setLogs] = useState(false);
  // The header counts down the stored value, not what the form holds unsaved.
  const [savedMinutes, setSavedMinutes] = useState(DEFAULT_MAX_AUTH_MINUTES);

  const load = useCallback(async () => {
    try {
      const s = await invoke<AppSettings>('getsettings');
      if (s && typeof s === 'object') {
        setForm(s);
        setTimeoutText(String(s.maxauthtime ?? ''));
        const m = savedAuthMinutes(s);
        if (m !== null) setSavedMinutes(m);
      }
    } catch (e) {
      log({ message: 'Settings getSettings catch error', level: 'error', object: e });
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const set = <K extends keyof AppSettings>(k: K, v: AppSettings[K]) => setForm((f) => ({ ...f, [k]: v }));

  const save = async () => {
    const minutes = validTimeout(timeout);
    if (minutes === null) {
      showSnackbar(TIMEOUT_ERROR, 'error');
      return;
    }
    if (form.id === undefined || form.id === null) {
      log({ message: 'Settings handleSave().catch error', level: 'error', object: { reason: 'no settings row loaded' } });
      return;
    }
    const appSettings = {
      id: form.id,
      systemstart: form.systemstart,
      autodeviceconnect: form.autodeviceconnect,
      maxauthtime: minutes,
      main_window_hidden: form.main_window_hidden,
      utility_window_hidden: form.utility_window_hidden,
    };
    try {
      await invoke('updatesettings', { appSettings });
    } catch (e) {
      log({ message: 'Settings handleSave invoke updatesettings try catch error', level: 'error', object: e });
    }
    await load();
  };

  const downloadLogs = async () => {
    try {
      const r = await invoke<{ result?: string; path?: string }>('exportlogs');
      if (r?.result === 'ok' && r.path) {
        try {
          await openPath(r.path);
        } catch (e) {
          log({ message: 'Settings handleDownloadLogs openPath error', level: 'error', object: e });
        }
      } else {
        log({ message: 'Settings handleDownloadLogs error response', level: 'error', object: r });
      }
    } catch (e) {
      log({ message: 'Settings handleDownloadLogs invoke error', level: 'error', object: e });
    }
  };

  return (
    <div className="flex h-full">
      <Sidebar />
      <main className="flex flex-1 flex-col overflow-hidden">
        <MessageStrip />
        <PageHeader title="Settings" authMaxMinutes={savedMinutes} />
        <div className="flex-1 overflow-y-auto p-8" data-testid="settings">
          <h2 className="mb-2 text-base font-semibold text-night">App Behavior</h2>
          <Switch label="Launch on Startup" description="Start Vormilex automatically when you log in to your PC." checked={form.systemstart} onChange={(v) => set('systemstart', v)} />
          <Switch label="Auto-Connect Device" description="Connect your fingerprint device as soon as the app starts." checked={form.autodeviceconnect} onChange={(v) => set('autodeviceconnect', v)} />
          <Switch label="Start Minimized" description="Open to the system tray instead of showing the main window." checked={form.main_window_hidden} onChange={(v) => set('main_window_hidden', v)} />
          <Switch label="Start Utility Hidden" description="Keep the autofill utility window hidden on launch." checked={form.utility_window_hidden} onChange={(v) => set('utility_window_hidden', v)} />
          <h2 className="mb-2 mt-8 text-base font-semibold text-night">Security</h2>
          <label className="flex items-center justify-between py-4">
            <span>
              <span className="block text-sm font-medium text-night">Session Timeout</span>
              <span className="block text-xs">How long your Vormilex biometric ID fingerprint authentication remains valid (2–10 min).</span>
            </span>
            <span className="flex items-center gap-2 text-sm">
              <input
                type="number"
                aria-label="Session Timeout"
                min={2}
                max={10}
                step={1}
                value={timeout}
                onChange={(e) => setTimeoutText(e.target.value)}
                className="w-20 rounded-lg border border-gray-300 px-2 py-1 text-night"
              />
              min
            </span>
          </label>
          <div className="mt-8 flex gap-3">
            <button type="button" className="rounded-md bg-primary px-4 py-2 text-sm text-white" onClick={() => void save()}>Save</button>
            <button
              type="button"
              className="rounded-md border px-4 py-2 text-sm"
              onClick={() => {
                setForm((f) => ({ ...f, ...DEFAULTS }));
                setTimeoutText(String(DEFAULTS.maxauthtime));
              }}
            >
              Reset to Defaults
            </button>
            <button type="button" className="rounded-md border px-4 py-2 text-sm" onClick={() => setLogs(true)}>Share Logs</button>
          </div>
        </div>
      </main>
      {logs && (
        <Dialog title="Share Logs" onClose={() => setLogs(false)}>
          <p className="mb-3 text-sm">
            Download the logs and share them with our support team at <a href={`mailto:${LINKS.supportMail}`} className="text-primary">{LINKS.supportMail}</a>.
          </p>
          <p className="mb-6 text-sm">Logs help us quickly identify and resolve issues. None of your personal information is included.</p>
          <div className="flex justify-end gap-3">
            <button type="button" className="rounded-md border px-4 py-2 text-sm" onClick={() => setLogs(false)}>Close</button>
            <button type="button" className="rounded-md bg-primary px-4 py-2 text-sm text-white" onClick={() => void downloadLogs()}>Download Logs</button>
          </div>
        </Dialog>
      )}
    </div>
  );
}
