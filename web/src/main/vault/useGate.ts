// The fingerprint gate of biometric-only records: a check on the paired key,
// ended by its answer or after 30 s, and a validity of `maxauthtime` minutes.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke, type BleAuthDetail } from '../../shared/bridge';
import { log } from '../../shared/logger';
import { bluetoothstore, showSnackbar } from '../../shared/stores';

export const GATE_TIMEOUT_MS = 30_000;
export const FINGER_TEXT = 'Place your enrolled finger on fingerprint sensor after led turns blue .';

interface Connected {
  is_connected?: boolean;
  device_name?: string;
  blefirstmsg?: boolean;
}

export function parseConnected(text: unknown): Connected {
  const v = typeof text === 'string' ? JSON.parse(text) : text;
  return v && typeof v === 'object' ? (v as Connected) : {};
}

export function useGate(maxauthtime: number) {
  const isFingerprintAuth = bluetoothstore((s) => s.isFingerprintAuth);
  const bleAuthTime = bluetoothstore((s) => s.bleAuthTime);
  const blefirstmsg = bluetoothstore((s) => s.blefirstmsg);
  const [bleauth, setBleauth] = useState(false);
  const [waiting, setWaiting] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const handlers = useRef<{ init: (e: Event) => void; auth: (e: Event) => void } | null>(null);

  const stopTimer = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };
  const removeListeners = () => {
    if (!handlers.current) return;
    window.removeEventListener('bleinit', handlers.current.init);
    window.removeEventListener('bleauth', handlers.current.auth);
    handlers.current = null;
  };
  const endCheck = () => {
    stopTimer();
    removeListeners();
    setWaiting(false);
  };

  const startTimer = () => {
    stopTimer();
    timer.current = setTimeout(() => {
      timer.current = null;
      log({ message: 'dashboard auth timeout — no response from device', level: 'error' });
      showSnackbar('Authentication timed out', 'error');
      setWaiting(false);
      removeListeners();
      invoke('resetauthprocess').catch((e) => log({ message: 'dashboard auth timeout resetauthprocess error', level: 'error', object: e }));
    }, GATE_TIMEOUT_MS);
  };

  const sendAuth = async () => {
    const r = await invoke<{ result?: string; reason?: string; message?: string }>('passviewauthcommand');
    if (r?.result === 'error') {
      showSnackbar(r.reason === 'devicebusy' ? 'Device busy' : r.message || 'Failed to send auth command', 'error');
      endCheck();
      return;
    }
    showSnackbar(FINGER_TEXT, 'info');
  };

  const initBleAuth = useCallback(async () => {
    log({ message: 'dashboard initBleAuth called' });
    stopTimer();
    removeListeners();
    const init = (e: Event) => {
      const d = (e as CustomEvent<{ isconnected?: boolean }>).detail;
      if (d?.isconnected) {
        log({ message: 'dashboard handlebleinit device connected, pending blefirstmsg' });
        setWaiting(true);
      }
    };
    const auth = (e: Event) => {
      const d = (e as CustomEvent<BleAuthDetail>).detail;
      endCheck();
      if (d?.auth) {
        showSnackbar('BLE Auth succesfull', 'success');
        setBleauth(true);
      } else {
        showSnackbar('BLE Auth failed', 'error');
      }
    };
    handlers.current = { init, auth };
    window.addEventListener('bleinit', init);
    window.addEventListener('bleauth', auth);
    setWaiting(false);
    // Every branch ends within the time-out, whatever the key does.
    startTimer();
    try {
      const c = parseConnected(await invoke('isbleconnected'));
      if (c.is_connected && c.blefirstmsg) {
        await sendAuth();
      } else if (c.is_connected) {
        setWaiting(true);
        showSnackbar('Establishing secure connection...', 'info');
      } else {
        showSnackbar('Connecting to device...', 'info');
        await invoke('connecttodevice');
      }
    } catch (e) {
      log({ message: 'dashboard initBleAuth error', level: 'error', object: e });
      showSnackbar('Failed to initialize BLE auth', 'error');
      endCheck();
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The key's first message arrived while a check waits for it.
  useEffect(() => {
    if (!blefirstmsg || !waiting) return;
    setWaiting(false);
    log({ message: 'dashboard blefirstmsg received while auth pending, sending passviewauthcommand' });
    showSnackbar(FINGER_TEXT, 'info');
    startTimer();
    sendAuth().catch((e) => {
      log({ message: 'dashboard initBleAuth error', level: 'error', object: e });
      showSnackbar('Failed to initialize BLE auth', 'error');
      endCheck();
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [blefirstmsg, waiting]);

  // Validity: unlocked while the last check is fresh.
  useEffect(() => {
    if (!isFingerprintAuth || !bleAuthTime) return;
    setBleauth(true);
    const check = () => {
      const end = Date.parse(bleAuthTime) + maxauthtime * 60_000;
      if (Number.isNaN(end) || Date.now() >= end) {
        setBleauth(false);
        const bt = bluetoothstore.getState();
        bt.setIsFingerprintAuth(false);
        bt.setBleAuthTime(null);
        log({ message: 'dashboard bleauth validity timer expired — credentials locked' });
      }
    };
    check();
    const t = setInterval(check, 1000);
    return () => clearInterval(t);
  }, [isFingerprintAuth, bleAuthTime, maxauthtime]);

  useEffect(
    () => () => {
      stopTimer();
      removeListeners();
    },
    [],
  );

  return { unlocked: bleauth, initBleAuth, waiting };
}
