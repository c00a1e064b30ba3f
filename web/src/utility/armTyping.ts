// Arms a value for Ctrl+click typing; the log names the field and the
// value's length, never the value.
import { invoke } from '../shared/bridge';
import { log } from '../shared/logger';
import { showSnackbar } from '../shared/stores';

export async function armForTyping(screen: string, label: string, value: string): Promise<void> {
  if (!value || value.trim() === '') {
    showSnackbar(`${label} value is empty`, 'warning');
    return;
  }
  try {
    await invoke('simulatetyping', { texttowrite: value });
    log({ message: `${screen} handlePenIconClick simulatetyping called`, object: { field: label, length: value.length } });
  } catch (e) {
    log({ message: `${screen} handlePenIconClick simulatetyping error`, level: 'error', object: e });
    showSnackbar(`Failed to prepare ${label} for filling`, 'error');
  }
}
