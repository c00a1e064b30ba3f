// The form window's fingerprint screen: connect or disconnect the key, run
// a check, and count down how long the last check holds.
import { useEffect, useRef, useState } from 'react';
import { invoke, type BleAuthDetail } from '../shared/bridge';
import { FingerprintIcon, WarningIcon } from '../shared/icons';
import { log } from '../shared/logger';
import { showSnackbar } from '../shared/stores';
import { utilitystore } from '../shared/utilitystore';
import { mmss, remainingSeconds } from './listEntries';

export const CONNECT_TIMEOUT_MS = 60_000;
export const PROGRESS_TICK_MS = 100;
export const PROGRESS_STEP = 100 / 600;
export const CHECK_TIMEOUT_MS = 30_000;
export const SUCCESS_ACTION_DELAY_MS = 800;
export const SCAN_WARNING_ABOVE = 25;

export function BioMetric({ onSuccess }: { onSuccess?: () => void }) {
  const phone = utilitystore((s) => s.phone);
  const bledevice = utilitystore((s) => s.bledevice);
  const isConnected = utilitystore((s) => s.isbluetoothconnected);
  const blefirstmsg = utilitystore((s) => s.blefirstmsg);
  const authdone = utilitystore((s) => s.authdone);
  const maxAuthTime = utilitystore((s) => s.maxAuthTime);
  const [connecting, setConnecting] = useState(false);
  const [authenticating, setAuthenticating] = useState(false);
  const [progress, setProgress] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [remaining, setRemaining] = useState<number | null>(null);
  const [registered, setRegistered] = useState<string | null>(null);
  const connectTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const checkTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const onSuccessRef = useRef(onSuccess);
  onSuccessRef.current = onSuccess;

  const deviceConnected = Boolean(isConnected && bledevice);
  const deviceName = deviceConnected && bledevice ? bledevice.bleDeviceName : 'No Device Connected';
  const ready = Boolean(isConnected && bledevice && blefirstmsg);

  const stopConnectTimer = () => {
    if (connectTimer.current) clearTimeout(connectTimer.current);
    connectTimer.current = null;
  };
  const stopCheckTimer = () => {
    if (checkTimer.current) clearTimeout(checkTimer.current);
    checkTimer.current = null;
  };

  useEffect(() => {
    if (!phone) return;
    invoke<Record<string, unknown>>('getbledevice', { mobileno: phone })
      .then((a) => {
        if (a && a.device === true) setRegistered(String(a.bledevicename ?? ''));
      })
      .catch((e: unknown) => log({ message: 'BioMetric getbledevice failed', level: 'error', object: e }));
  }, [phone]);

  useEffect(() => {
    if (isConnected) {
      setConnecting(false);
      stopConnectTimer();
    }
  }, [isConnected]);

  // Scan progress: a full bar after 60 s of connecting without a key.
  useEffect(() => {
    if (!connecting || deviceConnected) {
      setProgress(0);
      return;
    }
    setProgress(0);
    const t = setInterval(() => setProgress((p) => Math.min(100, p + PROGRESS_STEP)), PROGRESS_TICK_MS);
    return () => clearInterval(t);
  }, [connecting, deviceConnected]);

  // Every outcome of a check while the screen shows.
  useEffect(() => {
    const onAuth = (ev: Event) => {
      const d = (ev as CustomEvent<BleAuthDetail>).detail;
      stopCheckTimer();
      setAuthenticating(false);
      if (d?.auth) {
        setError(null);
        showSnackbar('Fingerprint authentication successful', 'success');
        if (onSuccessRef.current) {
          const action = onSuccessRef.current;
          setTimeout(action, SUCCESS_ACTION_DELAY_MS);
        }
      } else {
        const text = d?.reason || 'Fingerprint authentication failed';
        setError(text);
        showSnackbar(text, 'error');
      }
    };
    window.addEventListener('bleauth', onAuth);
    return () => window.removeEventListener('bleauth', onAuth);
  }, []);

  // How long the last check still holds, recomputed every second.
  useEffect(() => {
    const compute = () => {
      let left: number | null = null;
      try {
        left = remainingSeconds(authdone, maxAuthTime);
      } catch (e) {
        log({ message: 'BioMetric calculateTimerRemaining error', level: 'error', object: e });
      }
      setRemaining(left);
      if (left !== null) setError(null);
      else if (authdone?.ble === true) setError('Authentication expired. Please authenticate again.');
    };
    compute();
    const t = setInterval(compute, 1000);
    return () => clearInterval(t);
  }, [authdone, maxAuthTime]);

  useEffect(
    () => () => {
      stopConnectTimer();
      stopCheckTimer();
    },
    [],
  );

  const connect = async () => {
    if (connecting) return;
    setConnecting(true);
    setError(null);
    stopConnectTimer();
    connectTimer.current = setTimeout(() => setConnecting(false), CONNECT_TIMEOUT_MS);
    try {
      await invoke('connecttodevice');
      showSnackbar('Connecting to device...', 'info');
    } catch (e) {
      log({ message: 'BioMetric handleConnectDevice error', level: 'error', object: e });
      showSnackbar('Failed to connect device', 'error');
      setConnecting(false);
      stopConnectTimer();
    }
  };

  const disconnect = async () => {
    if (connecting) return;
    setConnecting(true);
    setError(null);
    try {
      await invoke('disconnectthedevice');
      showSnackbar('Disconnecting device...', 'info');
    } catch (e) {
      log({ message: 'BioMetric handleDisconnectDevice error', level: 'error', object: e });
      showSnackbar('Failed to disconnect device', 'error');
    } finally {
      setConnecting(false);
    }
  };

  const authenticate = async () => {
    if (!deviceConnected) {
      showSnackbar('Please connect device first', 'warning');
      return;
    }
    if (authenticating) return;
    setAuthenticating(true);
    setError(null);
    // A check the key never answers ends after 30 s.
    stopCheckTimer();
    checkTimer.current = setTimeout(() => {
      checkTimer.current = null;
      setAuthenticating(false);
      setError('Fingerprint authentication failed');
      showSnackbar('Fingerprint authentication failed', 'error');
      invoke('resetauthprocess').catch((e: unknown) => log({ message: 'BioMetric resetauthprocess error', level: 'error', object: e }));
    }, CHECK_TIMEOUT_MS);
    try {
      await invoke('passviewauthcommand');
      showSnackbar('Please place your finger on the sensor', 'info');
    } catch (e) {
      stopCheckTimer();
      setAuthenticating(false);
      log({ message: 'BioMetric handleAuthenticate error', level: 'error', object: e });
      showSnackbar('Failed to start authentication', 'error');
    }
  };

  const valid = remaining !== null;
  const shownName = deviceConnected ? deviceName : registered || 'No Device';
  return (
    <div className="flex w-full flex-col gap-3 p-3" data-screen="BioMetric">
      <h2 className="text-base font-semibold text-gray-900">Biometric Authentication</h2>
      {connecting && !deviceConnected && (
        <div data-testid="scan">
          <div className="flex justify-between text-xs">
            <span>Scanning for device…</span>
            <span data-testid="scan-percent">{Math.round(progress)}%</span>
          </div>
          <div className="h-1.5 w-full rounded bg-gray-200">
            <div className="h-1.5 rounded bg-primary" style={{ width: `${progress}%` }} />
          </div>
          {progress > SCAN_WARNING_ABOVE && (
            <p className="flex items-center gap-1 pt-1 text-xs text-yellow-700" data-testid="scan-warning">
              <WarningIcon size={12} /> Device not found yet. Try switching the device off and on again.
            </p>
          )}
        </div>
      )}
      <div className="flex items-center justify-between rounded border p-2">
        <div className="text-sm">
          <div className="font-medium text-gray-900" data-testid="device-name">
            {shownName}
          </div>
          <div className="flex gap-2 text-xs">
            <span className={deviceConnected ? 'text-green-600' : 'text-red-600'}>{deviceConnected ? 'Connected' : 'Disconnected'}</span>
            {deviceConnected && <span className={ready ? 'text-green-600' : 'text-red-600'}>{ready ? 'Device Ready' : 'Establishing Connection...'}</span>}
          </div>
        </div>
        <button
          type="button"
          disabled={connecting}
          onClick={() => void (deviceConnected ? disconnect() : connect())}
          className="rounded bg-primary px-3 py-1 text-sm text-white disabled:opacity-60"
        >
          {deviceConnected ? (connecting ? 'Disconnecting...' : 'Disconnect') : connecting ? 'Connecting...' : 'Connect'}
        </button>
      </div>
      {deviceConnected || valid ? (
        <div className="flex flex-col items-center gap-2 rounded border p-3 text-center">
          <FingerprintIcon />
          {valid ? (
            <div className="text-sm">
              <div className="font-medium text-green-700">Authenticated</div>
              <div data-testid="expires">Expires in {mmss(remaining)}</div>
            </div>
          ) : authdone?.ble === true ? (
            <div className="text-sm text-red-600">Auth Expired</div>
          ) : (
            <div className="text-sm">Touch sensor · valid for {Math.max(maxAuthTime, 1)} min</div>
          )}
          {error && (
            <p className="text-xs text-red-600" data-testid="bio-error">
              {error}
            </p>
          )}
          {!valid && (
            <button
              type="button"
              disabled={authenticating || !ready}
              onClick={() => void authenticate()}
              className="rounded bg-primary px-3 py-1 text-sm text-white disabled:opacity-60"
            >
              {authenticating ? 'Authenticating...' : !ready ? 'Waiting for Device...' : 'Authenticate'}
            </button>
          )}
        </div>
      ) : (
        <p className="text-center text-sm text-gray-500">Connect your biometric device to authenticate</p>
      )}
    </div>
  );
}
