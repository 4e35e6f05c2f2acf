"""A stand-in for the desktop's notification service (org.freedesktop.Notifications) on the session bus that the
test starts. It records every Notify call as one JSON line on standard output ({"notify": [id, app, title, body,
actions, hints]}, {"close": id}) and, for each line "click ID TOKEN" on standard input, sends what a desktop sends
when the user clicks a notification: ActivationToken(ID, TOKEN) unless TOKEN is "-", then ActionInvoked(ID,
"default"). It prints {"ready": true} once it owns the name. With "--capabilities-delay SECONDS" it answers
GetCapabilities that much later, as a service that is slow to start does.
"""

import argparse

from gi.repository import Gio, GLib

from bus_service import say, serve

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"


class Service:
    def __init__(self):
        self.next_id = 1
        self.connection = None

    def call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "GetCapabilities":
            # "body-markup": the shell must escape a page's text.
            answer = GLib.Variant("(as)", (["body", "body-markup", "actions"],))
            if options.capabilities_delay > 0:
                GLib.timeout_add(int(options.capabilities_delay * 1000),
                                 lambda: invocation.return_value(answer) and False)
            else:
                invocation.return_value(answer)
        elif method == "Notify":
            app, _, _, title, body, actions, hints, _ = parameters.unpack()
            number = self.next_id
            self.next_id += 1
            say({"notify": [number, app, title, body, actions, {k: str(v) for k, v in hints.items()}]})
            invocation.return_value(GLib.Variant("(u)", (number,)))
        elif method == "CloseNotification":
            say({"close": parameters.unpack()[0]})
            invocation.return_value(None)
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "test", "1", "1.2")))

    def emit(self, signal, value):
        self.connection.emit_signal(None, PATH, NAME, signal, value)

    def command(self, line):
        parts = line.split()
        if parts and parts[0] == "click":
            number = int(parts[1])
            if parts[2] != "-":
                self.emit("ActivationToken", GLib.Variant("(us)", (number, parts[2])))
            self.emit("ActionInvoked", GLib.Variant("(us)", (number, "default")))
            self.connection.flush_sync(None)
            say({"clicked": number})

    def bus_acquired(self, connection):
        self.connection = connection
        info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
        connection.register_object(PATH, info, self.call, None, None)


parser = argparse.ArgumentParser()
parser.add_argument("--capabilities-delay", type=float, default=0)
options = parser.parse_args()
service = Service()
serve(NAME, service.bus_acquired, service.command)
