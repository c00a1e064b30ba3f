// The pages' command contract, written from the native command table and
// the capability grants by vx_command_contract. Do not edit: after a change
// to either, run `cmake --build --preset asan --target command-contract`.
// A test fails while this file and the native tables differ.

// The records the program's commands read, field by field (a field marked
// with ? may be left out).
export interface AppSettings {
  id: number;
  systemstart: boolean;
  autodeviceconnect: boolean;
  maxauthtime: number;
  main_window_hidden: boolean;
  utility_window_hidden: boolean;
}
export interface AuthDoneStruct {
  mkey: boolean;
  mkeytime?: string | null;
  ble: boolean;
  bletime?: string | null;
}
export interface BleDevice {
  bleDeviceId: string;
  bleDeviceName: string;
}
export interface LogMessage {
  message: string;
  level: 'Info' | 'Error' | 'Warning' | 'Success' | 'Debug' | 'Trace';
  object?: unknown;
  timestamp?: string | null;
  file: string;
  lineno: number;
  is_prod: boolean;
  is_console: boolean;
}
export interface SingleFingerPrint {
  id: string;
  deviceFingerprintId: string;
  fingerprintSlot: string;
}
export interface UtilityState {
  initDone: boolean;
  platformid: string;
  phone: string;
  pass: string;
  regbledevice?: unknown;
  bledevice?: BleDevice | null;
  isbluetoothconnected: boolean;
  isFingerprintAuth: boolean;
  passdata?: unknown;
  searchPassData?: unknown;
  urlDetected: boolean;
  maxAuthTime: number;
  urldetecteddetails?: unknown;
  chromeSessionPasses: unknown;
  blefirstmsg: boolean;
  authdone: AuthDoneStruct;
  utilityformtoopen?: 'AddNewCredential' | 'ListCredentials' | 'GeneratePassword' | 'UserDetails' | 'BioMetric' | null;
  personalInfo?: unknown;
}

// The program's own commands, each with the arguments it reads.
export interface PageCommandArgs {
  loggerfront: {
    options: LogMessage;
  };
  getsystemmemory: Record<string, never>;
  toggleautostart: {
    start: boolean;
  };
  getcredentialsrefresh: Record<string, never>;
  getsettings: Record<string, never>;
  updatesettings: {
    appSettings: AppSettings;
  };
  performnetworkoperation: {
    url: string;
    payload: string;
    extensionId: string;
    token?: string | null;
  };
  handledatabaseoperations: {
    requestjson: string;
  };
  fetchfavicon: {
    domain: string;
  };
  senddesktopnotificationfrontrequest: {
    msg: string;
  };
  exportlogs: Record<string, never>;
  phonenextclick: {
    mobileno: string;
  };
  initphoneauth: {
    mobileno: string;
  };
  checkphoneauth: {
    mobileno: string;
    requestid: string;
  };
  otpverify: {
    mobileno: string;
    otp: string;
  };
  userauth: {
    mobileno: string;
    pass: string;
  };
  updateauthdone: {
    authdone: AuthDoneStruct;
  };
  getauthdone: Record<string, never>;
  checkauthappdata: Record<string, never>;
  resetauthprocess: Record<string, never>;
  startinitprocess: Record<string, never>;
  logout_frontend: Record<string, never>;
  getcredentials: {
    mobileno: string;
  };
  addcredentials: {
    mobileno: string;
    credential: string;
  };
  editcredentials: {
    mobileno: string;
    uid: string;
    credential: string;
  };
  deletecredentials: {
    mobileno: string;
    uid: string;
  };
  addsharetempcredentials: {
    mobileno: string;
    credentialuid: string;
    sharedusermobile: string[];
    shareddate: string;
    sharetype: string;
    expiredate: string;
    credentials: string;
  };
  addsharesavecredentials: {
    mobileno: string;
    credtempuid: string;
    credentials: string;
  };
  getsharedetailscredentials: {
    mobileno: string;
    credentialuid: string;
  };
  getsharedetailscredentialsuser: {
    mobileno: string;
  };
  deletesharecredentials: {
    mobileno: string;
    uid: string;
  };
  getdirectory: Record<string, never>;
  savedirectory: {
    directorystring: string;
    mobileno: string;
  };
  readdirectory: Record<string, never>;
  getbledevice: {
    mobileno: string;
  };
  isbleconnected: Record<string, never>;
  connecttodevice: Record<string, never>;
  disconnectthedevice: Record<string, never>;
  getuserfingerprint: {
    mobileno: string;
    deviceid: string;
  };
  adduserfingerprint: {
    mobileno: string;
    deviceid: string;
    fingerprintslotname: string;
    fingerprintid: string;
  };
  deleteuserfingerprint: {
    mobileno: string;
    deviceid: string;
    fingerprintslotid: string;
  };
  startenrollprocess: {
    fingertoenroll: string;
  };
  passviewauthcommand: Record<string, never>;
  deletefingerauthcommand: {
    fingertodelete: SingleFingerPrint;
  };
  resetdeleteprocess: Record<string, never>;
  simulatetyping: {
    texttowrite: string;
  };
  get_utility_state: Record<string, never>;
  set_utility_state: {
    newState: UtilityState;
  };
  initiateautofill: {
    datfromfront: string;
    clientid: string;
  };
  trigger_chrome_autofill: {
    instanceId: string;
    credData: string;
    passtype: string;
  };
  requestcurrenttaburl: Record<string, never>;
  request_url_fetch_manual: Record<string, never>;
  sendpersonalinfotoutility: {
    personalinfojson: string;
  };
  get_utility_update_info: Record<string, never>;
  closeutilitybuttonwindow: Record<string, never>;
  openutilitybuttonformwindow: {
    windowtoopen: 'AddNewCredential' | 'ListCredentials' | 'GeneratePassword' | 'UserDetails' | 'BioMetric';
  };
  getutilitybuttonwindowtoopen: Record<string, never>;
  launch_credential_webview: {
    passesJson: string;
    url: string;
  };
  trigger_autofill_on_webview: {
    credentialData: string;
    passtype: string;
  };
  get_utility_connected: Record<string, never>;
  launch_utility_assist: Record<string, never>;
  check_utility_installed: Record<string, never>;
}
export type PageCommand = keyof PageCommandArgs;

// The shell's own commands that a capability grants to some window; their
// arguments are read by each command itself.
export type ShellCommand =
  | "plugin:app|bundle_type"
  | "plugin:app|identifier"
  | "plugin:app|name"
  | "plugin:app|register_listener"
  | "plugin:app|remove_listener"
  | "plugin:app|shell_version"
  | "plugin:app|version"
  | "plugin:autostart|disable"
  | "plugin:autostart|enable"
  | "plugin:clipboard-manager|write_text"
  | "plugin:event|emit"
  | "plugin:event|emit_to"
  | "plugin:event|listen"
  | "plugin:event|unlisten"
  | "plugin:image|from_bytes"
  | "plugin:image|from_path"
  | "plugin:image|new"
  | "plugin:image|rgba"
  | "plugin:image|size"
  | "plugin:menu|append"
  | "plugin:menu|create_default"
  | "plugin:menu|get"
  | "plugin:menu|insert"
  | "plugin:menu|is_checked"
  | "plugin:menu|is_enabled"
  | "plugin:menu|items"
  | "plugin:menu|new"
  | "plugin:menu|popup"
  | "plugin:menu|prepend"
  | "plugin:menu|remove"
  | "plugin:menu|remove_at"
  | "plugin:menu|set_accelerator"
  | "plugin:menu|set_as_app_menu"
  | "plugin:menu|set_as_help_menu_for_nsapp"
  | "plugin:menu|set_as_window_menu"
  | "plugin:menu|set_as_windows_menu_for_nsapp"
  | "plugin:menu|set_checked"
  | "plugin:menu|set_enabled"
  | "plugin:menu|set_icon"
  | "plugin:menu|set_text"
  | "plugin:menu|text"
  | "plugin:notification|batch"
  | "plugin:notification|cancel"
  | "plugin:notification|check_permissions"
  | "plugin:notification|create_channel"
  | "plugin:notification|delete_channel"
  | "plugin:notification|get_active"
  | "plugin:notification|get_pending"
  | "plugin:notification|is_permission_granted"
  | "plugin:notification|list_channels"
  | "plugin:notification|notify"
  | "plugin:notification|permission_state"
  | "plugin:notification|register_action_types"
  | "plugin:notification|register_listener"
  | "plugin:notification|remove_active"
  | "plugin:notification|request_permission"
  | "plugin:notification|show"
  | "plugin:opener|open_path"
  | "plugin:opener|open_url"
  | "plugin:path|basename"
  | "plugin:path|dirname"
  | "plugin:path|extname"
  | "plugin:path|is_absolute"
  | "plugin:path|join"
  | "plugin:path|normalize"
  | "plugin:path|resolve"
  | "plugin:path|resolve_directory"
  | "plugin:resources|close"
  | "plugin:shell|open"
  | "plugin:tray|get_by_id"
  | "plugin:tray|new"
  | "plugin:tray|remove_by_id"
  | "plugin:tray|set_icon"
  | "plugin:tray|set_icon_as_template"
  | "plugin:tray|set_menu"
  | "plugin:tray|set_show_menu_on_left_click"
  | "plugin:tray|set_temp_dir_path"
  | "plugin:tray|set_title"
  | "plugin:tray|set_tooltip"
  | "plugin:tray|set_visible"
  | "plugin:updater|check"
  | "plugin:updater|download"
  | "plugin:updater|download_and_install"
  | "plugin:updater|install"
  | "plugin:window|available_monitors"
  | "plugin:window|close"
  | "plugin:window|create"
  | "plugin:window|current_monitor"
  | "plugin:window|cursor_position"
  | "plugin:window|destroy"
  | "plugin:window|get_all_windows"
  | "plugin:window|hide"
  | "plugin:window|inner_position"
  | "plugin:window|inner_size"
  | "plugin:window|internal_toggle_maximize"
  | "plugin:window|is_always_on_top"
  | "plugin:window|is_closable"
  | "plugin:window|is_decorated"
  | "plugin:window|is_enabled"
  | "plugin:window|is_focused"
  | "plugin:window|is_fullscreen"
  | "plugin:window|is_maximizable"
  | "plugin:window|is_maximized"
  | "plugin:window|is_minimizable"
  | "plugin:window|is_minimized"
  | "plugin:window|is_resizable"
  | "plugin:window|is_visible"
  | "plugin:window|maximize"
  | "plugin:window|minimize"
  | "plugin:window|monitor_from_point"
  | "plugin:window|outer_position"
  | "plugin:window|outer_size"
  | "plugin:window|primary_monitor"
  | "plugin:window|scale_factor"
  | "plugin:window|set_focus"
  | "plugin:window|set_minimizable"
  | "plugin:window|set_position"
  | "plugin:window|set_size"
  | "plugin:window|show"
  | "plugin:window|start_dragging"
  | "plugin:window|theme"
  | "plugin:window|title"
  | "plugin:window|toggle_maximize"
  | "plugin:window|unmaximize"
;

export type CommandName = PageCommand | ShellCommand;

// A command call: the name picks the arguments; the answer's type is the
// caller's to give.
export interface InvokeCommand {
  <T = unknown>(cmd: "loggerfront", args: PageCommandArgs["loggerfront"]): Promise<T>;
  <T = unknown>(cmd: "getsystemmemory", args?: PageCommandArgs["getsystemmemory"]): Promise<T>;
  <T = unknown>(cmd: "toggleautostart", args: PageCommandArgs["toggleautostart"]): Promise<T>;
  <T = unknown>(cmd: "getcredentialsrefresh", args?: PageCommandArgs["getcredentialsrefresh"]): Promise<T>;
  <T = unknown>(cmd: "getsettings", args?: PageCommandArgs["getsettings"]): Promise<T>;
  <T = unknown>(cmd: "updatesettings", args: PageCommandArgs["updatesettings"]): Promise<T>;
  <T = unknown>(cmd: "performnetworkoperation", args: PageCommandArgs["performnetworkoperation"]): Promise<T>;
  <T = unknown>(cmd: "handledatabaseoperations", args: PageCommandArgs["handledatabaseoperations"]): Promise<T>;
  <T = unknown>(cmd: "fetchfavicon", args: PageCommandArgs["fetchfavicon"]): Promise<T>;
  <T = unknown>(cmd: "senddesktopnotificationfrontrequest", args: PageCommandArgs["senddesktopnotificationfrontrequest"]): Promise<T>;
  <T = unknown>(cmd: "exportlogs", args?: PageCommandArgs["exportlogs"]): Promise<T>;
  <T = unknown>(cmd: "phonenextclick", args: PageCommandArgs["phonenextclick"]): Promise<T>;
  <T = unknown>(cmd: "initphoneauth", args: PageCommandArgs["initphoneauth"]): Promise<T>;
  <T = unknown>(cmd: "checkphoneauth", args: PageCommandArgs["checkphoneauth"]): Promise<T>;
  <T = unknown>(cmd: "otpverify", args: PageCommandArgs["otpverify"]): Promise<T>;
  <T = unknown>(cmd: "userauth", args: PageCommandArgs["userauth"]): Promise<T>;
  <T = unknown>(cmd: "updateauthdone", args: PageCommandArgs["updateauthdone"]): Promise<T>;
  <T = unknown>(cmd: "getauthdone", args?: PageCommandArgs["getauthdone"]): Promise<T>;
  <T = unknown>(cmd: "checkauthappdata", args?: PageCommandArgs["checkauthappdata"]): Promise<T>;
  <T = unknown>(cmd: "resetauthprocess", args?: PageCommandArgs["resetauthprocess"]): Promise<T>;
  <T = unknown>(cmd: "startinitprocess", args?: PageCommandArgs["startinitprocess"]): Promise<T>;
  <T = unknown>(cmd: "logout_frontend", args?: PageCommandArgs["logout_frontend"]): Promise<T>;
  <T = unknown>(cmd: "getcredentials", args: PageCommandArgs["getcredentials"]): Promise<T>;
  <T = unknown>(cmd: "addcredentials", args: PageCommandArgs["addcredentials"]): Promise<T>;
  <T = unknown>(cmd: "editcredentials", args: PageCommandArgs["editcredentials"]): Promise<T>;
  <T = unknown>(cmd: "deletecredentials", args: PageCommandArgs["deletecredentials"]): Promise<T>;
  <T = unknown>(cmd: "addsharetempcredentials", args: PageCommandArgs["addsharetempcredentials"]): Promise<T>;
  <T = unknown>(cmd: "addsharesavecredentials", args: PageCommandArgs["addsharesavecredentials"]): Promise<T>;
  <T = unknown>(cmd: "getsharedetailscredentials", args: PageCommandArgs["getsharedetailscredentials"]): Promise<T>;
  <T = unknown>(cmd: "getsharedetailscredentialsuser", args: PageCommandArgs["getsharedetailscredentialsuser"]): Promise<T>;
  <T = unknown>(cmd: "deletesharecredentials", args: PageCommandArgs["deletesharecredentials"]): Promise<T>;
  <T = unknown>(cmd: "getdirectory", args?: PageCommandArgs["getdirectory"]): Promise<T>;
  <T = unknown>(cmd: "savedirectory", args: PageCommandArgs["savedirectory"]): Promise<T>;
  <T = unknown>(cmd: "readdirectory", args?: PageCommandArgs["readdirectory"]): Promise<T>;
  <T = unknown>(cmd: "getbledevice", args: PageCommandArgs["getbledevice"]): Promise<T>;
  <T = unknown>(cmd: "isbleconnected", args?: PageCommandArgs["isbleconnected"]): Promise<T>;
  <T = unknown>(cmd: "connecttodevice", args?: PageCommandArgs["connecttodevice"]): Promise<T>;
  <T = unknown>(cmd: "disconnectthedevice", args?: PageCommandArgs["disconnectthedevice"]): Promise<T>;
  <T = unknown>(cmd: "getuserfingerprint", args: PageCommandArgs["getuserfingerprint"]): Promise<T>;
  <T = unknown>(cmd: "adduserfingerprint", args: PageCommandArgs["adduserfingerprint"]): Promise<T>;
  <T = unknown>(cmd: "deleteuserfingerprint", args: PageCommandArgs["deleteuserfingerprint"]): Promise<T>;
  <T = unknown>(cmd: "startenrollprocess", args: PageCommandArgs["startenrollprocess"]): Promise<T>;
  <T = unknown>(cmd: "passviewauthcommand", args?: PageCommandArgs["passviewauthcommand"]): Promise<T>;
  <T = unknown>(cmd: "deletefingerauthcommand", args: PageCommandArgs["deletefingerauthcommand"]): Promise<T>;
  <T = unknown>(cmd: "resetdeleteprocess", args?: PageCommandArgs["resetdeleteprocess"]): Promise<T>;
  <T = unknown>(cmd: "simulatetyping", args: PageCommandArgs["simulatetyping"]): Promise<T>;
  <T = unknown>(cmd: "get_utility_state", args?: PageCommandArgs["get_utility_state"]): Promise<T>;
  <T = unknown>(cmd: "set_utility_state", args: PageCommandArgs["set_utility_state"]): Promise<T>;
  <T = unknown>(cmd: "initiateautofill", args: PageCommandArgs["initiateautofill"]): Promise<T>;
  <T = unknown>(cmd: "trigger_chrome_autofill", args: PageCommandArgs["trigger_chrome_autofill"]): Promise<T>;
  <T = unknown>(cmd: "requestcurrenttaburl", args?: PageCommandArgs["requestcurrenttaburl"]): Promise<T>;
  <T = unknown>(cmd: "request_url_fetch_manual", args?: PageCommandArgs["request_url_fetch_manual"]): Promise<T>;
  <T = unknown>(cmd: "sendpersonalinfotoutility", args: PageCommandArgs["sendpersonalinfotoutility"]): Promise<T>;
  <T = unknown>(cmd: "get_utility_update_info", args?: PageCommandArgs["get_utility_update_info"]): Promise<T>;
  <T = unknown>(cmd: "closeutilitybuttonwindow", args?: PageCommandArgs["closeutilitybuttonwindow"]): Promise<T>;
  <T = unknown>(cmd: "openutilitybuttonformwindow", args: PageCommandArgs["openutilitybuttonformwindow"]): Promise<T>;
  <T = unknown>(cmd: "getutilitybuttonwindowtoopen", args?: PageCommandArgs["getutilitybuttonwindowtoopen"]): Promise<T>;
  <T = unknown>(cmd: "launch_credential_webview", args: PageCommandArgs["launch_credential_webview"]): Promise<T>;
  <T = unknown>(cmd: "trigger_autofill_on_webview", args: PageCommandArgs["trigger_autofill_on_webview"]): Promise<T>;
  <T = unknown>(cmd: "get_utility_connected", args?: PageCommandArgs["get_utility_connected"]): Promise<T>;
  <T = unknown>(cmd: "launch_utility_assist", args?: PageCommandArgs["launch_utility_assist"]): Promise<T>;
  <T = unknown>(cmd: "check_utility_installed", args?: PageCommandArgs["check_utility_installed"]): Promise<T>;
  <T = unknown>(cmd: ShellCommand, args?: Record<string, unknown>): Promise<T>;
}

// The windows that may call each command (any other is refused).
export const commandWindows = {
  "loggerfront": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "getsystemmemory": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "toggleautostart": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "getcredentialsrefresh": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "getsettings": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "updatesettings": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "performnetworkoperation": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "handledatabaseoperations": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "fetchfavicon": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "senddesktopnotificationfrontrequest": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "exportlogs": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "phonenextclick": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "initphoneauth": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "checkphoneauth": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "otpverify": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "userauth": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "updateauthdone": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "getauthdone": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "checkauthappdata": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "resetauthprocess": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "startinitprocess": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "logout_frontend": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "getcredentials": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "addcredentials": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "editcredentials": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "deletecredentials": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "addsharetempcredentials": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "addsharesavecredentials": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "getsharedetailscredentials": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "getsharedetailscredentialsuser": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "deletesharecredentials": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "getdirectory": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "savedirectory": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "readdirectory": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "getbledevice": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "isbleconnected": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "connecttodevice": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "disconnectthedevice": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "getuserfingerprint": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "adduserfingerprint": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "deleteuserfingerprint": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "startenrollprocess": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "passviewauthcommand": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "deletefingerauthcommand": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "resetdeleteprocess": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "simulatetyping": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "get_utility_state": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "set_utility_state": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "initiateautofill": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "trigger_chrome_autofill": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "requestcurrenttaburl": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "request_url_fetch_manual": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "sendpersonalinfotoutility": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "get_utility_update_info": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "closeutilitybuttonwindow": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "openutilitybuttonformwindow": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "getutilitybuttonwindowtoopen": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "launch_credential_webview": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "trigger_autofill_on_webview": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "get_utility_connected": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "launch_utility_assist": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "check_utility_installed": ["main", "splashscreen", "utilitybutton", "utilitybuttonform"],
  "plugin:app|bundle_type": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:app|identifier": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:app|name": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:app|register_listener": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:app|remove_listener": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:app|shell_version": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:app|version": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:autostart|disable": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:autostart|enable": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:clipboard-manager|write_text": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:event|emit": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:event|emit_to": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:event|listen": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:event|unlisten": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:image|from_bytes": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:image|from_path": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:image|new": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:image|rgba": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:image|size": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|append": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|create_default": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|get": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|insert": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|is_checked": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|is_enabled": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|items": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|new": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|popup": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|prepend": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|remove": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|remove_at": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|set_accelerator": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|set_as_app_menu": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|set_as_help_menu_for_nsapp": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|set_as_window_menu": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|set_as_windows_menu_for_nsapp": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|set_checked": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|set_enabled": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|set_icon": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|set_text": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:menu|text": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:notification|batch": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:notification|cancel": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:notification|check_permissions": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:notification|create_channel": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:notification|delete_channel": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:notification|get_active": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:notification|get_pending": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:notification|is_permission_granted": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform", "launchwebview"],
  "plugin:notification|list_channels": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:notification|notify": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:notification|permission_state": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:notification|register_action_types": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:notification|register_listener": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:notification|remove_active": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:notification|request_permission": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:notification|show": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:opener|open_path": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:opener|open_url": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:path|basename": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:path|dirname": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:path|extname": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:path|is_absolute": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:path|join": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:path|normalize": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:path|resolve": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:path|resolve_directory": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:resources|close": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:shell|open": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:tray|get_by_id": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:tray|new": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:tray|remove_by_id": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:tray|set_icon": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:tray|set_icon_as_template": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:tray|set_menu": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:tray|set_show_menu_on_left_click": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:tray|set_temp_dir_path": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:tray|set_title": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:tray|set_tooltip": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:tray|set_visible": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:updater|check": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:updater|download": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:updater|download_and_install": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:updater|install": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|available_monitors": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|close": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|create": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|current_monitor": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|cursor_position": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|destroy": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|get_all_windows": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|hide": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|inner_position": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|inner_size": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|internal_toggle_maximize": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|is_always_on_top": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|is_closable": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|is_decorated": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|is_enabled": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|is_focused": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|is_fullscreen": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|is_maximizable": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|is_maximized": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|is_minimizable": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|is_minimized": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|is_resizable": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|is_visible": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|maximize": ["main", "splashscreen", "utility"],
  "plugin:window|minimize": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|monitor_from_point": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|outer_position": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|outer_size": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|primary_monitor": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|scale_factor": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|set_focus": ["main", "splashscreen", "utility"],
  "plugin:window|set_minimizable": ["main", "splashscreen", "utility"],
  "plugin:window|set_position": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|set_size": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|show": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|start_dragging": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|theme": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|title": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|toggle_maximize": ["main", "splashscreen", "utility", "utilitybutton", "utilitybuttonform"],
  "plugin:window|unmaximize": ["main", "splashscreen", "utility"]
} as const;
