import { invoke } from '../../shared/bridge';
import { Dialog } from '../../shared/Dialog';
import { log } from '../../shared/logger';
import type { InMemoryRecord } from '../../shared/sealing';
import { showSnackbar, userstore } from '../../shared/stores';

export function DeleteConfirm({ record, onClose, onDeleted }: { record: InMemoryRecord; onClose: () => void; onDeleted: () => void }) {
  const confirm = async () => {
    log({ message: 'CredentialDeleteConfirm onDelete called' });
    try {
      await invoke('deletecredentials', { mobileno: userstore.getState().phone ?? '', uid: record.uid });
      log({ message: 'CredentialDeleteConfirm Successfully deleted credential' });
      showSnackbar('Successfully deleted credentials', 'success');
      onDeleted();
    } catch (e) {
      log({ message: 'CredentialDeleteConfirm onDelete Error deleting credentials', level: 'error', object: e });
      showSnackbar('Failed to delete credentials', 'error');
    }
  };
  return (
    <Dialog title="Delete Credential" onClose={onClose}>
      <p className="mb-6 text-sm">Do you want to delete this credential?</p>
      <div className="flex justify-end gap-3">
        <button type="button" className="rounded-md border px-4 py-2 text-sm" onClick={onClose}>Cancel</button>
        <button type="button" className="rounded-md bg-red-600 px-4 py-2 text-sm text-white" onClick={() => void confirm()}>Confirm</button>
      </div>
    </Dialog>
  );
}
