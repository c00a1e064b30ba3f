import { useEffect, useRef } from 'react';
import { GENERIC_ERROR } from '../../shared/errorCodes';
import { log } from '../../shared/logger';
import type { InMemoryRecord } from '../../shared/sealing';
import { showSnackbar, userstore } from '../../shared/stores';
import { logoutRoutine } from '../logout';
import { openForEdit } from './saveRecord';

// Fills a form from the record being edited once; a record that does not
// open closes the form, and a missing pass or phone logs out.
export function useEditRecord<F>(
  record: InMemoryRecord | null,
  fill: (fields: F) => void,
  onClose: () => void,
  errorText: string,
  opts: { showError?: boolean } = {},
): void {
  const done = useRef(false);
  useEffect(() => {
    if (done.current) return;
    done.current = true;
    if (!record) return;
    const { pass, phone } = userstore.getState();
    if (!pass || !phone) {
      if (opts.showError) showSnackbar(GENERIC_ERROR, 'error');
      void logoutRoutine();
      return;
    }
    void openForEdit<F>(record).then((f) => {
      if (!f) {
        log({ message: errorText, level: 'error' });
        if (opts.showError) showSnackbar(GENERIC_ERROR, 'error');
        onClose();
        return;
      }
      fill(f);
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
