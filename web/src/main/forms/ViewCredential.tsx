import { useEffect, useState } from 'react';
import { Dialog } from '../../shared/Dialog';
import { log } from '../../shared/logger';
import type { CredentialFields, InMemoryRecord } from '../../shared/sealing';
import { PasswordField } from './FormParts';
import { openForEdit } from './saveRecord';

const LIMIT = 50;

function LongText({ text }: { text: string }) {
  const [full, setFull] = useState(false);
  const long = text.length > LIMIT;
  return (
    <div className="text-sm text-night">
      <span>{full || !long ? text : `${text.slice(0, LIMIT)}...`}</span>
      {long && (
        <button type="button" className="ml-2 text-xs text-primary" onClick={() => setFull((v) => !v)}>
          {full ? 'Show less' : 'Show full'}
        </button>
      )}
    </div>
  );
}

function Row({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="mb-3">
      <div className="text-xs uppercase text-body">{label}</div>
      {children}
    </div>
  );
}

export function ViewCredential({ record, onClose }: { record: InMemoryRecord; onClose: () => void }) {
  const [f, setF] = useState<CredentialFields | null>(null);
  useEffect(() => {
    let gone = false;
    void openForEdit<CredentialFields>(record).then((opened) => {
      if (!opened) log({ message: 'SingleCredCreated useEffect error', level: 'error' });
      else if (!gone) setF(opened);
    });
    return () => {
      gone = true;
    };
  }, [record]);
  const extra = Object.entries(f?.additionalFields ?? {}).filter(([k]) => k !== 'username' && k !== 'password');
  return (
    <Dialog title="View Credential" onClose={onClose} wide>
      {f && (
        <div data-testid="view-credential">
          <Row label="Service Name"><div className="text-sm text-night" data-testid="view-servicename">{f.servicename}</div></Row>
          <Row label="Webpage sign in URL"><LongText text={String(f.website ?? '')} /></Row>
          {Array.isArray(f.additionalUrls) && f.additionalUrls.length > 0 && (
            <Row label="Additional URLs">
              {f.additionalUrls.map((u, i) => (
                <LongText key={i} text={String(u)} />
              ))}
            </Row>
          )}
          <Row label="Username"><div className="text-sm text-night" data-testid="view-username">{f.additionalFields?.username ?? ''}</div></Row>
          <PasswordField value={f.additionalFields?.password ?? ''} readOnly />
          {extra.length > 0 && (
            <Row label="Additional Fields">
              {extra.map(([k, v]) => (
                <div key={k} className="text-sm text-night">
                  <span className="font-medium">{k}</span>: {String(v)}
                </div>
              ))}
            </Row>
          )}
        </div>
      )}
    </Dialog>
  );
}
