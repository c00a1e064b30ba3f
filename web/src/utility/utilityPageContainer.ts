// Where a utility page draws: nowhere on macOS (its own utility draws
// there), else the element "app-container".
import { log } from '../shared/logger';
import { osName } from '../shared/shell';

export function utilityPageContainer(name: string): HTMLElement | null {
  let os = 'linux';
  try {
    os = osName();
  } catch (e) {
    log({ message: `${name} platform check failed`, level: 'error', object: e });
  }
  if (os === 'macos') {
    log({ message: `${name} disabled on macOS (native utility handles UI)` });
    return null;
  }
  const container = document.getElementById('app-container');
  if (!container) {
    log({ message: `${name} container not found`, level: 'error' });
    return null;
  }
  return container;
}
