// Starts a React utility page: the root component in the page's container.
import '@fontsource-variable/inter';
import './utility.css';
import type { ComponentType } from 'react';
import { createRoot } from 'react-dom/client';
import { utilityPageContainer } from './utilityPageContainer';

export function mountUtilityPage(name: string, App: ComponentType): void {
  const container = utilityPageContainer(name);
  if (container) createRoot(container).render(<App />);
}
