#!/usr/bin/python3
"""Reads the desktop's accessibility tree over AT-SPI, as a screen reader does.

  a11y_tool.py tree APP [ROLE]   the tree of the application named APP (of its first object of
                                 ROLE, e.g. "dialog"): one "role|name|description" line per
                                 object, children indented by two blanks; text fields also say
                                 the name of the label that labels them ("labelled by NAME")
  a11y_tool.py focus APP SECONDS the objects of APP (sent by APP or in its tree) that get the
                                 focus within SECONDS (menu items as they are gone through),
                                 one "name|key binding" line each (the binding of the object's
                                 first action, e.g. "Alt+S" or GTK's "s;;"; empty when it has
                                 none)
  a11y_tool.py names APP SECONDS the accessible names APP announces (name-change events of its
                                 windows) within SECONDS, one a line, printed as they come

Exits 1 when the application or the object is not there.
"""
import sys

import pyatspi
from gi.repository import GLib


def find_app(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def walk(obj, depth=0):
    yield obj, depth
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def labelled_by(obj):
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                return relation.getTarget(i).name
    return None


def line(obj, depth):
    text = "  " * depth + f"{obj.getRoleName()}|{obj.name}|{obj.description}"
    label = labelled_by(obj)
    if label is not None:
        text += f"|labelled by {label}"
    return text


def tree(app, role=None):
    root = app
    if role is not None:
        root = next((o for o, _ in walk(app) if o.getRoleName() == role), None)
        if root is None:
            return 1
    for obj, depth in walk(root):
        print(line(obj, depth))
    return 0


def key_binding(obj):
    try:
        action = obj.queryAction()
    except NotImplementedError:
        return ""
    return action.getKeyBinding(0) if action.nActions > 0 else ""


def from_app(event, app_name):
    """The event comes from APP: APP sent it, or its object is in APP's tree. A process whose
    tree another one embeds (a panel plugin's in the panel's) sends its events itself, but its
    objects are in the embedding application's tree only once that has embedded it."""
    if event.host_application.name == app_name:
        return True
    return event.sender is not None and event.sender.name == app_name


def listen(app_name, seconds, kind, wanted, say=lambda obj: obj.name):
    """Prints `say` of the source of each event of `kind` from APP for which `wanted` holds,
    for SECONDS; "listening" first, once the listener is in place."""
    loop = GLib.MainLoop()

    def on_event(event):
        try:
            if from_app(event, app_name) and wanted(event):
                print(say(event.source), flush=True)
        except Exception:  # an object that is already gone
            pass

    pyatspi.Registry.registerEventListener(on_event, kind)
    print("listening", flush=True)
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()
    return 0


def names(app_name, seconds):
    return listen(app_name, seconds, "object:property-change:accessible-name",
                  lambda e: e.source.getRoleName() in ("frame", "window", "dialog"))


def focus(app_name, seconds):
    return listen(app_name, seconds, "object:state-changed:focused", lambda e: e.detail1 == 1,
                  lambda obj: f"{obj.name}|{key_binding(obj)}")


def main(argv):
    if len(argv) < 3 or argv[1] not in ("tree", "focus", "names"):
        print(__doc__, file=sys.stderr)
        return 2
    if argv[1] == "names":
        return names(argv[2], float(argv[3]))
    if argv[1] == "focus":
        return focus(argv[2], float(argv[3]))
    app = find_app(argv[2])
    if app is None:
        return 1
    return tree(app, argv[3] if len(argv) > 3 else None)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
