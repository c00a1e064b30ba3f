import '@fontsource-variable/inter';
import './utility.css';
import { createRoot } from 'react-dom/client';
import { log } from '../shared/logger';
import { osName } from '../shared/shell';
import { UtilityButtonApp } from './UtilityButtonApp';

function start() {
  let os = 'linux';
  try {
    os = osName();
  } catch (e) {
    log({ message: 'UtilityButtonApp platform check failed', level: 'error', object: e });
  }
  if (os === 'macos') {
    log({ message: 'UtilityButtonApp disabled on macOS (native utility handles UI)' });
    return;
  }
  const container = document.getElementById('app-container');
  if (!container) {
    log({ message: 'UtilityButtonApp container not found', level: 'error' });
    return;
  }
  createRoot(container).render(<UtilityButtonApp />);
}

start();
