import '@fontsource-variable/inter';
import './index.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { HashRouter } from 'react-router-dom';
import { MainApp } from './MainApp';
import { setUpTitleBar } from './titlebar';

setUpTitleBar();

function render(): void {
  const container = document.getElementById('app-container');
  if (!container) {
    console.log("Could not find element with ID 'app-container'");
    return;
  }
  createRoot(container).render(
    <StrictMode>
      <HashRouter>
        <MainApp />
      </HashRouter>
    </StrictMode>,
  );
}

// A build without a reporting DSN has no reporting chunk at all; one with it
// sets the client up before the application renders.
if (__VX_ERROR_REPORTING_DSN__) {
  import('./reporting/errorReporting')
    .then((m) => m.startErrorReporting(__VX_ERROR_REPORTING_DSN__))
    // the page works without its reporter
    .catch(() => undefined)
    .finally(render);
} else {
  render();
}
