// The program update offer, through the shell's updater commands. Only a
// released build (its version text holds "-release.") asks: a development
// build never reaches the update host.
import { invoke } from '../../shared/bridge';
import { log } from '../../shared/logger';
import { appVersion } from '../../shared/shell';

export interface UpdateOffer {
  version: string;
  currentVersion?: string;
  body?: string;
  date?: string;
}

export const isReleaseVersion = (version: unknown) => typeof version === 'string' && version.includes('-release.');

// The offered update, or null when there is none or the check failed
// (logged "Update check failed").
export async function checkForUpdate(): Promise<UpdateOffer | null> {
  try {
    const version = await appVersion();
    if (!isReleaseVersion(version)) return null;
    const offer = await invoke<UpdateOffer | null>('plugin:updater|check');
    if (!offer || typeof offer.version !== 'string') return null;
    log({ message: 'App update available', object: { version: offer.version } });
    return offer;
  } catch (e) {
    log({ message: 'Update check failed', level: 'error', object: e });
    return null;
  }
}

// Downloads, verifies and installs the offered update; false when it failed
// (logged "Update install failed").
export async function installUpdate(): Promise<boolean> {
  try {
    await invoke('plugin:updater|download_and_install');
    return true;
  } catch (e) {
    log({ message: 'Update install failed', level: 'error', object: e });
    return false;
  }
}
