// The utility store as a React hook; the state itself lives in utilityStoreApi.
import { boundStore } from './boundStore';
import { utilityStoreApi } from './utilityStoreApi';

export type { ChromeSession, UtilityActions, UtilityPlainState, UtilityStoreState } from './utilityStoreApi';

export const utilitystore = boundStore(utilityStoreApi);
