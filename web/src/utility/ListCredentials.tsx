// The form window's credential list: the address matches or the mirror's
// first rows, a search of the mirror, a credential's fields with their pens,
// and the cover over fingerprint-only credentials.
import { useEffect, useMemo, useState } from 'react';
import { invoke } from '../shared/bridge';
import { EyeIcon, FingerprintIcon, PencilIcon, RefreshIcon } from '../shared/icons';
import { log } from '../shared/logger';
import { searchPassToNative } from '../shared/requests';
import { showSnackbar } from '../shared/stores';
import { utilitystore } from '../shared/utilitystore';
import { armForTyping } from './armTyping';
import { buildList, fieldRows, fingerprintValid, openRows, type FieldRow, type ListEntry } from './listEntries';
import { PEN_HINT, PenRow } from './PenRow';

export const MIN_SEARCH = 3;
// The native side's answer when no extension client has the session's id.
export const NO_BROWSER_SESSION = 'No active browser session';

export function ListCredentials({ onAuthenticate }: { onAuthenticate: () => void }) {
  const pass = utilitystore((s) => s.pass);
  const passdata = utilitystore((s) => s.passdata);
  const details = utilitystore((s) => s.urldetecteddetails);
  const sessions = utilitystore((s) => s.chromeSessionPasses);
  const searchPassData = utilitystore((s) => s.searchPassData);
  const authdone = utilitystore((s) => s.authdone);
  const maxAuthTime = utilitystore((s) => s.maxAuthTime);
  const [list, setList] = useState<ListEntry[]>([]);
  const [expanded, setExpanded] = useState<string | null>(null);
  const [rows, setRows] = useState<FieldRow[]>([]);
  const [revealed, setRevealed] = useState<Set<string>>(new Set());
  const [text, setText] = useState('');
  const [results, setResults] = useState<ListEntry[] | null>(null);
  const [searching, setSearching] = useState(false);
  const [refreshes, setRefreshes] = useState(0);
  const [, setTick] = useState(0);
  const addressMode = details !== null || sessions.length > 0;

  useEffect(() => {
    let gone = false;
    void buildList({ pass, passdata, urldetecteddetails: details, chromeSessionPasses: sessions }).then(({ entries, problems }) => {
      if (gone) return;
      for (const p of problems) log({ message: p, level: 'error' });
      setList(entries);
    });
    return () => {
      gone = true;
    };
  }, [pass, passdata, details, sessions, refreshes]);

  useEffect(() => {
    if (searchPassData === null || !searching) return;
    let gone = false;
    void openRows(searchPassData, pass).then((found) => {
      if (gone) return;
      setResults(found);
      setSearching(false);
    });
    return () => {
      gone = true;
    };
  }, [searchPassData, searching, pass]);

  useEffect(() => {
    const t = setInterval(() => setTick((n) => n + 1), 1000);
    return () => clearInterval(t);
  }, []);

  const valid = fingerprintValid(authdone, maxAuthTime);

  const clearSearch = () => {
    setText('');
    setResults(null);
    setSearching(false);
    utilitystore.getState().setsearchPassData(null);
  };

  const runSearch = () => {
    const t = text.trim();
    if (t.length < MIN_SEARCH || searching) return;
    setSearching(true);
    setResults(null);
    utilitystore.getState().setsearchPassData(null);
    if (!utilitystore.getState().pass) {
      setSearching(false);
      return;
    }
    searchPassToNative(t).catch((e: unknown) => log({ message: 'ListCredentials searchPassToNative error', level: 'error', object: e }));
  };

  const reset = () => {
    clearSearch();
    setExpanded(null);
    setRows([]);
    setRevealed(new Set());
    const s = utilitystore.getState();
    s.setsearchPassData(null);
    s.setUrldetecteddetails(null);
    s.setUrlDetected(false);
    s.hydrate({ chromeSessionPasses: [] });
  };

  const toggle = (entry: ListEntry) => {
    if (expanded === entry.pass.uid) {
      setExpanded(null);
      setRows([]);
      setRevealed(new Set());
      return;
    }
    if (!entry.decryptedFields) {
      log({ message: 'ListCredentials handleEyeIconClick decryptedFields not found', object: { name: entry.name } });
      showSnackbar('Failed to load credential details', 'error');
      return;
    }
    setExpanded(entry.pass.uid);
    setRows(fieldRows(entry.decryptedFields));
    setRevealed(new Set());
  };

  const autofill = async (entry: ListEntry) => {
    if (!entry.decryptedFields) {
      showSnackbar('Credential fields not available for autofill', 'error');
      return;
    }
    if (!entry.instanceId) {
      showSnackbar('No active Chrome session found', 'error');
      return;
    }
    try {
      await invoke('trigger_chrome_autofill', {
        instanceId: entry.instanceId,
        credData: JSON.stringify(entry.decryptedFields),
        passtype: entry.pass.passtype || 'credentials',
      });
      showSnackbar('Autofill triggered', 'info');
    } catch (e) {
      log({ message: 'ListCredentials handleAutofillClick error', level: 'error', object: e });
      // The one refusal worth telling apart: the browser session has gone.
      showSnackbar(e === NO_BROWSER_SESSION ? NO_BROWSER_SESSION : 'Failed to trigger autofill', 'error');
    }
  };

  const shown = results ?? list;
  const showingResults = results !== null || searching;
  const emptyText = useMemo(() => (results !== null ? `No results for "${text.trim()}"` : 'No credentials found'), [results, text]);

  return (
    <div className="flex w-full flex-col gap-2 p-3" data-screen="ListCredentials">
      <div className="flex items-center justify-between">
        <h2 className="text-base font-semibold text-gray-900">List of credentials</h2>
        <div className="flex items-center gap-1">
          {(addressMode || results !== null) && (
            <button type="button" onClick={reset} className="rounded border px-2 py-0.5 text-xs">
              Reset
            </button>
          )}
          <button type="button" title="Refresh credentials" onClick={() => setRefreshes((n) => n + 1)} className="rounded p-1">
            <RefreshIcon />
          </button>
        </div>
      </div>
      {!addressMode && (
        <div className="flex gap-1">
          <input
            value={text}
            placeholder="Search by name or URL..."
            onChange={(e) => {
              setText(e.target.value);
              if (e.target.value === '') clearSearch();
            }}
            onKeyDown={(e) => {
              if (e.key === 'Enter') runSearch();
            }}
            className="min-w-0 flex-1 rounded border px-2 py-1 text-sm"
          />
          {showingResults ? (
            <button type="button" title="Clear search" onClick={clearSearch} className="rounded border px-2 text-sm">
              ×
            </button>
          ) : (
            <button type="button" title="Search" onClick={runSearch} className="rounded border px-2 text-sm">
              Go
            </button>
          )}
        </div>
      )}
      {shown.length === 0 ? (
        <p className="py-4 text-center text-sm text-gray-500">{emptyText}</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {shown.map((entry) => {
            const open = expanded === entry.pass.uid;
            const covered = entry.onlyble && !valid;
            return (
              <li key={`${entry.instanceId ?? ''}${entry.pass.uid}`} className="relative rounded-lg border border-gray-200 bg-white p-2" data-entry={entry.name}>
                <div className="flex items-center justify-between">
                  <div className="min-w-0">
                    <div className="truncate text-sm font-medium text-gray-900">{entry.name}</div>
                    {entry.username && <div className="truncate text-xs text-gray-500">{entry.username}</div>}
                  </div>
                  <button type="button" title="View credential details" onClick={() => toggle(entry)} className="rounded p-1">
                    <EyeIcon />
                  </button>
                </div>
                {open && (
                  <div className="mt-2 border-t pt-2" data-testid="expanded">
                    <p className="flex items-center gap-1 pb-1 text-xs text-gray-500">
                      <PencilIcon />
                      {PEN_HINT}
                    </p>
                    {rows.map((r) => {
                      const hidden = r.isPassword && !revealed.has(r.name);
                      return (
                        <PenRow
                          key={r.name}
                          label={r.name}
                          shown={hidden ? '••••••••' : r.value}
                          onPen={() => void armForTyping('ListCredentials', r.name, r.value)}
                          extra={
                            r.isPassword && (
                              <button
                                type="button"
                                title={hidden ? 'Show password' : 'Hide password'}
                                onClick={() =>
                                  setRevealed((old) => {
                                    const next = new Set(old);
                                    if (next.has(r.name)) next.delete(r.name);
                                    else next.add(r.name);
                                    return next;
                                  })
                                }
                                className="rounded p-1"
                              >
                                <EyeIcon />
                              </button>
                            )
                          }
                        />
                      );
                    })}
                    {addressMode && (
                      <button type="button" onClick={() => void autofill(entry)} className="mt-2 w-full rounded bg-primary py-1 text-sm text-white">
                        Autofill
                      </button>
                    )}
                  </div>
                )}
                {covered && (
                  <button
                    type="button"
                    onClick={onAuthenticate}
                    className="absolute inset-0 flex items-center justify-center gap-2 rounded-lg bg-gray-500/80 text-sm font-medium text-white"
                  >
                    <FingerprintIcon />
                    Authenticate Biometric ID
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
