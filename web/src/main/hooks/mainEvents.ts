import { handleBluetoothEvent, handleDatabaseEvent, handleGeneralEvent } from './eventHandlers';
import { useNativeEvent } from './useNativeEvent';

export function useBluetoothEvents(): void {
  useNativeEvent('bluetoothevent', handleBluetoothEvent, {
    mounted: 'useBluetoothEvents useEffect mounted',
    demounted: 'useBluetoothEvents demounted',
    setupError: 'useBluetoothEvents Error setting up event listener',
  });
}

export function useDatabaseEvents(): void {
  useNativeEvent('db-event', handleDatabaseEvent, {
    mounted: 'useDatabaseEvents useEffect  mounted',
    demounted: 'useDatabaseEvents demounted',
    setupError: 'useDatabaseEvents Error setting up  event listener',
  });
}

export function useGeneralEvents(): void {
  useNativeEvent('generalevent', handleGeneralEvent, {
    mounted: 'useGeneralEvents useEffect mounted',
    demounted: 'useGeneralEvents demounted',
    setupError: 'useGeneralEvents Error setting up general event listener',
  });
}
