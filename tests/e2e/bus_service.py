"""What the stand-in services on the test's session bus share: each event as one JSON line on standard output, and a
main loop that owns the service's name, reads one command a line from standard input, and ends when standard input
closes or the name is lost.
"""

import json
import sys

from gi.repository import Gio, GLib


def say(value):
    print(json.dumps(value, ensure_ascii=False), flush=True)


def serve(name, on_bus, on_command=None):
    """Owns `name` on the session bus and calls on_bus(connection) once the bus is there; prints {"ready": true} once
    the name is owned. With on_command, calls it with each line of standard input and ends when that closes."""
    loop = GLib.MainLoop()

    def read(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        on_command(line)
        return True

    Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.NONE, lambda connection, _: on_bus(connection),
                     lambda *args: say({"ready": True}), lambda *args: loop.quit())
    if on_command is not None:
        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN,
                          read)
    loop.run()
