// The pages and the native command contract: every program command is
// called by some page or has a stated reason why none does, and the test
// bridge serves only what the native side serves.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { invoke, type PageCommand } from '../../src/shared/bridge';
import { commandWindows } from '../../src/shared/commands.generated';
import { installFakeBridge } from './fake_bridge';

const PAGE_SOURCES = join(__dirname, '../../src');
const GENERATED = 'commands.generated.ts';

// Commands offered to the pages that no page of this build calls, and why.
const UNCALLED: Partial<Record<PageCommand, string>> = {
  getsystemmemory: 'a diagnostic query; no screen shows the memory figures',
  toggleautostart: 'autostart follows the settings record (updatesettings), not a switch of its own',
  senddesktopnotificationfrontrequest: 'the desktop notices of this build are raised natively (start-up, the key)',
  performnetworkoperation: 'the pages reach the back end only through the named login and credential commands',
  phonenextclick: 'the phone login goes through initphoneauth and checkphoneauth',
  otpverify: 'the phone login is approved on the phone; no screen asks for a one-time code',
  updateauthdone: 'the fingerprint check records its own outcome natively',
  getauthdone: 'the utility windows get the authentication record in the utility state',
  addsharetempcredentials: 'no screen shares a credential in this build',
  addsharesavecredentials: 'no screen shares a credential in this build',
  getsharedetailscredentials: 'no screen shares a credential in this build',
  getsharedetailscredentialsuser: 'no screen shares a credential in this build',
  deletesharecredentials: 'no screen shares a credential in this build',
  getdirectory: 'no screen shows the contact directory in this build',
  savedirectory: 'no screen shows the contact directory in this build',
  readdirectory: 'no screen shows the contact directory in this build',
  initiateautofill: 'the utility list fills through trigger_chrome_autofill; kept as part of the command set',
  get_utility_update_info: 'the main window checks for updates through the updater',
  launch_credential_webview: 'the credential view is opened natively when the extension reports an address',
  trigger_autofill_on_webview: 'the credential view is filled natively at its launch',
  get_utility_connected: 'no screen asks whether the utility assistant is connected',
  launch_utility_assist: 'no screen starts the utility assistant',
  check_utility_installed: 'no screen asks whether the utility assistant is installed',
};

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.(ts|tsx)$/.test(name) && name !== GENERATED ? [readFileSync(path, 'utf8')] : [];
  });
}

const pageCommands = Object.keys(commandWindows).filter((c) => !c.startsWith('plugin:')) as PageCommand[];

describe('the command contract', () => {
  const text = sources(PAGE_SOURCES).join('\n');
  const called = (name: string) => new RegExp(`['"\`]${name}['"\`]`).test(text);

  it('every program command is called by a page or has a stated reason', () => {
    const unreached = pageCommands.filter((c) => !called(c) && !UNCALLED[c]);
    expect(unreached).toEqual([]);
  });

  it('every stated reason is for a program command that no page calls', () => {
    const stale = Object.keys(UNCALLED).filter((c) => !pageCommands.includes(c as PageCommand) || called(c));
    expect(stale).toEqual([]);
  });

  it('the test bridge refuses a name without a native command, and a command the window may not call', async () => {
    installFakeBridge('utilitybutton');
    const call = invoke as unknown as (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
    await expect(call('trigger_chrome_autofil')).rejects.toBe('command trigger_chrome_autofil not found');
    await expect(call('plugin:window|set_maximizable')).rejects.toBe('command plugin:window|set_maximizable not found');
    await expect(call('plugin:window|maximize')).rejects.toEqual({ InternalError: 'command not allowed for this window' });
    await expect(call('plugin:window|minimize')).resolves.toBeNull();
    await expect(call('trigger_chrome_autofill', { instanceId: 'a', credData: '{}', passtype: 'credentials' })).resolves.toBeNull();
    expect(() => installFakeBridge().answer('nosuchcommand' as PageCommand, () => null)).toThrow('no native command nosuchcommand');
  });
});
