import { useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { Dialog } from '../../shared/Dialog';
import { userstore } from '../../shared/stores';
import { APP_VERSION } from '../../shared/version';
import logo from '../assets/vormilex_logo_white.svg';
import { LINKS } from '../links';
import { logoutRoutine } from '../logout';

export const MENU = [
  { id: 0, route: '/dashboard', label: 'Dashboard' },
  { id: 1, route: '/biometric', label: 'Manage Biometric ID' },
  { id: 2, route: '/settings', label: 'Manage Settings' },
];

export function Sidebar() {
  const location = useLocation();
  const navigate = useNavigate();
  const phone = userstore((s) => s.phone);
  const [selected, setSelected] = useState(() => MENU.find((m) => m.route === location.pathname)?.id ?? -1);
  const [confirm, setConfirm] = useState(false);

  return (
    <aside className="flex h-full w-60 shrink-0 flex-col bg-night px-4 py-5 text-white" data-testid="sidebar">
      <img src={logo} alt="Vormilex" className="mb-1 h-8 w-auto self-start" />
      <div className="mb-6 text-xs text-gray-400">v : {APP_VERSION}</div>
      <nav className="flex flex-col gap-1">
        {MENU.map((m) => (
          <button
            key={m.id}
            type="button"
            className={`rounded-md px-3 py-2 text-left text-sm hover:bg-primary ${selected === m.id ? 'bg-primary' : ''}`}
            aria-current={selected === m.id ? 'page' : undefined}
            onClick={() => {
              setSelected(m.id);
              navigate(m.route);
            }}
          >
            {m.label}
          </button>
        ))}
      </nav>
      <div className="mt-6 flex flex-col gap-1 text-sm">
        <a href={LINKS.setupGuide} target="_blank" rel="noreferrer noopener" className="px-3 py-1 hover:underline">Setup Guide</a>
        <a href={LINKS.support} target="_blank" rel="noreferrer noopener" className="px-3 py-1 hover:underline">Support</a>
        <a href={LINKS.privacyPolicy} target="_blank" rel="noreferrer noopener" className="px-3 py-1 hover:underline">Privacy Policy</a>
      </div>
      <div className="mt-auto">
        <div className="mb-2 text-sm" data-testid="signed-in-number">{phone ? `+${phone}` : ''}</div>
        <button type="button" className="w-full rounded-md border border-white/30 px-3 py-2 text-sm hover:bg-white/10" onClick={() => setConfirm(true)}>
          Logout
        </button>
      </div>
      {confirm && (
        <Dialog title="Logout" onClose={() => setConfirm(false)}>
          <p className="mb-6 text-sm">Are you sure you want to logout?</p>
          <div className="flex justify-end gap-3">
            <button type="button" className="rounded-md border px-4 py-2 text-sm" onClick={() => setConfirm(false)}>Cancel</button>
            <button
              type="button"
              className="rounded-md bg-primary px-4 py-2 text-sm text-white"
              onClick={() => {
                setConfirm(false);
                void logoutRoutine();
              }}
            >
              Logout
            </button>
          </div>
        </Dialog>
      )}
    </aside>
  );
}
