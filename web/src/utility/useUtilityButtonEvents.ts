// The utility events' listeners for as long as a React component is mounted.
import { useEffect } from 'react';
import { listenToUtilityEvents } from './utilityButtonEvents';

export function useUtilityButtonEvents(): void {
  useEffect(() => listenToUtilityEvents(), []);
}
