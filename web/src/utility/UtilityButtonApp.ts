// The floating utility button: the orb, its click zone and drag area, and
// the menu strip that opens the form window on a screen. Plain DOM code: the
// button stays open for the whole session, so its page loads no framework.
import { invoke, raiseBleInit, type UtilityFormScreen } from '../shared/bridge';
import { log } from '../shared/logger';
import { utilityStoreApi } from '../shared/utilityStoreApi';
import { buttonLayout, closedPlacement, INITIAL_LAYOUT, openPlacement, type ButtonLayout, type MenuSide, type Point } from './layout';
import { GREY, menuIcon, orbLogo, setIconColour, WHITE, type MenuIconName } from './menuIcons';
import { listenToUtilityEvents } from './utilityButtonEvents';
import { syncUtilityState } from './utilityButtonSync';
import { currentMonitor, outerPosition, setWindowPosition, setWindowSize, startDragging } from './windowOps';

export const MENU_TOGGLE_DELAY_MS = 500;

export const MENU_ENTRIES: { name: string; label: string; action: UtilityFormScreen; icon: MenuIconName }[] = [
  { name: 'addNewCredential', label: 'Add New', action: 'AddNewCredential', icon: 'plusCircle' },
  { name: 'listCredentials', label: 'List Credentials', action: 'ListCredentials', icon: 'clipboard' },
  { name: 'userDetails', label: 'User Details', action: 'UserDetails', icon: 'idCard' },
  { name: 'biometric', label: 'Biometric', action: 'BioMetric', icon: 'fingerprint' },
];

const SELECTED_BACKGROUND = '#1f62ff';

export async function checkDeviceConnected(): Promise<void> {
  try {
    const answer = await invoke<string>('isbleconnected');
    const info = (typeof answer === 'string' ? JSON.parse(answer) : answer) as Record<string, unknown>;
    log({ message: 'utilitybuttonapp checkDeviceConnected deviceinfoParsed', object: info });
    const s = utilityStoreApi.getState();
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

const px = (v: number) => `${v}px`;

// Draws the button into the container and runs it; the result stops it.
export function UtilityButtonApp(container: HTMLElement): () => void {
  let layout: ButtonLayout = INITIAL_LAYOUT;
  let menuOpen = false;
  let side: MenuSide = 'right';
  let selected: string | null = null;
  let inZone = false;
  let orbPos: Point | null = null;

  const root = document.createElement('div');
  root.className = 'relative h-full w-full select-none overflow-hidden';
  const orb = document.createElement('div');
  orb.dataset.testid = 'orb';
  orb.setAttribute('role', 'button');
  orb.setAttribute('aria-label', 'Vormilex');
  orb.className = 'absolute top-0 flex items-center justify-center rounded-full bg-primary shadow';
  const logo = orbLogo(layout.orbSize);
  orb.append(logo);
  root.append(orb);

  // The strip exists while the menu is open; its entries while a user is in.
  let strip: HTMLDivElement | null = null;
  let stripShowsEntries: boolean | null = null;
  const entries = new Map<string, { button: HTMLButtonElement; icon: SVGSVGElement }>();

  const entryButton = (m: (typeof MENU_ENTRIES)[number]) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.title = m.label;
    button.setAttribute('aria-label', m.label);
    button.dataset.entry = m.name;
    button.className = 'flex shrink-0 items-center justify-center rounded-xl';
    const icon = menuIcon(m.icon, GREY);
    button.append(icon);
    button.addEventListener('click', () => void onEntry(m.action));
    entries.set(m.action, { button, icon });
    return button;
  };

  const loginText = () => {
    const text = document.createElement('span');
    text.className = 'w-full text-center text-xs font-medium text-gray-600';
    text.textContent = 'Open Vormilex to login';
    return text;
  };

  const render = () => {
    const size = layout.orbSize;
    root.style.height = px(size);
    if (menuOpen) {
      if (!strip) {
        strip = document.createElement('div');
        strip.dataset.testid = 'menu-strip';
        strip.className = 'absolute top-0 flex h-full items-center rounded-full border border-gray-200 bg-white shadow-md';
        root.insertBefore(strip, orb);
      }
      strip.dataset.side = side;
      strip.style.left = '0px';
      strip.style.width = px(layout.windowOpenWidth);
      strip.style.paddingLeft = px(side === 'right' ? size + layout.menuPadding : layout.menuPadding);
      strip.style.paddingRight = px(side === 'left' ? size + layout.menuPadding : layout.menuPadding);
      strip.style.gap = px(layout.menuItemGap);
      const showEntries = utilityStoreApi.getState().pass !== '';
      if (showEntries !== stripShowsEntries) {
        entries.clear();
        strip.replaceChildren(...(showEntries ? MENU_ENTRIES.map(entryButton) : [loginText()]));
        stripShowsEntries = showEntries;
      }
      for (const [action, { button, icon }] of entries) {
        const on = selected === action;
        button.style.width = px(layout.menuItemSize);
        button.style.height = px(layout.menuItemSize);
        button.style.background = on ? SELECTED_BACKGROUND : 'transparent';
        setIconColour(icon, on ? WHITE : GREY);
      }
    } else if (strip) {
      strip.remove();
      strip = null;
      stripShowsEntries = null;
      entries.clear();
    }
    orb.style.width = px(size);
    orb.style.height = px(size);
    orb.style.left = px(menuOpen && side === 'left' ? layout.windowOpenWidth - size : 0);
    orb.style.cursor = inZone ? 'pointer' : 'grab';
    logo.setAttribute('width', String(size));
    logo.setAttribute('height', String(size));
  };

  // The current monitor and the layout for it, logged under the step's name.
  const monitorFor = async (step: string) => {
    const m = await currentMonitor();
    if (!m) {
      log({ message: `${step} monitor not found`, level: 'warning' });
      return null;
    }
    const l = buttonLayout(m);
    layout = l;
    render();
    log({ message: `${step} monitorPosition`, object: m.position });
    log({ message: `${step} monitorSize`, object: m.size });
    return { m, l };
  };

  const placeClosed = async () => {
    const found = await monitorFor('setWindowInitialPosition');
    if (!found) return;
    const { m, l } = found;
    const p = closedPlacement(m, l, orbPos);
    await setWindowSize(p.width, p.height);
    await setWindowPosition(p);
    orbPos = { x: p.x, y: p.y };
  };

  const placeOpen = async () => {
    const found = await monitorFor('setWindowMenuPosition');
    if (!found) return;
    const { m, l } = found;
    const at = await outerPosition();
    orbPos = { x: at.x, y: at.y };
    const p = openPlacement(m, l, orbPos);
    side = p.side;
    render();
    await setWindowSize(p.width, p.height);
    await setWindowPosition(p);
  };

  const setOpen = (open: boolean) => {
    menuOpen = open;
    selected = null;
    render();
    const placing = open ? placeOpen() : placeClosed();
    placing.catch((e: unknown) =>
      log({ message: open ? 'UtilityButtonApp setWindowMenuPosition failed' : 'UtilityButtonApp setWindowInitialPosition failed', level: 'error', object: e }),
    );
  };

  const onEntry = async (action: UtilityFormScreen) => {
    const s = utilityStoreApi.getState();
    if (!s.pass) {
      log({ message: 'handleMenuItemClick blocked: not logged in', level: 'warning' });
      return;
    }
    log({ message: `handleMenuItemClick Menu item clicked: ${action}` });
    selected = action;
    render();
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

  const zoneOf = (e: MouseEvent) => {
    const r = orb.getBoundingClientRect();
    const dx = e.clientX - (r.left + r.width / 2);
    const dy = e.clientY - (r.top + r.height / 2);
    return Math.hypot(dx, dy) <= layout.clickZoneRadius;
  };
  const setInZone = (zone: boolean) => {
    if (zone === inZone) return;
    inZone = zone;
    render();
  };

  orb.addEventListener('pointermove', (e) => setInZone(zoneOf(e)));
  orb.addEventListener('pointerleave', () => setInZone(false));
  orb.addEventListener('pointerdown', (e) => {
    const zone = zoneOf(e);
    setInZone(zone);
    if (zone || e.button !== 0) return;
    startDragging().catch((err: unknown) => log({ message: 'UtilityButtonApp startDragging failed', level: 'error', object: err }));
  });
  orb.addEventListener('click', (e) => {
    if (!zoneOf(e)) return;
    log({ message: 'handleMainButtonClick Main button clicked' });
    log({ message: 'requestUrlFetchToBrowserExtension called' });
    invoke('request_url_fetch_manual').catch((err: unknown) =>
      log({ message: 'UtilityButtonApp requestUrlFetchToBrowserExtension invoke failed', level: 'error', object: err }),
    );
    const wasOpen = menuOpen;
    setTimeout(() => setOpen(!wasOpen), MENU_TOGGLE_DELAY_MS);
  });
  orb.addEventListener('dragstart', (e) => e.preventDefault());

  render();
  container.replaceChildren(root);

  const stopEvents = listenToUtilityEvents();
  const stopSync = syncUtilityState();
  // The strip follows the sign-in; a closed form window clears the selection.
  let seen = utilityStoreApi.getState();
  const unsubscribe = utilityStoreApi.subscribe((s) => {
    const before = seen;
    seen = s;
    if (s.utilityformtoopen !== before.utilityformtoopen && s.utilityformtoopen === null) selected = null;
    if (s.pass !== before.pass || s.utilityformtoopen !== before.utilityformtoopen) render();
  });

  log({ message: '---------------------------------------UtilityButtonApp page loaded---------------------------------------' });
  placeClosed().catch((e: unknown) => log({ message: 'UtilityButtonApp setWindowInitialPosition failed', level: 'error', object: e }));
  checkDeviceConnected().catch((e: unknown) => log({ message: 'UtilityButtonApp checkDeviceConnected failed', level: 'error', object: e }));

  return () => {
    unsubscribe();
    stopSync();
    stopEvents();
  };
}
