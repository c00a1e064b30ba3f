export interface ErrorCode {
  user: string;
  technical: string;
}

export const ErrorCodeTable: Record<string, ErrorCode> = {
  'C-001': { user: 'Error code C-001', technical: 'Something went wrong' },
  'B-001': { user: 'Connection to Bluetooth device initialized', technical: 'Connection to Bluetooth device initialized.' },
  'B-002': { user: 'Error code B-002', technical: 'Error in connecting Bluetooth' },
  'B-003': { user: 'Error code B-003', technical: 'Device is not your registered device' },
  'B-004': { user: 'Error code B-004', technical: 'Error in operations of Bluetooth' },
  'B-005': { user: 'Error code B-005', technical: 'Bluetooth is not available' },
  'B-006': { user: 'Authentication failed retrying in 3 seconds', technical: 'Authentication failed retrying in 3 seconds' },
  'B-007': { user: 'Bluetooth disconnected', technical: 'Bluetooth disconnected' },
  'B-008': { user: 'Error code B-008', technical: 'Invalid data received from BLE device' },
  'B-009': { user: 'Error code B-009', technical: 'Fingerprint not received from VORMILEX biometric device. ' },
  'B-010': { user: 'Error code B-010', technical: 'Error in getting device' },
  'B-011': { user: 'Error code B-011', technical: 'Error in registering device' },
  'B-012': { user: 'Error code B-012', technical: 'Invalid Id' },
  'B-013': { user: 'Error code B-013', technical: 'Duplicate Id Found' },
};

export const GENERIC_ERROR = ErrorCodeTable['C-001'].user;
