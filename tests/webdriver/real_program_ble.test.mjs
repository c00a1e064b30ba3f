// The fingerprint key in the real program: the main window against the
// loopback demo back end, with a private system bus whose fake org.bluez
// serves a simulated key. A biometric-only record's lock starts the check
// through the page (connect, first message, finger check, "authresponse");
// then enrolment, the finger records, a deletion after a check and the
// disconnection go through the page's bridge, and every event the page hears
// is compared. No log output may hold the login token.
//   node real_program_ble.test.mjs --app <vormilex-desktop> --driver <WebKitWebDriver>
//        --bluez <fake_bluez.py> --bus-config <system-bus.conf> [--shots <folder>]
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  arg, control, firstLine, invoke as bridge, keepOutput, programEnv, screenshot, sleep,
  startDemoBackend, startOnMainWindow, waitFor as waitUntil, runMain, tempHome, removeTempHome, endSession,
} from './harness.mjs';

const wait = (label, check, ms, what) =>
  waitUntil(check, ms, what, { log: label, retryErrors: true, every: 150 });
const save = (driver, folder, name) => screenshot(driver, folder, name, 'ble');

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const output = [];
const PHONE = '919999999999';
const KEY = 'C0:FF:EE:00:00:01';
const UART = '6e400001-b5a3-f393-e0a9-e50e24dcca9e';
const waitFor = (check, ms, what) => wait('ble', check, ms, what);

// The demo records' sealing: OpenSSL's salted format, AES-256-CBC, key and IV from MD5.
function seal(text, passphrase) {
  const salt = crypto.randomBytes(8);
  let material = Buffer.alloc(0);
  let block = Buffer.alloc(0);
  while (material.length < 48) {
    block = crypto.createHash('md5').update(Buffer.concat([block, Buffer.from(passphrase), salt])).digest();
    material = Buffer.concat([material, block]);
  }
  const c = crypto.createCipheriv('aes-256-cbc', material.subarray(0, 32), material.subarray(32, 48));
  const body = Buffer.concat([c.update(text, 'utf8'), c.final()]);
  return Buffer.concat([Buffer.from('Salted__'), salt, body]).toString('base64');
}

// The fake org.bluez's test interface, through Debian's python3-dbus.
function bluez(address, message) {
  const script = 'import dbus,sys\n' +
    'b = dbus.bus.BusConnection(sys.argv[1])\n' +
    'print(b.get_object("org.bluez", "/test").Call(sys.argv[2], dbus_interface="org.vormilex.test.Control"))';
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, address, JSON.stringify(message)]).toString());
}

const btEvent = (type, data) => JSON.stringify({ data, type });
const textEvent = (type, data) => btEvent(type, JSON.stringify(data));
const enroll = (ok, reason, value) => textEvent('enrollresult', {
  commandpurpose: 'ENROLL', details: value === null ? null : JSON.stringify({ value }), enrollsuccess: ok, reason,
});

async function main() {
  const app = fs.realpathSync(arg('--app'));
  const driverPath = arg('--driver');
  const shots = arg('--shots', path.join(os.tmpdir(), 'vx-ble-shots'));
  fs.mkdirSync(shots, { recursive: true });
  const { root, dirs } = tempHome('vx-ble-webdriver-');
  const children = [];
  let driverProc;
  let driver;
  try {
    // The private system bus and the fake BlueZ with the user's key.
    const bus = spawn('/usr/bin/dbus-daemon', [`--config-file=${arg('--bus-config')}`, '--nofork', '--print-address=1'],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    children.push(bus);
    const busAddress = (await firstLine(bus, 'dbus-daemon')).trim();
    const fake = spawn('/usr/bin/python3', [arg('--bluez')], {
      stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: busAddress },
    });
    children.push(fake);
    keepOutput(fake.stderr, output, '[bluez] ');
    assert.equal((await firstLine(fake, 'the fake BlueZ')).trim(), 'ready');
    bluez(busAddress, { op: 'add_device', address: KEY, name: 'vrx-2A41', services: [UART], enrolled: [1], touch: 1 });
    const key = (settings) => bluez(busAddress, { op: 'set', address: KEY, ...settings });
    const frames = () => bluez(busAddress, { op: 'frames', address: KEY }).map((f) => f.frame);

    // The demo back end, with one biometric-only record.
    const { demo, env: demoEnv, controlPort } = await startDemoBackend(output);
    children.push(demo);
    const pass = crypto.pbkdf2Sync('12341234', 'vormilexdemo', 100, 16, 'sha1').toString('hex');
    const now = new Date().toISOString();
    const guarded = {
      version: 1, uid: crypto.randomUUID(), name: 'Guarded Vault', typeofmaindata: 'credentials', onlyble: true,
      createdate: now, updatedate: now,
      fields: {
        website: 'https://vault.example.com', servicename: 'Guarded Vault', onlyble: true,
        additionalFields: { username: 'guarded', password: 'Gu4rded-Pass!' }, additionalUrls: [],
      },
    };
    await control(controlPort, 'POST', '/credential', { mobileno: PHONE, credentials: seal(JSON.stringify(guarded), pass) });

    const env = programEnv({
      ...dirs, ...demoEnv, ASAN_OPTIONS: 'detect_leaks=0', SPDLOG_LEVEL: 'info',
      DBUS_SYSTEM_BUS_ADDRESS: busAddress, VORMILEX_BLE_FIRST_MESSAGE_DELAY_MS: '500',
    });
    ({ driver, driverProc } = await startOnMainWindow({ log: 'ble', app, driverPath, env, cwd: dirs.HOME, output, scriptTimeout: 20000 }));

    const exists = (css) => driver.executeScript('return document.querySelector(arguments[0]) !== null', css);
    const strip = () => driver.executeScript('const s = document.getElementById("vormilex-messagestrip"); return s ? s.textContent : null');
    const shot = (name) => save(driver, shots, name);
    const invoke = async (cmd, args = {}) => {
      const r = await bridge(driver, cmd, args);
      assert.equal(r.ok, true, `${cmd}: ${JSON.stringify(r)}`);
      return r.v;
    };
    // What the page hears, in order: "bluetoothevent" payloads as they
    // came, other events by name.
    const heard = () => driver.executeScript('return window.__bleHeard.splice(0)');
    const settle = async (n, what) => {
      const got = [];
      await waitFor(async () => { got.push(...(await heard())); return got.length >= n; }, 15000, what);
      await sleep(500);
      got.push(...(await heard()));
      return got.map((e) => (e.event === 'bluetoothevent' ? e.payload : e.event));
    };

    await waitFor(async () => (await exists('#phone')) && !(await exists('[data-testid=white-cover]')), 30000, 'the login page');
    await driver.findElement({ css: '#phone' }).sendKeys('9999999999');
    await driver.executeScript(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Login with mobile').click()`);
    await waitFor(() => exists('[data-testid=dashboard]'), 40000, 'the dashboard');
    await waitFor(() => exists('[data-testid=gate-layer]'), 15000, 'the locked record');
    await driver.executeAsyncScript(`
      const done = arguments[0];
      window.__bleHeard = [];
      const keep = (e) => window.__bleHeard.push({ event: e.event, payload: e.payload });
      Promise.all(['bluetoothevent', 'generalevent'].map((n) => window.__vormilex__.listen(n, keep))).then(() => done());`);
    await shot('e2e-ble-01-locked');

    // The page's own check: the lock connects the key, which is registered,
    // announced, sends its first message, and the check passes.
    await driver.findElement({ css: '[data-testid=gate-layer]' }).click();
    let events = await settle(4, 'the check through the lock');
    const connected = btEvent('deviceConnected', { device_name: 'vrx-2A41', is_connected: true });
    const checked = btEvent('authresponse', { authsuccess: true, commandpurpose: 'PASSVIEWAUTHCHECk', details: '01', reason: null });
    assert.deepEqual(events, [connected, btEvent('blefirstmessage', { blefirstmsg: true }), 'generalevent', checked]);
    await waitFor(async () => !(await exists('[data-testid=gate-layer]')), 10000, 'the record unlocked');
    assert.match(await strip(), /^Authentication successful/);
    const registered = (await control(controlPort, 'GET', '/requests'))
      .filter((r) => r.endpoint === 'regbledevice').map((r) => r.opened);
    assert.deepEqual(registered, [`{"deviceid":"vrx-2A41","devicename":"vrx-2A41","mobileno":"${PHONE}"}`]);
    assert.equal(await invoke('isbleconnected'), '{"blefirstmsg":true,"device_name":"vrx-2A41","is_connected":true}');
    await shot('e2e-ble-02-unlocked');

    // Enrolment into the finger's own slot, then its record on the back end.
    assert.deepEqual(await invoke('startenrollprocess', { fingertoenroll: 'LEFT_INDEX' }), { message: 'Command sent', result: 'ok' });
    events = await settle(5, 'the enrolment');
    assert.deepEqual(events, [enroll(true, 'startenroll', '02'), enroll(true, 'progress', '01'),
      enroll(true, 'progress', '02'), enroll(true, 'progress', '03'), enroll(true, 'fingerenrolled', null)]);
    await invoke('adduserfingerprint', { mobileno: PHONE, deviceid: 'vrx-2A41', fingerprintslotname: 'LEFT_INDEX', fingerprintid: '2' });
    const listed = await invoke('getuserfingerprint', { mobileno: PHONE, deviceid: 'vrx-2A41' });
    assert.equal(listed.fingerprint, true, JSON.stringify(listed));
    assert.equal(listed.fingerprints.length, 1);
    const record = JSON.parse(listed.fingerprints[0]);
    assert.deepEqual([record.deviceFingerprintId, record.fingerprintSlot], ['2', 'LEFT_INDEX']);

    // Deletion: another finger first (not matched), then the right one.
    key({ touch: 1 });
    await invoke('deletefingerauthcommand', { fingertodelete: record });
    events = await settle(2, 'the refused deletion');
    assert.deepEqual(events, ['generalevent', textEvent('authresponse',
      { authsuccess: false, commandpurpose: 'TODELETEFINGER', details: null, reason: 'fingernotmatched' })]);
    assert.deepEqual(await invoke('resetdeleteprocess'), { message: 'Delete state reset', result: 'ok' });
    key({ touch: 2 });
    await invoke('deletefingerauthcommand', { fingertodelete: record });
    events = await settle(2, 'the deletion');
    assert.deepEqual(events, ['generalevent', textEvent('fingerdeleted',
      { commandpurpose: 'TODELETEFINGER', fingerdeleted: true, reason: null })]);
    const emptied = await invoke('deleteuserfingerprint', { mobileno: PHONE, deviceid: 'vrx-2A41', fingerprintslotid: record.id });
    assert.deepEqual(emptied.fingerprints, []);
    assert.deepEqual(frames(), [':03,00,03@', ':06,00,06@', ':02,01,02,05@', ':03,00,03@', ':03,00,03@', ':04,01,02,07@']);
    await shot('e2e-ble-03-after-deletion');

    assert.equal(await invoke('disconnectthedevice'), 'disconnection in progress...');
    events = await settle(1, 'the disconnection');
    assert.deepEqual(events, [btEvent('deviceDisconnected', { device_name: 'No Device', is_connected: false })]);
    await waitFor(async () => /^Device disconnected/.test(await strip()), 5000, 'the strip');
    await shot('e2e-ble-04-disconnected');

    // The login token is in no log output.
    const token = (await control(controlPort, 'GET', '/accounts')).accounts[PHONE].token;
    assert.ok(token && token !== 'unknown');
    const dataDir = path.join(dirs.XDG_DATA_HOME, 'kastorvin', 'vormilex', 'data');
    const csv = fs.readdirSync(dataDir).filter((f) => /^log_.*\.csv$/.test(f))
      .map((f) => fs.readFileSync(path.join(dataDir, f), 'utf8')).join('\n');
    assert.ok(csv.includes('regbledevice'), 'the run\'s CSV file holds the link\'s records');
    // The log database (the pages' records, in batches of ten): wait for the
    // pages' records of the key's events.
    const readLogDb = () => execFileSync('/usr/bin/python3', ['-c',
      'import sqlite3,sys\nfor r in sqlite3.connect(sys.argv[1]).execute("SELECT * FROM logs"): print(r)',
      path.join(dataDir, 'VORMILEX_LOG.db')]).toString();
    const logDb = await waitFor(() => {
      const text = readLogDb();
      return text.includes('useBluetoothEvents Received Bluetooth event') ? text : null;
    }, 20000, "the pages' records in the log database");
    for (const [name, text] of [['the console', output.join('\n')], ['the CSV file', csv], ['the log database', logDb]]) {
      assert.ok(!text.includes(token), `no token in ${name}`);
    }
    console.log(`ble: ok, screenshots in ${shots}`);
  } finally {
    await endSession(driver, driverProc);
    for (const c of children.reverse()) {
      if (c.stdin) c.stdin.end();
      c.kill('SIGTERM');
    }
    await removeTempHome(root);
  }
}

runMain('ble', 170, main, output, { keep: 80 });
