// The utility form window: sizes and centres itself, asks which screen to
// show, and shows it under the title bar and the message strip.
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../shared/bridge';
import { CloseIcon } from '../shared/icons';
import { log } from '../shared/logger';
import { MessageStrip } from '../shared/MessageStrip';
import { Snackbar } from '../shared/Snackbar';
import { AddNewCredential } from './AddNewCredential';
import { BioMetric } from './BioMetric';
import { centredOn, formWindowSize } from './layout';
import { ListCredentials } from './ListCredentials';
import { OrbLogo } from './OrbLogo';
import { useUtilityButtonEvents } from './useUtilityButtonEvents';
import { useUtilityButtonSync } from './useUtilityButtonSync';
import { UserDetails } from './UserDetails';
import { currentMonitor, outerSize, setWindowPosition, setWindowSize, showWindow, startDragging } from './windowOps';

export async function positionAndShow(): Promise<void> {
  try {
    const m = await currentMonitor();
    if (!m) {
      log({ message: 'UtilityButtonFormsApp positionAndShow monitor not found', level: 'warning' });
    } else {
      const { physical } = formWindowSize(m);
      await setWindowSize(physical.width, physical.height);
      const outer = await outerSize();
      await setWindowPosition(centredOn(m, outer));
    }
  } catch (e) {
    log({ message: 'UtilityButtonFormsApp positionAndShow failed', level: 'error', object: e });
  }
  // The window is made hidden; it shows whatever happened above.
  await showWindow().catch((e: unknown) => log({ message: 'UtilityButtonFormsApp positionAndShow failed', level: 'error', object: e }));
}

export function UtilityButtonFormsApp() {
  useUtilityButtonEvents();
  useUtilityButtonSync();
  const [screen, setScreen] = useState('default');
  const [biometricForList, setBiometricForList] = useState(false);
  const screenRef = useRef(screen);
  screenRef.current = screen;

  useEffect(() => {
    log({ message: '---------------------------------------UtilityButtonFormsApp page loaded---------------------------------------' });
    invoke<string | null>('getutilitybuttonwindowtoopen')
      .then((answer) => {
        log({ message: 'UtilityButtonFormsApp getutilitybuttonwindowtoopen answered', object: answer });
        if (typeof answer === 'string' && answer !== '') setScreen(answer);
        else log({ message: 'UtilityButtonFormsApp no screen to open', level: 'warning' });
      })
      .catch((e: unknown) => log({ message: 'UtilityButtonFormsApp getutilitybuttonwindowtoopen failed', level: 'error', object: e }));
    void positionAndShow();
    return () => log({ message: 'UtilityButtonFormsApp page unloaded', object: { screen: screenRef.current } });
  }, []);

  const render = () => {
    log({ message: 'UtilityButtonFormsApp renderComponent called', object: { screen } });
    switch (screen) {
      case 'AddNewCredential':
        return <AddNewCredential />;
      case 'ListCredentials':
        return (
          <ListCredentials
            onAuthenticate={() => {
              setBiometricForList(true);
              setScreen('BioMetric');
            }}
          />
        );
      case 'BioMetric':
        return (
          <BioMetric
            onSuccess={
              biometricForList
                ? () => {
                    setBiometricForList(false);
                    setScreen('ListCredentials');
                  }
                : undefined
            }
          />
        );
      case 'UserDetails':
        return <UserDetails />;
      default:
        return <h2 className="p-6 text-center text-base font-semibold text-gray-700">Loading</h2>;
    }
  };

  return (
    <div className="flex h-full w-full flex-col overflow-hidden bg-white text-gray-700">
      <div
        className="flex h-9 shrink-0 items-center justify-between bg-slate-800 pl-2"
        data-drag-region
        onMouseDown={(e) => {
          if (e.button !== 0 || (e.target as HTMLElement).closest('button')) return;
          startDragging().catch((err: unknown) => log({ message: 'UtilityButtonFormsApp titlebar drag failed', level: 'error', object: err }));
        }}
      >
        <span className="flex h-4 w-4 items-center justify-center rounded-full bg-primary" title="Vormilex Logo">
          <OrbLogo size={16} />
        </span>
        <button
          type="button"
          aria-label="close"
          title="close"
          className="flex h-8 w-8 items-center justify-center text-white hover:bg-red-600"
          onClick={() => invoke('closeutilitybuttonwindow').catch((e: unknown) => log({ message: 'UtilityButtonFormsApp titlebar close failed', level: 'error', object: e }))}
        >
          <CloseIcon />
        </button>
      </div>
      <MessageStrip />
      <div className="flex flex-1 justify-center overflow-y-auto">{render()}</div>
      <Snackbar />
    </div>
  );
}
