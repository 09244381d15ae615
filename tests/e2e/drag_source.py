"""A window that drags one file into whatever it is dropped on, as a file manager does.

Usage: drag_source.py FILE X Y  -- shows a 200 x 120 window at (X, Y) offering FILE as
text/uri-list; prints "ready" once it is mapped, then for each drag "drag-begin" and
"drag-end XID ACTION", XID being the last window the drag reached (0 for none) and
ACTION the drag action that window took it with (0 for a refused drop).
"""
import sys
from pathlib import Path

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402,F401

uri = Path(sys.argv[1]).resolve().as_uri()
x, y = int(sys.argv[2]), int(sys.argv[3])

window = Gtk.Window(title="lumo-drag-source")
window.set_default_size(200, 120)
window.set_keep_above(True)
# A press on it must not take the focus from the window the drag goes to.
window.set_accept_focus(False)
window.set_focus_on_map(False)
window.move(x, y)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                    Gdk.DragAction.COPY | Gdk.DragAction.LINK | Gdk.DragAction.MOVE)
box.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris([uri]))
reached = {"xid": 0}


def watch(context):
    dest = context.get_dest_window()
    if dest is not None:
        reached["xid"] = dest.get_xid()
    return True


def begin(_w, context):
    reached["xid"] = 0
    reached["timer"] = GLib.timeout_add(20, watch, context)
    print("drag-begin", flush=True)


def end(_w, context):
    watch(context)
    GLib.source_remove(reached["timer"])
    print("drag-end", reached["xid"], int(context.get_selected_action()), flush=True)


box.connect("drag-begin", begin)
box.connect("drag-end", end)
window.connect("destroy", Gtk.main_quit)


def ready(*_):
    GLib.timeout_add(200, lambda: print("ready", flush=True) and False)


window.connect("map-event", ready)
window.show_all()
Gtk.main()
