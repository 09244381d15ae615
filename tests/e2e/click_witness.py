"""A plain window that records the clicks it receives, as any application under the pet would.

Usage: click_witness.py X Y WIDTH HEIGHT -- shows the window at (X, Y); prints "ready" once
it is mapped, then "press X Y" (root coordinates) for every button press it receives.
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

x, y, width, height = map(int, sys.argv[1:5])
window = Gtk.Window(title="lumo-click-witness")
window.set_default_size(width, height)
window.set_decorated(False)
window.move(x, y)
window.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)


def pressed(_widget, event):
    print(f"press {int(event.x_root)} {int(event.y_root)}", flush=True)
    return True


def mapped(*_):
    print("ready", flush=True)


window.connect("button-press-event", pressed)
window.connect("map-event", mapped)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
