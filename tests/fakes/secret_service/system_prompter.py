#!/usr/bin/python3
"""Stands in for the desktop's system prompter, the dialog through which
gnome-keyring asks the person for a keyring password.

Owns org.gnome.keyring.SystemPrompter on the session bus and speaks the
keyring daemon's prompter protocol (org.gnome.keyring.internal.Prompter at
/org/gnome/keyring/Prompter, answers through the caller's
org.gnome.keyring.internal.Prompter.Callback). Prints "ready" once the name is
owned and "asked <kind>" when a prompt is shown; holds every prompt until a
line on stdin: "dismiss" answers them as cancelled by the person, "answer
<password>" as the person typing that password, "report" prints "asked
<count>" (prompts shown so far). Ends when stdin closes.

A password travels in the daemon's secret exchange ("[sx-aes-1]": DH in the
1536-bit MODP group of RFC 3526, HKDF-SHA256 to a 16-byte key, AES-128-CBC
with PKCS#7 padding, fields in Base64)."""
import base64
import os
import sys

from cryptography.hazmat.primitives import hashes, padding
from cryptography.hazmat.primitives.asymmetric import dh
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

MODP_1536 = int(
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A0879"
    "8E3404DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B"
    "0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA4836"
    "1C55D39A69163FA8FD24CF5F83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804"
    "F1746C08CA237327FFFFFFFFFFFFFFFF", 16)


def exchange_fields(text):
    fields = {}
    for line in text.splitlines():
        if "=" in line:
            name, value = line.split("=", 1)
            fields[name.strip()] = value.strip()
    return fields


def seal_for_exchange(exchange, secret):
    """The reply to the daemon's exchange text, carrying `secret`."""
    peer = int.from_bytes(base64.b64decode(exchange_fields(exchange)["public"]), "big")
    numbers = dh.DHParameterNumbers(MODP_1536, 2)
    own = numbers.parameters().generate_private_key()
    shared = own.exchange(dh.DHPublicNumbers(peer, numbers).public_key())
    key = HKDF(algorithm=hashes.SHA256(), length=16, salt=None, info=None).derive(shared)
    iv = os.urandom(16)
    padder = padding.PKCS7(128).padder()
    body = padder.update(secret.encode()) + padder.finalize()
    encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    sealed = encryptor.update(body) + encryptor.finalize()
    public = own.public_key().public_numbers().y
    public_bytes = public.to_bytes((public.bit_length() + 7) // 8, "big")
    return ("[sx-aes-1]\npublic=" + base64.b64encode(public_bytes).decode() +
            "\nsecret=" + base64.b64encode(sealed).decode() +
            "\niv=" + base64.b64encode(iv).decode() + "\n")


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
        elif line.startswith("answer "):
            for caller, callback, exchange in self.waiting:
                self._later(caller, callback, "PromptReady", "yes",
                            dbus.Dictionary({}, signature="sv"),
                            seal_for_exchange(exchange, line[len("answer "):]))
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
