#!/usr/bin/python3
"""Stands in for the desktop's system prompter, the dialog through which
gnome-keyring asks the person for a keyring password.

Owns org.gnome.keyring.SystemPrompter on the session bus and speaks the
keyring daemon's prompter protocol (org.gnome.keyring.internal.Prompter at
/org/gnome/keyring/Prompter, answers through the caller's
org.gnome.keyring.internal.Prompter.Callback). Prints "ready" once the name is
owned and "asked <kind>" when a prompt is shown; holds every prompt until a
line on stdin: "dismiss" answers them as cancelled by the person, "report"
prints "asked <count>" (prompts shown so far). Ends when stdin closes."""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PROMPTER = "org.gnome.keyring.internal.Prompter"
CALLBACK = "org.gnome.keyring.internal.Prompter.Callback"


class Prompter(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/gnome/keyring/Prompter")
        self.bus = bus
        self.shown = 0
        self.waiting = []  # (caller, callback path, exchange)

    def _callback(self, caller, path):
        return dbus.Interface(self.bus.get_object(caller, path, introspect=False), CALLBACK)

    def _later(self, caller, path, method, *args):
        def call():
            getattr(self._callback(caller, path), method)(*args, ignore_reply=True)
            return False
        GLib.idle_add(call)

    @dbus.service.method(PROMPTER, in_signature="o", sender_keyword="caller")
    def BeginPrompting(self, callback, caller=None):
        # An empty reply says the prompter is ready for the prompt itself.
        self._later(caller, callback, "PromptReady", "", dbus.Dictionary({}, signature="sv"), "")

    @dbus.service.method(PROMPTER, in_signature="osa{sv}s", sender_keyword="caller")
    def PerformPrompt(self, callback, kind, _properties, exchange, caller=None):
        self.shown += 1
        print("asked", kind, flush=True)
        self.waiting.append((caller, callback, exchange))

    @dbus.service.method(PROMPTER, in_signature="o", sender_keyword="caller")
    def StopPrompting(self, callback, caller=None):
        self._later(caller, callback, "PromptDone")

    def command(self, line):
        if line == "dismiss":
            for caller, callback, exchange in self.waiting:
                self._later(caller, callback, "PromptReady", "no",
                            dbus.Dictionary({}, signature="sv"), exchange)
            self.waiting = []
        elif line == "report":
            print("asked", self.shown, flush=True)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    prompter = Prompter(bus)
    bus.request_name("org.gnome.keyring.SystemPrompter", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    loop = GLib.MainLoop()

    def on_input(_source, _condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        prompter.command(line.strip())
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    print("ready", flush=True)
    loop.run()


if __name__ == "__main__":
    sys.exit(main())
