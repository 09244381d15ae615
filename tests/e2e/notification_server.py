"""A freedesktop notification server on the test's session bus that keeps what it is sent.

    with NotificationServer() as server:
        ...
        server.wait_for(lambda n: n["summary"] == "⏰ 喝水")
"""
import threading
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>
"""


class NotificationServer:
    NAME = "org.freedesktop.Notifications"

    def __init__(self):
        self.received = []
        self._lock = threading.Lock()
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._owned = threading.Event()
        self._failed = None
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        if not self._owned.wait(10) or self._failed:
            raise RuntimeError(f"could not own {self.NAME}: {self._failed}")
        return self

    def __exit__(self, *exc):
        def stop():
            Gio.bus_unown_name(self._owner)
            self._bus.unregister_object(self._registration)
            self._bus.flush_sync(None)
            self._loop.quit()
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, stop)
        self._thread.join(10)

    def _run(self):
        self._context.push_thread_default()
        try:
            self._bus = bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
            info = Gio.DBusNodeInfo.new_for_xml(_XML).interfaces[0]
            self._registration = bus.register_object("/org/freedesktop/Notifications", info, self._call, None, None)
            self._owner = Gio.bus_own_name_on_connection(bus, self.NAME, Gio.BusNameOwnerFlags.NONE,
                                                         lambda *a: self._owned.set(), self._lost)
            self._loop.run()
        except Exception as e:  # reported to the test through __enter__
            self._failed = e
            self._owned.set()
        finally:
            self._context.pop_thread_default()

    def _lost(self, *args):
        self._failed = "name lost"
        self._owned.set()

    def _call(self, _bus, _sender, _path, _iface, method, params, invocation):
        if method == "Notify":
            app, _replaces, _icon, summary, body, _actions, hints, timeout = params.unpack()
            with self._lock:
                self.received.append({"app": app, "summary": summary, "body": body, "hints": hints,
                                      "timeout": timeout, "at": time.time()})
                nid = len(self.received)
            invocation.return_value(GLib.Variant("(u)", (nid,)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("lumo-e2e", "lumo", "1", "1.2")))
        else:
            invocation.return_value(None)

    def notifications(self):
        with self._lock:
            return list(self.received)

    def wait_for(self, match, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = [n for n in self.notifications() if match(n)]
            if found:
                return found
            time.sleep(0.1)
        raise AssertionError(f"no matching notification within {timeout}s; got {self.notifications()!r}")
