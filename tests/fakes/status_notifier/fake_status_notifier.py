#!/usr/bin/python3
"""A stand-in StatusNotifier watcher and host on the session bus: the
org.kde.StatusNotifierWatcher a desktop panel runs, with the host it
registers, and the clicks a person makes on a tray icon.

JSON lines in on standard input, JSON lines out on standard output:
  {"event": "ready"}                       once started
  {"event": "item", "service": s, "path": p}   an icon registered itself
  {"event": "done", "cmd": c, ...}         after each command
  {"event": "error", "cmd": c, "error": text}
Commands:
  {"cmd": "watcher", "on": bool}   own or give up the watcher's name
  {"cmd": "host", "on": bool}      a host registers or leaves
  {"cmd": "menu", "label": text}   clicks the first icon's menu item of
                                   that label, through its dbusmenu
  {"cmd": "middle"}                a middle click on the first icon
Options: --no-watcher (start without the name), --no-host.
Ends when its standard input closes."""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"


def say(**fields):
    print(json.dumps(fields), flush=True)


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, WATCHER_PATH)
        self.bus = bus
        self.items = []  # (bus name, object path)
        self.host = False

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item gives its object path (its bus name is the sender) or a bus name.
        if service.startswith("/"):
            entry = (str(sender), str(service))
        else:
            entry = (str(service), "/StatusNotifierItem")
        if entry not in self.items:
            self.items.append(entry)
        self.StatusNotifierItemRegistered(entry[0] + entry[1])
        say(event="item", service=entry[0], path=entry[1])

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        self.set_host(True)

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostUnregistered(self):
        pass

    def properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(
                [n + p for n, p in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(self.host),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        props = self.properties()
        if interface != WATCHER or name not in props:
            raise dbus.exceptions.DBusException(
                "no such property", name="org.freedesktop.DBus.Error.UnknownProperty")
        return props[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties() if interface == WATCHER else {}

    def set_host(self, on):
        if on == self.host:
            return
        self.host = on
        if on:
            self.StatusNotifierHostRegistered()
        else:
            self.StatusNotifierHostUnregistered()

    def forget_owner(self, name):
        gone = [e for e in self.items if e[0] == name]
        for e in gone:
            self.items.remove(e)
            self.StatusNotifierItemUnregistered(e[0] + e[1])


def find_label(layout, label):
    """The id of the menu entry whose label is `label` (mnemonics ignored)."""
    item_id, props, children = layout
    if str(props.get("label", "")).replace("_", "") == label:
        return int(item_id)
    for child in children:
        found = find_label(child, label)
        if found is not None:
            return found
    return None


class Fake:
    def __init__(self, bus, watcher_on, host_on):
        self.bus = bus
        self.watcher = Watcher(bus)
        self.watcher.host = host_on
        self.name = None
        if watcher_on:
            self.own()
        bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged",
                                "org.freedesktop.DBus", "org.freedesktop.DBus")

    def own(self):
        self.name = dbus.service.BusName(WATCHER, self.bus, do_not_queue=True)

    def owner_changed(self, name, old, new):
        if old and not new:
            self.watcher.forget_owner(str(name))

    def first_item(self):
        if not self.watcher.items:
            raise RuntimeError("no icon has registered")
        name, path = self.watcher.items[0]
        return self.bus.get_object(name, path)

    def run(self, msg):
        cmd = msg.get("cmd")
        if cmd == "watcher":
            if msg["on"] and self.name is None:
                self.own()
            elif not msg["on"] and self.name is not None:
                self.bus.release_name(WATCHER)
                self.name = None
                self.watcher.items.clear()
            say(event="done", cmd=cmd)
        elif cmd == "host":
            self.watcher.set_host(bool(msg["on"]))
            say(event="done", cmd=cmd)
        elif cmd == "menu":
            item = self.first_item()
            menu_path = item.Get(ITEM, "Menu", dbus_interface=PROPS)
            menu = self.bus.get_object(self.watcher.items[0][0], menu_path)
            menu.AboutToShow(dbus.Int32(0), dbus_interface=MENU)
            _, layout = menu.GetLayout(dbus.Int32(0), dbus.Int32(-1),
                                       dbus.Array([], signature="s"), dbus_interface=MENU)
            item_id = find_label(layout, msg["label"])
            if item_id is None:
                raise RuntimeError("no menu item " + msg["label"])
            menu.Event(dbus.Int32(item_id), "clicked", dbus.Int32(0, variant_level=1),
                       dbus.UInt32(0), dbus_interface=MENU)
            say(event="done", cmd=cmd, label=msg["label"])
        elif cmd == "middle":
            # What panels send for a middle click on an Ayatana item.
            self.first_item().XAyatanaSecondaryActivate(dbus.UInt32(0), dbus_interface=ITEM)
            say(event="done", cmd=cmd)
        else:
            raise RuntimeError("unknown command")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    fake = Fake(bus, "--no-watcher" not in sys.argv, "--no-host" not in sys.argv)
    loop = GLib.MainLoop()

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        try:
            msg = json.loads(line)
        except ValueError:
            say(event="error", cmd=None, error="not JSON")
            return True
        try:
            fake.run(msg)
        except (dbus.exceptions.DBusException, RuntimeError, KeyError) as e:
            say(event="error", cmd=msg.get("cmd"), error=str(e))
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    say(event="ready")
    loop.run()


if __name__ == "__main__":
    main()
