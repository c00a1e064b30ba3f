#!/usr/bin/python3
"""A stand-in for BlueZ on a private bus, for tests only, with simulated
fingerprint keys.

It owns "org.bluez" on the bus of DBUS_SYSTEM_BUS_ADDRESS and serves what a
BLE central uses of BlueZ's D-Bus API: the ObjectManager at "/", Adapter1 at
/org/bluez/hci0 (SetDiscoveryFilter, StartDiscovery - a second one answers
org.bluez.Error.InProgress -, StopDiscovery), Device1 objects that discovery
brings (Address, Name, UUIDs and an RSSI that changes while discovering),
Connect (adds the UART service 6e400001 with 6e400002 "write" and 6e400003
"notify", then sets ServicesResolved), Disconnect (removes them), and
GattCharacteristic1 WriteValue / StartNotify with Value changes.

A simulated key answers the frames written to 6e400002 the way the key's
protocol says: ':' CMD ',' LEN ',' [DATA ','] CHK '@', two upper-case hex
digits per field, CHK = (CMD + LEN + DATA) mod 256. It checks and records
every frame, keeps five finger slots and answers a check (14), the finger
list (16), an enrolment (13: progress, then a final status) and a deletion
(18).

Test control: method Call(s) -> s on /test, interface
org.vormilex.test.Control, taking and giving JSON text (see README.md).
It prints "ready" on stdout once the name is owned and ends when stdin closes.
"""

import argparse
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BLUEZ = "org.bluez"
OM = "org.freedesktop.DBus.ObjectManager"
PROPS = "org.freedesktop.DBus.Properties"
ADAPTER = "org.bluez.Adapter1"
DEVICE = "org.bluez.Device1"
SERVICE = "org.bluez.GattService1"
CHAR = "org.bluez.GattCharacteristic1"
CONTROL = "org.vormilex.test.Control"

UART = "6e400001-b5a3-f393-e0a9-e50e24dcca9e"
RX = "6e400002-b5a3-f393-e0a9-e50e24dcca9e"
TX = "6e400003-b5a3-f393-e0a9-e50e24dcca9e"
ADAPTER_PATH = "/org/bluez/hci0"


class Failed(dbus.DBusException):
    def __init__(self, name, text):
        super().__init__(text)
        self._dbus_error_name = name


def frame(*fields):
    """A reply frame with its checksum."""
    total = sum(fields) & 0xFF
    return ":" + ",".join("%02X" % f for f in list(fields) + [total]) + "@"


def parse_frame(text):
    """The command's fields, or None when the frame is not well formed."""
    if len(text) < 2 or text[0] != ":" or text[-1] != "@":
        return None
    parts = text[1:-1].split(",")
    values = []
    for p in parts:
        if len(p) != 2 or any(c not in "0123456789ABCDEF" for c in p):
            return None
        values.append(int(p, 16))
    if len(values) < 3 or values[1] != len(values) - 3:
        return None
    if sum(values[:-1]) & 0xFF != values[-1]:
        return None
    return values[:-1]


class PropertyObject(dbus.service.Object):
    """An object with one BlueZ interface and the Properties interface."""

    def __init__(self, bus, path, iface, props):
        self.path = path
        self.iface = iface
        self.props = props
        super().__init__(bus, path)

    def set_props(self, changes):
        self.props.update(changes)
        self.PropertiesChanged(self.iface, changes, dbus.Array([], signature="s"))

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, iface, name):
        if iface != self.iface or name not in self.props:
            raise Failed("org.freedesktop.DBus.Error.InvalidArgs", "no such property")
        return self.props[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        return self.props if iface == self.iface else {}

    @dbus.service.method(PROPS, in_signature="ssv")
    def Set(self, iface, name, value):
        self.set_props({name: value})

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, iface, changed, invalidated):
        pass


class Characteristic(PropertyObject):
    def __init__(self, bus, path, device, service_path, uuid, flags):
        self.device = device
        props = {"UUID": uuid, "Service": dbus.ObjectPath(service_path),
                 "Flags": dbus.Array(flags, signature="s"),
                 "Value": dbus.Array([], signature="y")}
        if "notify" in flags:
            props["Notifying"] = dbus.Boolean(False)
        super().__init__(bus, path, CHAR, props)

    @dbus.service.method(CHAR, in_signature="aya{sv}")
    def WriteValue(self, value, options):
        self.device.on_write(self, bytes(value), options)

    @dbus.service.method(CHAR, in_signature="a{sv}", out_signature="ay")
    def ReadValue(self, options):
        return self.props["Value"]

    @dbus.service.method(CHAR)
    def StartNotify(self):
        if "notify" not in self.props["Flags"]:
            raise Failed("org.bluez.Error.NotSupported", "notify not supported")
        self.set_props({"Notifying": dbus.Boolean(True)})

    @dbus.service.method(CHAR)
    def StopNotify(self):
        self.set_props({"Notifying": dbus.Boolean(False)})


class Device(PropertyObject):
    def __init__(self, world, spec):
        self.world = world
        self.spec = spec
        address = spec["address"]
        path = ADAPTER_PATH + "/dev_" + address.replace(":", "_")
        props = {"Address": address, "AddressType": "random",
                 "Adapter": dbus.ObjectPath(ADAPTER_PATH),
                 "UUIDs": dbus.Array(spec.get("services", [UART]), signature="s"),
                 "RSSI": dbus.Int16(spec.get("rssi", -60)),
                 "Connected": dbus.Boolean(False), "ServicesResolved": dbus.Boolean(False),
                 "Paired": dbus.Boolean(False), "Alias": spec.get("alias", "alias-" + address)}
        if spec.get("name") is not None:
            props["Name"] = spec["name"]
        super().__init__(world.bus, path, DEVICE, props)
        self.gatt = []
        self.enrolled = set(spec.get("enrolled", []))
        self.frames = []
        self.mode = spec.get("mode", "success")
        self.touch = spec.get("touch")
        self.bad_next = []
        self.write_error = False
        self.drop_mid_enrol = False
        self.connect_fail = False
        self.never_resolve = False
        self.busy_once = False
        self.reply_delay_ms = spec.get("reply_delay_ms", 5)

    # ---- D-Bus

    @dbus.service.method(DEVICE, async_callbacks=("ok", "fail"))
    def Connect(self, ok, fail):
        if self.connect_fail:
            fail(Failed("org.bluez.Error.Failed", "le-connection-abort-by-local"))
            return
        if self.props["Connected"]:
            ok()
            return
        self.come_online()
        ok()

    @dbus.service.method(DEVICE)
    def Disconnect(self):
        self.go_offline()

    # ---- connection

    def come_online(self):
        self.set_props({"Connected": dbus.Boolean(True)})
        if UART in [str(u) for u in self.props["UUIDs"]] and self.spec.get("gatt", True):
            svc_path = self.path + "/service0010"
            svc = PropertyObject(self.world.bus, svc_path, SERVICE,
                                 {"UUID": UART, "Device": dbus.ObjectPath(self.path),
                                  "Primary": dbus.Boolean(True)})
            rx = Characteristic(self.world.bus, svc_path + "/char0011", self, svc_path, RX,
                                ["write"])
            tx = Characteristic(self.world.bus, svc_path + "/char0013", self, svc_path, TX,
                                ["notify"])
            self.gatt = [svc, rx, tx]
            self.tx = tx
            for obj in self.gatt:
                self.world.added(obj)
        if not self.never_resolve:
            GLib.timeout_add(5, self.resolve)

    def resolve(self):
        if self.props["Connected"]:
            self.set_props({"ServicesResolved": dbus.Boolean(True)})
        return False

    def go_offline(self):
        if not self.props["Connected"]:
            return
        for obj in reversed(self.gatt):
            self.world.removed(obj)
            obj.remove_from_connection()
        self.gatt = []
        self.tx = None
        self.set_props({"ServicesResolved": dbus.Boolean(False)})
        self.set_props({"Connected": dbus.Boolean(False)})

    # ---- the key

    def notify(self, data):
        tx = getattr(self, "tx", None)
        if tx is None or not tx.props.get("Notifying"):
            return
        tx.set_props({"Value": dbus.Array(data, signature="y")})

    def reply(self, text):
        if self.bad_next:
            kind = self.bad_next.pop(0)
            if kind == "split":
                cut = len(text) // 2
                self.send_later([text[:cut].encode(), text[cut:].encode()])
                return
            if kind == "short":
                self.send_later([b":@"])
                return
            if kind == "nonutf8":
                self.send_later([b"\xff\xfe\xfd"])
                return
            if kind == "badchecksum":
                bad = text[:-3] + ("00" if text[-3:-1] != "00" else "01") + "@"
                self.send_later([bad.encode()])
                return
        self.send_later([text.encode()])

    def send_later(self, values, delay=None):
        delay = self.reply_delay_ms if delay is None else delay

        def go():
            if values:
                self.notify(values.pop(0))
            return bool(values)
        GLib.timeout_add(delay, go)

    def on_write(self, ch, value, options):
        if str(ch.props["UUID"]) != RX:
            raise Failed("org.bluez.Error.NotPermitted", "not writable")
        text = value.decode("latin-1")
        fields = parse_frame(text)
        self.frames.append({"frame": text, "ok": fields is not None,
                            "type": str(options.get("type", ""))})
        if self.write_error:
            raise Failed("org.bluez.Error.Failed", "write failed")
        if fields is None:
            return
        if self.mode == "silence":
            return
        if self.mode == "busy" or self.busy_once:
            self.busy_once = False
            self.reply(frame(0x20, 0x00))
            return
        cmd = fields[0]
        if cmd == 0x03:
            self.answer_check()
        elif cmd == 0x06:
            slots = sorted(self.enrolled)
            self.reply(frame(0x16, len(slots), *slots))
        elif cmd == 0x02 and len(fields) == 3:
            self.answer_enrol(fields[2])
        elif cmd == 0x04 and len(fields) == 3:
            finger = fields[2]
            if finger in self.enrolled:
                self.enrolled.discard(finger)
                self.reply(frame(0x18, 0x01, 0x01))
            else:
                self.reply(frame(0x18, 0x01, 0x03))

    def answer_check(self):
        if self.mode == "nofinger":
            self.reply(frame(0x14, 0x01, 0x03))
            return
        touched = self.touch
        if touched is None and self.enrolled:
            touched = min(self.enrolled)
        if self.mode == "wrongfinger" or touched is None or touched not in self.enrolled:
            self.reply(frame(0x14, 0x01, 0x00))
            return
        self.reply(frame(0x14, 0x03, 0x00, 0x01, touched))

    def answer_enrol(self, slot):
        steps = [frame(0x13, 0x02, 0x04, n) for n in (0x01, 0x02, 0x03)]
        if self.drop_mid_enrol:
            self.send_later([steps[0].encode()])
            GLib.timeout_add(30, lambda: (self.go_offline(), False)[1])
            return
        if slot in self.enrolled:
            steps.append(frame(0x13, 0x01, 0x06))
        else:
            self.enrolled.add(slot)
            steps.append(frame(0x13, 0x01, 0x01))
        self.send_later([s.encode() for s in steps])


class Adapter(PropertyObject):
    def __init__(self, world):
        self.world = world
        super().__init__(world.bus, ADAPTER_PATH, ADAPTER,
                         {"Address": "00:AA:01:00:00:01", "Powered": dbus.Boolean(True),
                          "Discovering": dbus.Boolean(False), "Name": "hci0"})
        self.filters = []
        self.discovery_starts = 0

    @dbus.service.method(ADAPTER, in_signature="a{sv}")
    def SetDiscoveryFilter(self, filt):
        self.filters.append({str(k): str(v) for k, v in filt.items()})

    @dbus.service.method(ADAPTER)
    def StartDiscovery(self):
        if self.props["Discovering"]:
            raise Failed("org.bluez.Error.InProgress", "Operation already in progress")
        self.discovery_starts += 1
        self.set_props({"Discovering": dbus.Boolean(True)})
        GLib.timeout_add(5, self.world.discover)

    @dbus.service.method(ADAPTER)
    def StopDiscovery(self):
        if not self.props["Discovering"]:
            raise Failed("org.bluez.Error.Failed", "No discovery started")
        self.set_props({"Discovering": dbus.Boolean(False)})

    @dbus.service.method(ADAPTER, in_signature="o")
    def RemoveDevice(self, path):
        self.world.remove_device(str(path))


class Root(dbus.service.Object):
    def __init__(self, world):
        self.world = world
        super().__init__(world.bus, "/")

    @dbus.service.method(OM, out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        out = {}
        for obj in self.world.objects():
            out[dbus.ObjectPath(obj.path)] = {obj.iface: obj.props}
        return out

    @dbus.service.signal(OM, signature="oa{sa{sv}}")
    def InterfacesAdded(self, path, ifaces):
        pass

    @dbus.service.signal(OM, signature="oas")
    def InterfacesRemoved(self, path, ifaces):
        pass


class Control(dbus.service.Object):
    def __init__(self, world):
        self.world = world
        super().__init__(world.bus, "/test")

    @dbus.service.method(CONTROL, in_signature="s", out_signature="s")
    def Call(self, text):
        return json.dumps(self.world.control(json.loads(text)))


class World:
    def __init__(self, bus, with_adapter):
        self.bus = bus
        self.root = Root(self)
        self.adapter = Adapter(self) if with_adapter else None
        self.specs = {}
        self.devices = {}
        self.control_object = Control(self)
        GLib.timeout_add(150, self.tick)

    def objects(self):
        out = [self.adapter] if self.adapter else []
        for d in self.devices.values():
            out.append(d)
            out.extend(d.gatt)
        return out

    def added(self, obj):
        self.root.InterfacesAdded(dbus.ObjectPath(obj.path), {obj.iface: obj.props})

    def removed(self, obj):
        self.root.InterfacesRemoved(dbus.ObjectPath(obj.path), dbus.Array([obj.iface], signature="s"))

    def discover(self):
        if not self.adapter or not self.adapter.props["Discovering"]:
            return False
        for address, spec in self.specs.items():
            if address not in self.devices and spec.get("advertising", True):
                d = Device(self, spec)
                self.devices[address] = d
                self.added(d)
        return False

    def remove_device(self, path):
        for address, d in list(self.devices.items()):
            if d.path == path:
                d.go_offline()
                self.removed(d)
                d.remove_from_connection()
                del self.devices[address]

    def tick(self):
        # Advertisements keep coming while the adapter discovers.
        if self.adapter and self.adapter.props["Discovering"]:
            for d in self.devices.values():
                if not d.props["Connected"]:
                    rssi = int(d.props["RSSI"])
                    d.set_props({"RSSI": dbus.Int16(-60 if rssi != -60 else -61)})
        return True

    def device(self, msg):
        d = self.devices.get(msg["address"])
        if d is None:
            raise KeyError("no device " + msg["address"])
        return d

    def control(self, msg):
        op = msg["op"]
        if op == "add_device":
            self.specs[msg["address"]] = msg
            if self.adapter and self.adapter.props["Discovering"]:
                self.discover()
            return {"ok": True}
        if op == "set":
            d = self.device(msg)
            for key in ("mode", "touch", "write_error", "drop_mid_enrol", "connect_fail",
                        "never_resolve", "busy_once", "reply_delay_ms"):
                if key in msg:
                    setattr(d, key, msg[key])
            if "enrolled" in msg:
                d.enrolled = set(msg["enrolled"])
            if "bad_next" in msg:
                d.bad_next = list(msg["bad_next"])
            return {"ok": True}
        if op == "notify":
            self.device(msg).send_later([msg["frame"].encode()])
            return {"ok": True}
        if op == "connect_external":
            self.device(msg).come_online()
            return {"ok": True}
        if op == "drop":
            self.device(msg).go_offline()
            return {"ok": True}
        if op == "frames":
            return self.device(msg).frames
        if op == "clear_frames":
            self.device(msg).frames = []
            return {"ok": True}
        if op == "state":
            if msg["address"] not in self.devices:
                return {"present": False}
            d = self.device(msg)
            tx = getattr(d, "tx", None)
            return {"present": True, "connected": bool(d.props["Connected"]),
                    "enrolled": sorted(d.enrolled),
                    "notifying": bool(tx.props.get("Notifying")) if tx else False}
        if op == "adapter":
            if not self.adapter:
                return {"present": False}
            return {"present": True, "discovering": bool(self.adapter.props["Discovering"]),
                    "filters": self.adapter.filters,
                    "discovery_starts": self.adapter.discovery_starts}
        raise KeyError("unknown op " + op)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-adapter", action="store_true")
    args = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    import os
    bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
    world = World(bus, not args.no_adapter)
    name = dbus.service.BusName(BLUEZ, bus)  # owned while referenced
    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP,
                      lambda *a: (loop.quit(), False)[1])
    print("ready", flush=True)
    loop.run()
    del name, world


if __name__ == "__main__":
    main()
