// Starts a utility page: nothing on macOS (its own utility draws there),
// else the root component in "app-container".
import '@fontsource-variable/inter';
import './utility.css';
import type { ComponentType } from 'react';
import { createRoot } from 'react-dom/client';
import { log } from '../shared/logger';
import { osName } from '../shared/shell';

export function mountUtilityPage(name: string, App: ComponentType): void {
  let os = 'linux';
  try {
    os = osName();
  } catch (e) {
    log({ message: `${name} platform check failed`, level: 'error', object: e });
  }
  if (os === 'macos') {
    log({ message: `${name} disabled on macOS (native utility handles UI)` });
    return;
  }
  const container = document.getElementById('app-container');
  if (!container) {
    log({ message: `${name} container not found`, level: 'error' });
    return;
  }
  createRoot(container).render(<App />);
}
