// The fingerprint key's screen: the key's card, the finger slots of both
// hands, enrolment and deletion, and the demonstration video on the first
// connection while no finger is enrolled.
import { useEffect, useRef, useState } from 'react';
import { log } from '../../shared/logger';
import { MessageStrip } from '../../shared/MessageStrip';
import { bluetoothstore, drawerstore, type BleDevice } from '../../shared/stores';
import { PageHeader } from '../layout/PageHeader';
import { Sidebar } from '../layout/Sidebar';
import { useMaxAuthTime } from '../vault/useMaxAuthTime';
import { CommonTaskHandler } from './commonTaskHandler';
import { finishDeletion, resetFingerDelete, startDeletion, stopDeleteTimer } from './deletion';
import { DemoVideo } from './DemoVideo';
import { DeviceCard } from './DeviceCard';
import { closeEnrollProgress, enrollDialogClosed, resetEnrollFinger } from './enrollment';
import { EnrollConfirm, EnrollProgressDialog, RemoveConfirm } from './FingerDialogs';
import { AllManageFingerPrints } from './FingerTables';
import { MAX_FINGERS, PROGRESS_GREEN, progressText, ringProgress, touchesFor, type FingerRecord } from './fingerRules';

// Once per start of the window, whatever the stores say later.
let demoShownThisRun = false;
export function forgetDemoShown(): void {
  demoShownThisRun = false;
}

function savedFingers(isEnrolled: boolean, list: unknown): FingerRecord[] {
  return isEnrolled && Array.isArray(list) ? (list as FingerRecord[]) : [];
}

export function ManageBiometric() {
  const maxauthtime = useMaxAuthTime('Biometric');
  const connected = bluetoothstore((s) => s.isbluetoothconnected);
  const bledevice = bluetoothstore((s) => s.bledevice);
  const regbledevice = bluetoothstore((s) => s.regbledevice) as BleDevice | null;
  const isEnrolled = bluetoothstore((s) => s.isfingerenrolled);
  const list = bluetoothstore((s) => s.fingersenrolled);
  const slotname = bluetoothstore((s) => s.enrollingslotname);
  const slotid = bluetoothstore((s) => s.enrollingslotid);
  const started = bluetoothstore((s) => s.enrollfingerstarted);
  const failed = bluetoothstore((s) => s.enrollfingerfailed);
  const complete = bluetoothstore((s) => s.enrollfingercomplete);
  const animation = bluetoothstore((s) => s.fingerAnimation);
  const deleteStarted = bluetoothstore((s) => s.fingerdeletestarted);
  const deleteComplete = bluetoothstore((s) => s.fingerdeletecomplete);
  const progressOpen = drawerstore((s) => s.isShowreadfingerprint);
  const [confirmSlot, setConfirmSlot] = useState<string | null>(null);
  const [removeFinger, setRemoveFinger] = useState<FingerRecord | null>(null);
  const [fingersKnown, setFingersKnown] = useState(false);
  const [demo, setDemo] = useState(false);
  const wasConnected = useRef(connected);
  const wasOpen = useRef(progressOpen);

  const saved = savedFingers(isEnrolled, list);
  const touches = touchesFor(bledevice?.bleDeviceName || regbledevice?.bleDeviceName);

  useEffect(() => {
    log({ message: '---------------------------------------Biometric page loaded---------------------------------------' });
    let live = true;
    void (async () => {
      if (!bluetoothstore.getState().isregbledevice) await CommonTaskHandler.getBleDevice();
      await CommonTaskHandler.getUserFingerprint();
      if (live) setFingersKnown(true);
    })();
    return () => {
      live = false;
      stopDeleteTimer();
    };
  }, []);

  // Connection changes.
  useEffect(() => {
    if (connected && bledevice) {
      bluetoothstore.getState().setDeviceConnectedInSession(true);
    } else if (wasConnected.current) {
      setRemoveFinger(null);
      if (bluetoothstore.getState().enrollingslotname) resetEnrollFinger('deviceDisconnected');
      drawerstore.getState().setIsShowReadFingerprint(false);
      if (bluetoothstore.getState().fingerdeletestarted) resetFingerDelete('deviceDisconnected');
      else stopDeleteTimer();
    }
    wasConnected.current = connected;
  }, [connected, bledevice]);

  // The demonstration, once the finger list is known to be empty.
  useEffect(() => {
    if (connected && bledevice && fingersKnown && !demoShownThisRun && !bluetoothstore.getState().isDemoWatched && saved.length === 0) {
      demoShownThisRun = true;
      setDemo(true);
    }
  }, [connected, bledevice, fingersKnown, saved.length]);

  // The key's touches, as texts.
  useEffect(() => {
    if (animation === null) return;
    const text = progressText(touches, ringProgress(touches, animation).step);
    if (text === null) return;
    const bt = bluetoothstore.getState();
    bt.setEnrollprogresstext(text);
    bt.setEnrollprogresstextcolor(PROGRESS_GREEN);
  }, [animation, touches]);

  useEffect(() => {
    if (wasOpen.current && !progressOpen) enrollDialogClosed();
    wasOpen.current = progressOpen;
  }, [progressOpen]);

  useEffect(() => {
    if (!started) return;
    if (failed) closeEnrollProgress();
    else if (complete && slotname && slotid) void CommonTaskHandler.addUserFingerprint(slotname, slotid);
  }, [started, failed, complete, slotname, slotid]);

  useEffect(() => {
    if (deleteStarted && deleteComplete) void finishDeletion();
  }, [deleteStarted, deleteComplete]);

  const onFingerprintAction = (slot: string, finger: FingerRecord | null) => {
    log({ message: 'Biometric onFingerprintAction called', object: { slot, enrolled: finger?.fingerprintSlot ?? null, currentEnrolledCount: saved.length } });
    if (finger) {
      log({ message: 'Proceeding with deletion' });
      setRemoveFinger(finger);
      return;
    }
    log({ message: 'Proceeding with enrollment' });
    if (saved.length >= MAX_FINGERS) {
      log({ message: 'Enrollment blocked: maximum fingerprints reached', level: 'warning', object: { currentEnrolledCount: saved.length, maxAllowed: MAX_FINGERS } });
      return;
    }
    bluetoothstore.getState().setEnrollingslotname(slot);
    setConfirmSlot(slot);
  };

  const cancelEnroll = () => {
    log({ message: 'Biometric closeEnrollConfirm called' });
    setConfirmSlot(null);
    resetEnrollFinger('closeEnrollConfirm', true);
  };
  const confirmEnroll = () => {
    log({ message: 'Biometric confirmEnrollFinger called' });
    setConfirmSlot(null);
    drawerstore.getState().setIsShowReadFingerprint(true);
  };
  const closeRemove = () => {
    log({ message: 'Biometric closeDeleteConfirmModal called' });
    setRemoveFinger(null);
  };
  const confirmRemove = () => {
    log({ message: 'Biometric confirmDeleteFinger called' });
    const finger = removeFinger;
    setRemoveFinger(null);
    if (finger) void startDeletion(finger);
  };
  const closeDemo = () => {
    bluetoothstore.getState().setIsDemoWatched(true);
    setDemo(false);
  };

  return (
    <div className="flex h-full" data-testid="biometric">
      <Sidebar />
      <main className="flex flex-1 flex-col overflow-hidden">
        <MessageStrip />
        <PageHeader title="Manage Biometric ID" authMaxMinutes={maxauthtime} />
        <div className="flex flex-col gap-5 overflow-y-auto p-8">
          <DeviceCard />
          <AllManageFingerPrints saved={saved} connected={connected} onAction={onFingerprintAction} />
        </div>
      </main>
      {confirmSlot && <EnrollConfirm slot={confirmSlot} onCancel={cancelEnroll} onConfirm={confirmEnroll} />}
      {progressOpen && slotname && <EnrollProgressDialog slot={slotname} touches={touches} />}
      {removeFinger && <RemoveConfirm slot={removeFinger.fingerprintSlot} onCancel={closeRemove} onConfirm={confirmRemove} />}
      {demo && <DemoVideo onClose={closeDemo} />}
    </div>
  );
}
