"""A stand-in for the desktop's file manager service (org.freedesktop.FileManager1) on the session bus that the
test starts. It records every ShowItems, ShowFolders and ShowItemProperties call as one JSON line on standard
output ({"ShowItems": [uris, startup_id]}) and prints {"ready": true} once it owns the name.
"""

from gi.repository import Gio

from bus_service import say, serve

INTERFACE = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""
NAME = "org.freedesktop.FileManager1"
PATH = "/org/freedesktop/FileManager1"


def call(connection, sender, path, interface, method, parameters, invocation):
    say({method: list(parameters.unpack())})
    invocation.return_value(None)


def bus_acquired(connection):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object(PATH, info, call, None, None)


serve(NAME, bus_acquired)
