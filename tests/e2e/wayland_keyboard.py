"""Real key presses on a headless mutter, through its remote desktop service (org.gnome.Mutter.RemoteDesktop) on
the compositor's session bus, as a remote desktop client sends them: the compositor turns each into the key
event of its own keyboard, with its keymap.

Reads lines from standard input: "key COMBO" (e.g. "ctrl+shift+z", "Return") presses and releases the keys
of COMBO, the modifiers around the last one; "type TEXT" types each character. Prints {"ready": true} once the
session has started and {"done": N} after the Nth line. Ends with its input.
"""

import json
import sys

from gi.repository import Gio, GLib

MODIFIERS = {"ctrl": 0xFFE3, "shift": 0xFFE1, "alt": 0xFFE9}
NAMED = {"Return": 0xFF0D, "Escape": 0xFF1B, "Tab": 0xFF09, "F3": 0xFFC0, "F4": 0xFFC1, "F5": 0xFFC2,
         "BackSpace": 0xFF08, "Left": 0xFF51, "Right": 0xFF53, "Home": 0xFF50}


def keysym(name):
    if name in NAMED:
        return NAMED[name]
    code = ord(name)
    return code if code < 0x100 else 0x01000000 + code


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def call(path, interface, method, parameters=None, reply=None):
        return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, parameters,
                             GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 10000, None)

    session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession",
                   reply="(o)").unpack()[0]
    interface = "org.gnome.Mutter.RemoteDesktop.Session"
    call(session, interface, "Start")

    def press(symbol, pressed):
        call(session, interface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (symbol, pressed)))

    print(json.dumps({"ready": True}), flush=True)
    for number, line in enumerate(sys.stdin, 1):
        command, _, argument = line.rstrip("\n").partition(" ")
        if command == "key":
            *modifiers, last = argument.split("+")
            held = [MODIFIERS[m] for m in modifiers]
            for symbol in held:
                press(symbol, True)
            press(keysym(last), True)
            press(keysym(last), False)
            for symbol in reversed(held):
                press(symbol, False)
        elif command == "type":
            for character in argument:
                press(keysym(character), True)
                press(keysym(character), False)
        print(json.dumps({"done": number}), flush=True)
    call(session, interface, "Stop")


if __name__ == "__main__":
    main()
