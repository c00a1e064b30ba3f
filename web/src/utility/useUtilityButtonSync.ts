// The utility state kept in step for as long as a React component is mounted.
import { useEffect } from 'react';
import { syncUtilityState } from './utilityButtonSync';

export function useUtilityButtonSync(): void {
  useEffect(() => syncUtilityState(), []);
}
