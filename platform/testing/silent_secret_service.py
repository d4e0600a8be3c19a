#!/usr/bin/python3
"""A Secret Service that takes every call and never answers, like a keyring waiting on an
unlock prompt nobody sees. Owns org.freedesktop.secrets on the session bus, prints "ready"
once it does, and runs until killed."""
import dbus
import dbus.lowlevel
import dbus.mainloop.glib
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
held = []


def swallow(_connection, message):
    # Callers may address the unique name as well as the well-known one: every call is taken.
    if message.get_type() == dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL:
        held.append(message)  # kept, never answered
        return dbus.lowlevel.HANDLER_RESULT_HANDLED
    return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED


bus.add_message_filter(swallow)
bus.request_name('org.freedesktop.secrets')
print('ready', flush=True)
GLib.MainLoop().run()
