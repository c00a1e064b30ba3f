import '@fontsource-variable/inter';
import './index.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { HashRouter } from 'react-router-dom';
import { MainApp } from './MainApp';
import { setUpTitleBar } from './titlebar';

setUpTitleBar();

const container = document.getElementById('app-container');
if (!container) {
  console.log("Could not find element with ID 'app-container'");
} else {
  createRoot(container).render(
    <StrictMode>
      <HashRouter>
        <MainApp />
      </HashRouter>
    </StrictMode>,
  );
}
