// The fingerprint key's card: its name and state, and connecting or
// disconnecting it. A connect attempt shows a progress bar and ends after
// 30 s or when the key connects.
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../shared/bridge';
import { WarningIcon } from '../../shared/icons';
import { log } from '../../shared/logger';
import { bluetoothstore, type BleDevice } from '../../shared/stores';
import { SCAN_LIMIT_MS, SCAN_TICK_MS, scanPercent, showScanHint } from './fingerRules';

export function DeviceCard() {
  const connected = bluetoothstore((s) => s.isbluetoothconnected);
  const bledevice = bluetoothstore((s) => s.bledevice);
  const regbledevice = bluetoothstore((s) => s.regbledevice) as BleDevice | null;
  const firstmsg = bluetoothstore((s) => s.blefirstmsg);
  const [connecting, setConnecting] = useState(false);
  const [ticks, setTicks] = useState(0);
  const limit = useRef<ReturnType<typeof setTimeout> | null>(null);

  const endConnecting = () => {
    if (limit.current !== null) clearTimeout(limit.current);
    limit.current = null;
    setConnecting(false);
  };

  useEffect(() => {
    if (connected) endConnecting();
  }, [connected]);

  useEffect(() => {
    if (!connecting) return undefined;
    setTicks(0);
    const tick = setInterval(() => setTicks((t) => t + 1), SCAN_TICK_MS);
    return () => clearInterval(tick);
  }, [connecting]);

  useEffect(() => endConnecting, []);

  const connect = () => {
    log({ message: 'Biometric deviceconnect called' });
    setConnecting(true);
    if (limit.current !== null) clearTimeout(limit.current);
    limit.current = setTimeout(endConnecting, SCAN_LIMIT_MS);
    invoke('connecttodevice')
      .then((r) => log({ message: 'Biometric deviceconnect result', object: { result: r } }))
      .catch((e) => {
        log({ message: 'Biometric deviceconnect error', level: 'error', object: e });
        endConnecting();
      });
  };
  const disconnect = () => {
    log({ message: 'Biometric devicedisconnect called' });
    invoke('disconnectthedevice')
      .then((r) => log({ message: 'Biometric devicedisconnect result', object: { result: r } }))
      .catch((e) => log({ message: 'Biometric devicedisconnect error', level: 'error', object: e }));
  };

  const name = (connected && bledevice?.bleDeviceName) || regbledevice?.bleDeviceName || 'No Device';
  const percent = scanPercent(ticks);
  return (
    <section data-testid="device-card" className="rounded-xl border border-line bg-white p-5">
      <div className="flex items-center justify-between">
        <div>
          <div data-testid="device-name" className="font-semibold text-night">{name}</div>
          <div data-testid="device-state" className={connected ? 'text-green-700' : 'text-red-600'}>
            {connected ? 'Connected' : 'Disconnected'}
          </div>
          {connected && (
            // The ready colour one shade deeper than the brand's #00906A, to be legible on white.
            <div data-testid="device-ready" style={{ color: firstmsg ? '#007a5a' : '#d43f4a' }}>
              {firstmsg ? 'Device Ready to Use...' : 'Establishing Secure Connection...'}
            </div>
          )}
        </div>
        <button
          type="button"
          data-testid="device-button"
          className="rounded bg-primary px-4 py-2 text-sm text-white disabled:opacity-60"
          disabled={connecting}
          onClick={connected ? disconnect : connect}
        >
          {connecting ? 'Scanning...' : connected ? 'Disconnect' : 'Connect'}
        </button>
      </div>
      {connecting && (
        <div data-testid="scan-progress" className="mt-4 text-sm">
          <div className="flex justify-between">
            <span>Scanning for device…</span>
            <span data-testid="scan-percent">{Math.floor(percent)}%</span>
          </div>
          <div className="mt-1 h-2 rounded bg-line">
            <div className="h-2 rounded bg-primary" style={{ width: `${percent}%` }} />
          </div>
          {showScanHint(percent) && (
            <div data-testid="scan-hint" className="mt-2 flex items-center gap-2 text-amber-700">
              <WarningIcon /> Device not found yet. Try switching the device off and on again.
            </div>
          )}
        </div>
      )}
    </section>
  );
}
