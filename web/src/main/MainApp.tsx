import { useEffect } from 'react';
import { Route, Routes, useNavigate } from 'react-router-dom';
import { Snackbar } from '../shared/Snackbar';
import { appstore } from '../shared/stores';
import { ManageBiometric } from './biometric/ManageBiometric';
import { useBluetoothEvents, useDatabaseEvents, useGeneralEvents } from './hooks/mainEvents';
import { LoginPage } from './login/LoginPage';
import { MasterKeyVerify, MasterKeyVerifyV2 } from './login/MasterKeyVerify';
import { setNavigator } from './logout';
import { Settings } from './settings/Settings';
import { runStartup } from './startup';
import { UpdateBanner } from './update/UpdateBanner';
import { Dashboard } from './vault/Dashboard';

export function MainApp() {
  const navigate = useNavigate();
  const initDone = appstore((s) => s.initDone);

  useEffect(() => {
    setNavigator(navigate);
  }, [navigate]);

  useEffect(() => {
    setNavigator(navigate);
    void runStartup();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useBluetoothEvents();
  useDatabaseEvents();
  useGeneralEvents();

  return (
    <div className="relative h-full w-full">
      <Routes>
        <Route path="/" element={<LoginPage />} />
        <Route path="/login" element={<LoginPage />} />
        <Route path="/dashboard" element={<Dashboard />} />
        <Route path="/biometric" element={<ManageBiometric />} />
        <Route path="/settings" element={<Settings />} />
        <Route path="/masterkeyverify" element={<MasterKeyVerify />} />
        <Route path="/masterkeyverify-v2" element={<MasterKeyVerifyV2 />} />
      </Routes>
      <UpdateBanner />
      <Snackbar />
      {!initDone && <div data-testid="white-cover" className="fixed inset-0 top-[30px] z-[8000] bg-white" />}
    </div>
  );
}
