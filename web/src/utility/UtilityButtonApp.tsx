// The floating utility button: the orb, its click zone and drag area, and
// the menu strip that opens the form window on a screen.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { invoke, raiseBleInit, type UtilityFormScreen } from '../shared/bridge';
import { log } from '../shared/logger';
import { utilitystore } from '../shared/utilitystore';
import { buttonLayout, closedPlacement, INITIAL_LAYOUT, openPlacement, type ButtonLayout, type MenuSide, type Point } from './layout';
import { ClipboardIcon, FingerprintMenuIcon, GREY, IdCardIcon, OrbLogo, PlusCircleIcon, WHITE } from './menuIcons';
import { useUtilityButtonEvents } from './useUtilityButtonEvents';
import { useUtilityButtonSync } from './useUtilityButtonSync';
import { currentMonitor, outerPosition, setWindowPosition, setWindowSize, startDragging } from './windowOps';

export const MENU_TOGGLE_DELAY_MS = 500;

export const MENU_ENTRIES: { name: string; label: string; action: UtilityFormScreen; icon: (c: string) => ReactNode }[] = [
  { name: 'addNewCredential', label: 'Add New', action: 'AddNewCredential', icon: (c) => <PlusCircleIcon colour={c} /> },
  { name: 'listCredentials', label: 'List Credentials', action: 'ListCredentials', icon: (c) => <ClipboardIcon colour={c} /> },
  { name: 'userDetails', label: 'User Details', action: 'UserDetails', icon: (c) => <IdCardIcon colour={c} /> },
  { name: 'biometric', label: 'Biometric', action: 'BioMetric', icon: (c) => <FingerprintMenuIcon colour={c} /> },
];

export async function checkDeviceConnected(): Promise<void> {
  try {
    const answer = await invoke<string>('isbleconnected');
    const info = (typeof answer === 'string' ? JSON.parse(answer) : answer) as Record<string, unknown>;
    log({ message: 'utilitybuttonapp checkDeviceConnected deviceinfoParsed', object: info });
    const s = utilitystore.getState();
    if (info.is_connected === true) {
      const name = String(info.device_name ?? '');
      s.setBledevice({ bleDeviceId: name, bleDeviceName: name });
      s.setIsbluetoothconnected(true);
      if (info.blefirstmsg === true) s.setBlefirstmsg(true);
      raiseBleInit({ isconnected: true });
    } else {
      s.setBledevice(null);
      s.setIsbluetoothconnected(false);
      s.setBlefirstmsg(false);
    }
  } catch {
    console.log('utilitybuttonformstore checkDeviceConnected device not connected');
  }
}

export function UtilityButtonApp() {
  useUtilityButtonEvents();
  useUtilityButtonSync();
  const pass = utilitystore((s) => s.pass);
  const formToOpen = utilitystore((s) => s.utilityformtoopen);
  const [layout, setLayout] = useState<ButtonLayout>(INITIAL_LAYOUT);
  const [menuOpen, setMenuOpen] = useState(false);
  const [side, setSide] = useState<MenuSide>('right');
  const [selected, setSelected] = useState<string | null>(null);
  const [inZone, setInZone] = useState(false);
  const orbPos = useRef<Point | null>(null);
  const menuOpenRef = useRef(false);

  // The current monitor and the layout for it, logged under the step's name.
  const monitorFor = useCallback(async (step: string) => {
    const m = await currentMonitor();
    if (!m) {
      log({ message: `${step} monitor not found`, level: 'warning' });
      return null;
    }
    const l = buttonLayout(m);
    setLayout(l);
    log({ message: `${step} monitorPosition`, object: m.position });
    log({ message: `${step} monitorSize`, object: m.size });
    return { m, l };
  }, []);

  const placeClosed = useCallback(async () => {
    const found = await monitorFor('setWindowInitialPosition');
    if (!found) return;
    const { m, l } = found;
    const p = closedPlacement(m, l, orbPos.current);
    await setWindowSize(p.width, p.height);
    await setWindowPosition(p);
    orbPos.current = { x: p.x, y: p.y };
  }, [monitorFor]);

  const placeOpen = useCallback(async () => {
    const found = await monitorFor('setWindowMenuPosition');
    if (!found) return;
    const { m, l } = found;
    const at = await outerPosition();
    orbPos.current = { x: at.x, y: at.y };
    const p = openPlacement(m, l, orbPos.current);
    setSide(p.side);
    await setWindowSize(p.width, p.height);
    await setWindowPosition(p);
  }, [monitorFor]);

  const setOpen = useCallback(
    (open: boolean) => {
      menuOpenRef.current = open;
      setMenuOpen(open);
      setSelected(null);
      const placing = open ? placeOpen() : placeClosed();
      placing.catch((e: unknown) =>
        log({ message: open ? 'UtilityButtonApp setWindowMenuPosition failed' : 'UtilityButtonApp setWindowInitialPosition failed', level: 'error', object: e }),
      );
    },
    [placeOpen, placeClosed],
  );

  useEffect(() => {
    log({ message: '---------------------------------------UtilityButtonApp page loaded---------------------------------------' });
    placeClosed().catch((e: unknown) => log({ message: 'UtilityButtonApp setWindowInitialPosition failed', level: 'error', object: e }));
    checkDeviceConnected().catch((e: unknown) => log({ message: 'UtilityButtonApp checkDeviceConnected failed', level: 'error', object: e }));
  }, [placeClosed]);

  useEffect(() => {
    if (formToOpen === null) setSelected(null);
  }, [formToOpen]);

  const zoneOf = (e: ReactPointerEvent<HTMLElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    const dx = e.clientX - (r.left + r.width / 2);
    const dy = e.clientY - (r.top + r.height / 2);
    return Math.hypot(dx, dy) <= layout.clickZoneRadius;
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLElement>) => {
    const zone = zoneOf(e);
    setInZone(zone);
    if (zone || e.button !== 0) return;
    startDragging().catch((err: unknown) => log({ message: 'UtilityButtonApp startDragging failed', level: 'error', object: err }));
  };

  const onOrbClick = (e: ReactPointerEvent<HTMLElement> | React.MouseEvent<HTMLElement>) => {
    if (!zoneOf(e as ReactPointerEvent<HTMLElement>)) return;
    log({ message: 'handleMainButtonClick Main button clicked' });
    log({ message: 'requestUrlFetchToBrowserExtension called' });
    invoke('request_url_fetch_manual').catch((err: unknown) =>
      log({ message: 'UtilityButtonApp requestUrlFetchToBrowserExtension invoke failed', level: 'error', object: err }),
    );
    const wasOpen = menuOpenRef.current;
    setTimeout(() => setOpen(!wasOpen), MENU_TOGGLE_DELAY_MS);
  };

  const onEntry = async (action: UtilityFormScreen) => {
    const s = utilitystore.getState();
    if (!s.pass) {
      log({ message: 'handleMenuItemClick blocked: not logged in', level: 'warning' });
      return;
    }
    log({ message: `handleMenuItemClick Menu item clicked: ${action}` });
    setSelected(action);
    if (action === s.utilityformtoopen) {
      log({ message: 'handleMenuItemClick Menu item already open' });
      return;
    }
    try {
      s.setUtilityformtoopen(action);
      const answer = await invoke('openutilitybuttonformwindow', { windowtoopen: action });
      log({ message: 'handleMenuItemClick openutilitybuttonformwindow answered', object: answer });
      setOpen(false);
    } catch (e) {
      log({ message: 'handleMenuItemClick Error opening window:', level: 'error', object: e });
    }
  };

  const orb = layout.orbSize;
  return (
    <div className="relative h-full w-full select-none overflow-hidden" style={{ height: orb }}>
      {menuOpen && (
        <div
          data-testid="menu-strip"
          data-side={side}
          className="absolute top-0 flex h-full items-center rounded-full border border-gray-200 bg-white shadow-md"
          style={{
            left: 0,
            width: layout.windowOpenWidth,
            paddingLeft: side === 'right' ? orb + layout.menuPadding : layout.menuPadding,
            paddingRight: side === 'left' ? orb + layout.menuPadding : layout.menuPadding,
            gap: layout.menuItemGap,
          }}
        >
          {pass ? (
            MENU_ENTRIES.map((m) => {
              const on = selected === m.action;
              return (
                <button
                  key={m.name}
                  type="button"
                  title={m.label}
                  aria-label={m.label}
                  data-entry={m.name}
                  onClick={() => void onEntry(m.action)}
                  className="flex shrink-0 items-center justify-center rounded-xl"
                  style={{ width: layout.menuItemSize, height: layout.menuItemSize, background: on ? '#1f62ff' : 'transparent' }}
                >
                  {m.icon(on ? WHITE : GREY)}
                </button>
              );
            })
          ) : (
            <span className="w-full text-center text-xs font-medium text-gray-600">Open Vormilex to login</span>
          )}
        </div>
      )}
      <div
        data-testid="orb"
        role="button"
        aria-label="Vormilex"
        onPointerMove={(e) => setInZone(zoneOf(e))}
        onPointerLeave={() => setInZone(false)}
        onPointerDown={onPointerDown}
        onClick={onOrbClick}
        onDragStart={(e) => e.preventDefault()}
        className="absolute top-0 flex items-center justify-center rounded-full bg-primary shadow"
        style={{
          width: orb,
          height: orb,
          left: menuOpen && side === 'left' ? layout.windowOpenWidth - orb : 0,
          cursor: inZone ? 'pointer' : 'grab',
        }}
      >
        <OrbLogo size={orb} />
      </div>
    </div>
  );
}
