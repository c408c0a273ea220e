#!/usr/bin/python3
"""Helpers for the desktop notification tests, on the session bus and on loopback.

  notify_tool.py monitor FILE SECONDS  record the notification traffic of the session bus for
                                       SECONDS: each Notify call with its arguments and the id
                                       answered, each ActionInvoked and NotificationClosed, one
                                       JSON object a line, written as it comes; prints "ready"
                                       once it watches
  notify_tool.py calls FILE            the clients' Notify calls of FILE in order (not those
                                       a service passes on), one line each:
                                       "replaces=R id=I app=A icon=N summary=S body=B
                                       actions=A hints=H" (body lines joined by "|", hints as
                                       key:value in key order, image-data as WxH)
  notify_tool.py signals FILE          the signals the clients' service sent, one "MEMBER ID
                                       ARG" line each
  notify_tool.py hang SECONDS          own org.freedesktop.Notifications and take every call
                                       without ever answering; prints "ready" once the name is
                                       owned, then one line per call taken ("GetCapabilities")
  notify_tool.py endpoint PORTFILE STATEFILE SECONDS
                                       a TCP port of 127.0.0.1 (written to PORTFILE) that
                                       accepts and closes connections while STATEFILE holds
                                       "up", and refuses them otherwise (bound, not listening)
"""
import json
import os
import socket
import sys
import time

from gi.repository import Gio, GLib

IFACE = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


def session_bus():
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def plain(value):
    """A D-Bus value as JSON takes it; a picture as its size."""
    if isinstance(value, (list, tuple)) and len(value) == 7 and isinstance(value[6], (bytes, list)):
        return f"{value[0]}x{value[1]}"
    if isinstance(value, bytes):
        return len(value)
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return value


def monitor(path, seconds):
    bus = session_bus()
    rules = [f"interface='{IFACE}'", "type='method_return'", "type='error'"]
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                  "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                  GLib.Variant("(asu)", (rules, 0)), None, Gio.DBusCallFlags.NONE, -1, None)
    calls = {}  # (sender, serial) of a Notify call
    out = open(path, "a", buffering=1)

    def write(entry):
        entry["time"] = int(time.time() * 1000)
        out.write(json.dumps(entry) + "\n")

    def seen(_bus, message, _incoming):
        kind = message.get_message_type()
        body = message.get_body()
        args = body.unpack() if body is not None else ()
        if kind == Gio.DBusMessageType.METHOD_CALL and message.get_interface() == IFACE:
            entry = {"kind": "call", "member": message.get_member(),
                     "sender": message.get_sender(), "serial": message.get_serial(),
                     "destination": message.get_destination()}
            if message.get_member() == "Notify":
                app, replaces, icon, summary, text, actions, hints, timeout = args
                entry.update(app=app, replaces=replaces, icon=icon, summary=summary, body=text,
                             actions=list(actions), hints=plain(hints), timeout=timeout)
                calls[(message.get_sender(), message.get_serial())] = True
            write(entry)
        elif kind == Gio.DBusMessageType.METHOD_RETURN:
            key = (message.get_destination(), message.get_reply_serial())
            if calls.pop(key, None):
                write({"kind": "id", "to": key[0], "reply": key[1], "id": args[0],
                       "sender": message.get_sender()})
        elif kind == Gio.DBusMessageType.ERROR:
            key = (message.get_destination(), message.get_reply_serial())
            if calls.pop(key, None):
                write({"kind": "error", "to": key[0], "reply": key[1],
                       "error": message.get_error_name()})
        elif kind == Gio.DBusMessageType.SIGNAL and message.get_interface() == IFACE:
            write({"kind": "signal", "member": message.get_member(),
                   "sender": message.get_sender(), "args": plain(list(args))})
        return None

    bus.add_filter(seen)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    GLib.timeout_add_seconds(seconds, loop.quit)
    loop.run()
    return 0


def entries(path):
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


def clients_calls(recorded):
    """The Notify calls of the clients: not those a service passes on to another (GNOME's
    notification service hands each call to the shell)."""
    shown = [e for e in recorded if e["kind"] == "call" and e["member"] == "Notify"]
    services = {e["destination"] for e in shown}
    return [e for e in shown if e["sender"] not in services]


def calls(path):
    recorded = entries(path)
    answers = {(e["to"], e["reply"]): e for e in recorded if e["kind"] in ("id", "error")}
    for call in clients_calls(recorded):
        answer = answers.get((call["sender"], call["serial"]), {})
        hints = " ".join(f"{k}:{json.dumps(v)}" for k, v in sorted(call["hints"].items()))
        print(f"replaces={call['replaces']} id={answer.get('id', answer.get('error', '-'))} "
              f"app={call['app']} icon={call['icon']} summary={call['summary']} "
              f"body={call['body'].replace(chr(10), '|')} actions={','.join(call['actions'])} "
              f"hints={hints}")
    return 0


def signals(path):
    recorded = entries(path)
    services = {e["destination"] for e in clients_calls(recorded)}
    for e in recorded:
        if e["kind"] == "signal" and e["sender"] in services:
            print(e["member"], *e["args"])
    return 0


INTROSPECTION = f"""<node><interface name="{IFACE}">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{{sv}}" direction="in"/><arg type="i" direction="in"/>
    <arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
</interface></node>"""


def hang(seconds):
    bus = session_bus()
    held = []  # the calls taken, never answered

    def called(_bus, _sender, _path, _iface, method, _params, invocation):
        held.append(invocation)
        print(method, flush=True)

    info = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION).interfaces[0]
    bus.register_object(PATH, info, called, None, None)
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "RequestName", GLib.Variant("(su)", (IFACE, 4)), None,
                  Gio.DBusCallFlags.NONE, -1, None)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    GLib.timeout_add_seconds(seconds, loop.quit)
    loop.run()
    return 0


def endpoint(port_file, state_file, seconds):
    def bound(port=0):
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", port))
        return s

    s = bound()
    port = s.getsockname()[1]
    with open(port_file + ".new", "w") as f:
        f.write(f"{port}\n")
    os.rename(port_file + ".new", port_file)
    listening = False
    end = time.time() + seconds
    while time.time() < end:
        try:
            with open(state_file) as f:
                up = f.read().strip() == "up"
        except OSError:
            up = False
        if up and not listening:
            s.listen(16)
            s.settimeout(0.05)
            listening = True
        elif not up and listening:
            s.close()  # a new socket on the same port, bound but not listening: refused
            s = bound(port)
            listening = False
        if listening:
            try:
                connection, _ = s.accept()
                connection.close()
            except OSError:
                pass
        else:
            time.sleep(0.05)
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "monitor":
        return monitor(argv[2], int(argv[3]))
    if len(argv) == 3 and argv[1] == "calls":
        return calls(argv[2])
    if len(argv) == 3 and argv[1] == "signals":
        return signals(argv[2])
    if len(argv) == 3 and argv[1] == "hang":
        return hang(int(argv[2]))
    if len(argv) == 5 and argv[1] == "endpoint":
        return endpoint(argv[2], argv[3], int(argv[4]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
