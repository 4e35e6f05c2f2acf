"""A stand-in for the desktop's session manager (org.gnome.SessionManager) on the session bus that the test starts.
It registers every client that calls RegisterClient, each on a path of its own ({"registered": [app_id, startup_id]}
on standard output; the desktop's accessibility bus registers too), and records every EndSessionResponse
({"response": [app_id, is_ok, reason]}). For each line "SIGNAL APP_ID" on standard input, SIGNAL one of "query",
"end", "cancel" and "stop", it sends the clients of APP_ID QueryEndSession, EndSession, CancelEndSession or Stop, as
a session manager does when the user logs out. It prints {"ready": true} once it owns the name.
"""

from gi.repository import Gio, GLib

from bus_service import say, serve

MANAGER = """
<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="o" direction="out"/>
    </method>
  </interface>
</node>
"""
CLIENT = """
<node>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse"><arg type="b" direction="in"/><arg type="s" direction="in"/></method>
    <signal name="Stop"/>
    <signal name="QueryEndSession"><arg type="u"/></signal>
    <signal name="EndSession"><arg type="u"/></signal>
    <signal name="CancelEndSession"/>
  </interface>
</node>
"""
NAME = "org.gnome.SessionManager"
PATH = "/org/gnome/SessionManager"
CLIENT_INTERFACE = "org.gnome.SessionManager.ClientPrivate"
SIGNALS = {
    "query": ("QueryEndSession", GLib.Variant("(u)", (0,))),
    "end": ("EndSession", GLib.Variant("(u)", (0,))),
    "cancel": ("CancelEndSession", None),
    "stop": ("Stop", None),
}


class Service:
    def __init__(self):
        self.connection = None
        self.clients = {}  # path: (app id, unique bus name)
        self.client_info = Gio.DBusNodeInfo.new_for_xml(CLIENT).interfaces[0]

    def manager_call(self, connection, sender, path, interface, method, parameters, invocation):
        app_id, startup_id = parameters.unpack()
        client_path = f"{PATH}/Client{len(self.clients) + 1}"
        connection.register_object(client_path, self.client_info, self.client_call, None, None)
        self.clients[client_path] = (app_id, sender)
        say({"registered": [app_id, startup_id]})
        invocation.return_value(GLib.Variant("(o)", (client_path,)))

    def client_call(self, connection, sender, path, interface, method, parameters, invocation):
        is_ok, reason = parameters.unpack()
        say({"response": [self.clients[path][0], is_ok, reason]})
        invocation.return_value(None)

    def command(self, line):
        signal, app_id = line.split()
        name, value = SIGNALS[signal]
        for client_path, (client_app, client) in self.clients.items():
            if client_app == app_id:
                self.connection.emit_signal(client, client_path, CLIENT_INTERFACE, name, value)
        self.connection.flush_sync(None)
        say({"sent": name})

    def bus_acquired(self, connection):
        self.connection = connection
        connection.register_object(PATH, Gio.DBusNodeInfo.new_for_xml(MANAGER).interfaces[0], self.manager_call,
                                   None, None)



service = Service()
serve(NAME, service.bus_acquired, service.command)
