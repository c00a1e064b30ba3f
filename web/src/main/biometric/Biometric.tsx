// The fingerprint-key screen is built with the utility pages; until then the
// route shows its frame.
import { MessageStrip } from '../../shared/MessageStrip';
import { PageHeader } from '../layout/PageHeader';
import { Sidebar } from '../layout/Sidebar';
import { useMaxAuthTime } from '../vault/useMaxAuthTime';

export function Biometric() {
  const maxauthtime = useMaxAuthTime('Biometric');
  return (
    <div className="flex h-full">
      <Sidebar />
      <main className="flex flex-1 flex-col overflow-hidden">
        <MessageStrip />
        <PageHeader title="Manage Biometric ID" authMaxMinutes={maxauthtime} />
        <div className="p-8 text-sm">Fingerprint key management.</div>
      </main>
    </div>
  );
}
