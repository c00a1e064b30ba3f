import '@fontsource-variable/inter';
import './utility.css';
import { createRoot } from 'react-dom/client';
import { log } from '../shared/logger';
import { osName } from '../shared/shell';
import { UtilityButtonFormsApp } from './UtilityButtonFormsApp';

function start() {
  let os = 'linux';
  try {
    os = osName();
  } catch (e) {
    log({ message: 'UtilityButtonFormsApp platform check failed', level: 'error', object: e });
  }
  if (os === 'macos') {
    log({ message: 'UtilityButtonFormsApp disabled on macOS (native utility handles UI)' });
    return;
  }
  const container = document.getElementById('app-container');
  if (!container) {
    log({ message: 'UtilityButtonFormsApp container not found', level: 'error' });
    return;
  }
  createRoot(container).render(<UtilityButtonFormsApp />);
}

start();
