"""An ordinary opaque window laid over a rectangle of the screen, as another program's
window that the user brings over the pet would be.

Usage: cover_window.py X Y WIDTH HEIGHT -- shows an undecorated, always-on-top window
there; prints "ready" once it is mapped and stays until it is ended."""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

x, y, width, height = (int(v) for v in sys.argv[1:5])

window = Gtk.Window(title="lumo-cover")
window.set_decorated(False)
window.set_keep_above(True)
window.set_accept_focus(False)
window.set_focus_on_map(False)
window.set_default_size(width, height)
window.move(x, y)
window.connect("map-event", lambda *_: print("ready", flush=True))
window.connect("destroy", Gtk.main_quit)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, Gtk.main_quit)
window.show_all()
Gtk.main()
