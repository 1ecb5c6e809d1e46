#!/usr/bin/python3
"""A stand-in for a desktop portal's global shortcuts on the suite's session bus, as a
compositor's portal back end serves them: org.freedesktop.portal.Desktop with the
GlobalShortcuts interface, which grants every session and binding at once and describes the
binding as KEYS. The compositor's own key binding reports a use: on SIGUSR1 the portal sends
Activated and Deactivated for every bound shortcut, with an activation token the compositor
gave for it (wl-input.py token), as portals since 2025 hand one with a use.

    shortcut-portal.py KEYS READY_FILE
READY_FILE is written once the portal's name is owned."""
import os
import signal
import subprocess
import sys

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.GlobalShortcuts"
XML = """<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <signal name="Deactivated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Session"><method name="Close"/></interface>
</node>"""

keys, ready = sys.argv[1], sys.argv[2]
node = Gio.DBusNodeInfo.new_for_xml(XML)
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
bound = {}  # session path: shortcut ids


def handle_path(kind, sender, options):
    token = options.get("handle_token", "t%d" % GLib.random_int())
    return "%s/%s/%s/%s" % (PATH, kind, sender[1:].replace(".", "_"), token)


def respond(request, results):
    # After the reply, as a portal answers once the user has chosen.
    GLib.idle_add(lambda: bus.emit_signal(None, request, "org.freedesktop.portal.Request", "Response",
                                          GLib.Variant("(ua{sv})", (0, results))) and False)


def call(connection, sender, path, interface, method, parameters, invocation):
    if interface == "org.freedesktop.portal.Session":
        bound.pop(path, None)
        invocation.return_value(None)
        return
    arguments = parameters.unpack()
    if method == "CreateSession":
        request = handle_path("request", sender, arguments[0])
        session = handle_path("session", sender, {"handle_token": arguments[0]["session_handle_token"]})
        bus.register_object(session, node.interfaces[1], call, None, None)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        respond(request, {"session_handle": GLib.Variant("s", session)})
    else:
        session, shortcuts, _parent, options = arguments
        bound[session] = [id for id, _ in shortcuts]
        request = handle_path("request", sender, options)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        described = [(id, {"trigger_description": GLib.Variant("s", keys)}) for id in bound[session]]
        respond(request, {"shortcuts": GLib.Variant("a(sa{sv})", described)})


def used():
    lib = os.path.dirname(os.path.abspath(__file__))
    token = subprocess.run([sys.executable, os.path.join(lib, "wl-input.py"), "token"], check=True,
                           capture_output=True, text=True).stdout.strip()
    now = GLib.get_real_time() // 1000
    for session, ids in bound.items():
        for id in ids:
            for name in ("Activated", "Deactivated"):
                bus.emit_signal(None, PATH, INTERFACE, name,
                                GLib.Variant("(osta{sv})",
                                             (session, id, now, {"activation_token": GLib.Variant("s", token)})))
    return True


bus.register_object(PATH, node.interfaces[0], call, lambda *_: GLib.Variant("u", 1), None)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                               lambda *_: open(ready, "w").close(), None)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, used)
GLib.MainLoop().run()
