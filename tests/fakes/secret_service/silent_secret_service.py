#!/usr/bin/python3
"""A Secret Service that owns its bus name and never answers a call.

Stands for a keyring daemon that was activated but waits on an unlock prompt
nobody answers. Prints "ready" once the name is owned. Counts the calls it
swallows: the method Calls of com.kastorvin.test.Recorder (any path) answers
that count, so a test can tell whether the service was asked at all."""
import sys

import dbus
import dbus.lowlevel
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

RECORDER = "com.kastorvin.test.Recorder"
swallowed = 0


def swallow_calls(connection, message):
    global swallowed
    if not isinstance(message, dbus.lowlevel.MethodCallMessage):
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
    if message.get_interface() == RECORDER and message.get_member() == "Calls":
        reply = dbus.lowlevel.MethodReturnMessage(message)
        reply.append(dbus.UInt32(swallowed))
        connection.send_message(reply)
        return dbus.lowlevel.HANDLER_RESULT_HANDLED
    swallowed += 1
    return dbus.lowlevel.HANDLER_RESULT_HANDLED


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    bus.add_message_filter(swallow_calls)
    bus.request_name("org.freedesktop.secrets", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
