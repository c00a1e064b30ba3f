import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { invoke, listen, parsePayload, type Unlisten } from '../../shared/bridge';
import { log } from '../../shared/logger';
import { MessageStrip } from '../../shared/MessageStrip';
import { knownFields, openFields, type AddressFields, type CardFields, type CredentialFields, type InMemoryRecord, type PersonalFields } from '../../shared/sealing';
import { appstore, bluetoothstore, userstore } from '../../shared/stores';
import { CredentialDialog } from '../forms/CredentialDialog';
import { AddressNewForm } from '../forms/AddressNewForm';
import { CreditCardNewForm } from '../forms/CreditCardNewForm';
import { EditPersonalInfoForm } from '../forms/EditPersonalInfoForm';
import { ViewCredential } from '../forms/ViewCredential';
import { PageHeader } from '../layout/PageHeader';
import { Sidebar } from '../layout/Sidebar';
import { logoutRoutine } from '../logout';
import { AddressCard, addressLines, CARD_HEIGHTS, PasswordCard, PaymentCard, profileLabel } from './Cards';
import { VirtualGrid } from './VirtualGrid';
import { DeleteConfirm } from './DeleteConfirm';
import { emptyLists, loadVault, makeSerialLoader, type VaultLists } from './loadRecords';
import { useGate } from './useGate';
import { useMaxAuthTime } from './useMaxAuthTime';
import { RefreshIcon } from '../../shared/icons';

export const CATEGORIES = ['Passwords', 'Payment Cards', 'Addresses', 'Personal Info'] as const;
type Category = (typeof CATEGORIES)[number];

export type FormType =
  | 'credentials' | 'editcred' | 'viewcred' | 'address' | 'editaddress' | 'creditcards' | 'editcreditcard' | 'personalinfo' | 'deletecred';

export function filterByName<T extends { name: string }>(list: T[], search: string): T[] {
  const s = search.trim();
  if (s.length <= 2) return list;
  const needle = s.toLowerCase();
  return list.filter((r) => (r.name ?? '').toLowerCase().includes(needle));
}

const SEARCH: Record<Exclude<Category, 'Personal Info'>, { placeholder: string; add: string; form: FormType }> = {
  Passwords: { placeholder: 'Search passwords...', add: 'Add Password', form: 'credentials' },
  Addresses: { placeholder: 'Search addresses...', add: 'Add New Address', form: 'address' },
  'Payment Cards': { placeholder: 'Search cards...', add: 'Add Payment Card', form: 'creditcards' },
};

const recordKey = (r: InMemoryRecord) => r.uid;
const fixedHeight = (h: number) => () => h;
const CARD_HEIGHT = { Passwords: fixedHeight(CARD_HEIGHTS.password), 'Payment Cards': fixedHeight(CARD_HEIGHTS.payment) } as const;
// An address card grows by a line per address line it shows.
const addressHeight = (opened: (r: InMemoryRecord) => unknown) => (r: InMemoryRecord) =>
  CARD_HEIGHTS.address + CARD_HEIGHTS.line * addressLines(opened(r) as AddressFields | null).length;

// The registered fingerprint key, as the back end knows it.
function getBleDevice() {
  const mobileno = userstore.getState().phone;
  if (!mobileno) return;
  invoke<{ device?: boolean; bledeviceid?: string; bledevicename?: string }>('getbledevice', { mobileno })
    .then((r) => {
      const bt = bluetoothstore.getState();
      if (r?.device) {
        bt.setRegbledevice({ bleDeviceId: String(r.bledeviceid ?? ''), bleDeviceName: String(r.bledevicename ?? '') });
        bt.setIsregbledevice(true);
      } else {
        bt.setRegbledevice(null);
        bt.setIsregbledevice(false);
      }
    })
    .catch((e) => log({ message: 'Dashboard getBleDevice error', level: 'error', object: e }));
}

export function Dashboard() {
  const [lists, setLists] = useState<VaultLists>(emptyLists);
  const [category, setCategory] = useState<Category>('Passwords');
  const [search, setSearch] = useState('');
  const [dialog, setDialog] = useState<{ type: FormType; record: InMemoryRecord | null } | null>(null);
  const [refreshing, setRefreshing] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const pass = userstore((s) => s.pass);
  const regbledevice = bluetoothstore((s) => s.regbledevice);
  const credRefresh = appstore((s) => s.credRefreshCalledFromUtility);
  const maxauthtime = useMaxAuthTime('Dashboard');
  const gate = useGate(maxauthtime);
  const mounted = useRef(true);

  const loader = useMemo(
    () =>
      makeSerialLoader(async () => {
        setRefreshing(true);
        try {
          const u = userstore.getState();
          await loadVault({
            phone: u.phone,
            pass: u.pass,
            onLogout: logoutRoutine,
            onLists: (l) => {
              if (!mounted.current) return;
              setLists(l);
              // Dates of records made since the last tick read from now, not the future.
              setNow(Date.now());
              userstore.getState().setAllUsableMainData(
                [...l.passwords, ...l.addresses, ...l.cards, ...(l.personal ? [l.personal] : [])].map((r) => ({ uid: r.uid, data: JSON.stringify(r) })),
              );
            },
          });
        } catch (e) {
          log({ message: 'Failed to load credentials', level: 'error', object: e });
        } finally {
          if (mounted.current) setRefreshing(false);
        }
      }),
    [],
  );
  const reload = useCallback(() => void loader(), [loader]);

  useEffect(() => {
    mounted.current = true;
    log({ message: '---------------------------------------Dashboard page loaded---------------------------------------' });
    appstore.getState().setCredRefreshCalledFromUtility(false);
    reload();
    getBleDevice();
    return () => {
      mounted.current = false;
    };
  }, [reload]);

  useEffect(() => {
    if (!credRefresh) return;
    appstore.getState().setCredRefreshCalledFromUtility(false);
    reload();
  }, [credRefresh, reload]);

  // Connection check whenever a registered key becomes known.
  useEffect(() => {
    if (!regbledevice) return;
    invoke('isbleconnected')
      .then((text) => {
        const c = typeof text === 'string' ? JSON.parse(text) : text;
        const bt = bluetoothstore.getState();
        if (c?.is_connected) {
          const name = String(c.device_name ?? '');
          bt.setBledevice({ bleDeviceId: name, bleDeviceName: name });
          bt.setIsbluetoothconnected(true);
          window.dispatchEvent(new CustomEvent('bleinit', { detail: { isconnected: true } }));
        } else {
          bt.setBledevice(null);
          bt.setIsbluetoothconnected(false);
        }
      })
      .catch(() => console.log('dashboard checkDeviceConnected device not connected'));
  }, [regbledevice]);

  // The utility window asks for the personal information.
  useEffect(() => {
    const personal = lists.personal;
    let unlisten: Unlisten | null = null;
    let gone = false;
    listen('utilitybuttonevent', (e) => {
      try {
        const p = parsePayload(e.payload);
        if (p.type === 'requestpersonalinfo' && personal) {
          invoke('sendpersonalinfotoutility', { personalinfojson: JSON.stringify(personal) }).catch((err) =>
            log({ message: 'dashboard requestpersonalinfo sendpersonalinfotoutility error', level: 'error', object: err }),
          );
        }
      } catch (err) {
        log({ message: 'dashboard requestpersonalinfo parse error', level: 'error', object: String(err) });
      }
    })
      .then((u) => (gone ? u() : (unlisten = u)))
      .catch((err) => log({ message: 'dashboard requestpersonalinfo listen setup error', level: 'error', object: err }));
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [lists.personal]);

  // Relative dates move on; opened fields stay as they were opened.
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(t);
  }, []);

  // Fields are opened when a card first needs them, once per record and
  // pass: the clock ticks draw again without opening anything. Fields this
  // page sealed are known at once; others are opened and drawn when ready.
  const [openedCount, setOpenedCount] = useState(0);
  const openedCache = useRef<{ pass: string | null; map: WeakMap<InMemoryRecord, unknown> }>({ pass: null, map: new WeakMap() });
  const opened = useMemo(() => {
    if (openedCache.current.pass !== pass) openedCache.current = { pass, map: new WeakMap() };
    const cache = openedCache.current.map;
    return (r: InMemoryRecord): unknown => {
      if (!pass) return null;
      if (!cache.has(r)) {
        const known = knownFields(r, pass);
        cache.set(r, known ?? null);
        if (known === undefined) {
          void openFields(r, pass).then((f) => {
            if (f === null || openedCache.current.map !== cache) return;
            cache.set(r, f);
            if (mounted.current) setOpenedCount((n) => n + 1);
          });
        }
      }
      return cache.get(r) ?? null;
    };
    // A record opened meanwhile draws its card again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pass, openedCount]);
  const heightOfAddress = useMemo(() => addressHeight(opened), [opened]);
  // A state, not a ref: the list below is mounted before its scroll area.
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);

  const open = (type: FormType, record: InMemoryRecord | null) => setDialog({ type, record });
  const close = () => setDialog(null);
  const saved = () => {
    setDialog(null);
    reload();
  };

  const renderList = () => {
    if (category === 'Personal Info') {
      const f = lists.personal ? (opened(lists.personal) as PersonalFields | null) : null;
      const rows: [string, string][] = [
        ['Name', f?.name ?? ''],
        ['Email', f?.email ?? ''],
        ['Phone', f?.phone ?? ''],
        ...Object.entries(f?.additionalFields ?? {}).map(([k, v]) => [profileLabel(k), String(v)] as [string, string]),
      ];
      const half = Math.ceil(rows.length / 2);
      const cols = [rows.slice(0, half), rows.slice(half)];
      return (
        <div className="rounded-xl border border-line p-6" data-testid="personal-panel">
          <div className="mb-4 flex justify-end">
            <button type="button" className="rounded-md bg-primary px-4 py-2 text-sm text-white" onClick={() => open('personalinfo', lists.personal)}>
              Edit Profile
            </button>
          </div>
          <div className="grid grid-cols-2 gap-6">
            {cols.map((col, i) => (
              <dl key={i} className="space-y-3">
                {col.map(([label, value]) => (
                  <div key={label}>
                    <dt className="text-xs uppercase text-body">{label}</dt>
                    <dd className="text-sm text-night">{value || '—'}</dd>
                  </div>
                ))}
              </dl>
            ))}
          </div>
        </div>
      );
    }
    const cfg = SEARCH[category];
    const list = category === 'Passwords' ? lists.passwords : category === 'Addresses' ? lists.addresses : lists.cards;
    const shown = filterByName(list, search);
    const card = (r: InMemoryRecord) => {
      const fields = opened(r);
      if (category === 'Passwords') {
        const f = fields as CredentialFields | null;
        return (
          <PasswordCard record={r} fields={f} now={now} locked={Boolean(f?.onlyble) && !gate.unlocked}
            onUnlock={() => void gate.initBleAuth()} onView={() => open('viewcred', r)} onEdit={() => open('editcred', r)} onDelete={() => open('deletecred', r)} />
        );
      }
      if (category === 'Addresses') {
        return (
          <AddressCard record={r} fields={fields as AddressFields | null} now={now} locked={r.onlyble && !gate.unlocked}
            onUnlock={() => void gate.initBleAuth()} onEdit={() => open('editaddress', r)} onDelete={() => open('deletecred', r)} />
        );
      }
      return (
        <PaymentCard record={r} fields={fields as CardFields | null} now={now} locked={r.onlyble && !gate.unlocked}
          onUnlock={() => void gate.initBleAuth()} onEdit={() => open('editcreditcard', r)} onDelete={() => open('deletecred', r)} />
      );
    };
    return (
      <div>
        <div className="mb-4 flex gap-3">
          <input
            type="search"
            placeholder={cfg.placeholder}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            className="flex-1 rounded-lg border border-gray-300 px-3 py-2 text-sm text-night focus:border-primary focus:outline-none"
          />
          <button type="button" className="rounded-lg bg-primary px-4 py-2 text-sm font-medium text-white" onClick={() => open(cfg.form, null)}>
            {cfg.add}
          </button>
        </div>
        <VirtualGrid key={category} items={shown} heightOf={category === 'Addresses' ? heightOfAddress : CARD_HEIGHT[category]} keyOf={recordKey} render={card} scroller={scroller} />
      </div>
    );
  };

  const d = dialog;
  return (
    <div className="flex h-full">
      <Sidebar />
      <main className="flex flex-1 flex-col overflow-hidden">
        <MessageStrip />
        <PageHeader title="Dashboard" authMaxMinutes={maxauthtime} />
        <div ref={setScroller} className="flex-1 overflow-y-auto p-8" data-testid="dashboard" data-gate={gate.unlocked ? 'unlocked' : 'locked'}>
          <div className="mb-6 flex items-center gap-2">
            {CATEGORIES.map((c) => (
              <button
                key={c}
                type="button"
                className={`rounded-full px-4 py-1.5 text-sm ${category === c ? 'bg-primary text-white' : 'bg-gray-100 text-night'}`}
                onClick={() => {
                  setCategory(c);
                  setSearch('');
                }}
              >
                {c}
              </button>
            ))}
            <button type="button" title="Refresh credentials" disabled={refreshing} className="ml-auto rounded-md border px-3 py-1.5 text-sm disabled:opacity-50" onClick={reload}>
              <RefreshIcon />
            </button>
          </div>
          {renderList()}
        </div>
      </main>
      {d && (d.type === 'credentials' || d.type === 'editcred') && <CredentialDialog record={d.type === 'editcred' ? d.record : null} onClose={close} onSaved={saved} />}
      {d && d.type === 'viewcred' && d.record && <ViewCredential record={d.record} onClose={close} />}
      {d && (d.type === 'address' || d.type === 'editaddress') && <AddressNewForm record={d.type === 'editaddress' ? d.record : null} onClose={close} onSaved={saved} />}
      {d && (d.type === 'creditcards' || d.type === 'editcreditcard') && <CreditCardNewForm record={d.type === 'editcreditcard' ? d.record : null} onClose={close} onSaved={saved} />}
      {d && d.type === 'personalinfo' && <EditPersonalInfoForm record={d.record} onClose={close} onSaved={saved} />}
      {d && d.type === 'deletecred' && d.record && <DeleteConfirm record={d.record} onClose={close} onDeleted={saved} />}
    </div>
  );
}
