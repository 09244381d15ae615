"""The search window and its shortcut, and launching programs, on the real binary."""
import json
import subprocess
import time

import pytest

from harness import Desktop


def _search_window(app, visible=True, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if "search" in app.windows():
            w = app.window("search")
            if w["visible"] == visible:
                return w
        time.sleep(0.1)
    raise AssertionError(f"search window never became visible={visible}:\n{app.log()[-2000:]}")


def _shown_at(app, x, y):
    """The search window once it is shown and the window manager has placed it (or 10 s passed)."""
    _search_window(app)
    return _wait_window(app, lambda w: (w["outer"]["x"], w["outer"]["y"]) == (x, y))


def _wait_window(app, ready, label="search", timeout=10):
    deadline = time.time() + timeout
    while True:
        w = app.window(label)
        if ready(w) or time.time() > deadline:
            return w
        time.sleep(0.1)


def _count(app, window, event):
    key = "__count_" + event.replace("-", "_")
    app.eval(window, f"window.{key} = 0; await lumo.listen({json.dumps(event)}, () => window.{key}++); return null;")
    return lambda: app.eval(window, f"return window.{key};")


def test_shortcut_creates_toggles_and_recentres_the_search_window(app, desktop):
    focus_events = _count(app, "main", "search-focus-input")
    desktop.xdotool("key", "ctrl+shift+space")
    # Centred in the work area of the focused window's monitor (the only one: 1920 x 1080).
    w = _shown_at(app, (1920 - 1080) // 2, (1080 - 86) // 2)
    assert w["innerLogical"] == {"width": 1080.0, "height": 86.0}
    assert (w["outer"]["x"], w["outer"]["y"]) == (420, 497)
    assert w["keepAbove"] and w["skipTaskbar"] and not w["decorated"]
    app.wait_until("main", "return window.__count_search_focus_input === 1")
    app.wait_started("search")
    app.snapshot("search", "search-window-shortcut")

    # Moved elsewhere (as a window manager would; the launcher page may not move its
    # window itself), then hidden and shown again.
    desktop.xdotool("windowmove", w["xid"], 10, 20)
    moved = _wait_window(app, lambda v: (v["outer"]["x"], v["outer"]["y"]) == (10, 20))
    assert (moved["outer"]["x"], moved["outer"]["y"]) == (10, 20)
    desktop.xdotool("key", "ctrl+shift+space")
    _search_window(app, visible=False)
    desktop.xdotool("key", "ctrl+shift+space")
    w = _shown_at(app, 420, 497)
    assert (w["outer"]["x"], w["outer"]["y"]) == (420, 497)
    assert focus_events() == 2


def test_keys_typed_right_after_the_shortcut_reach_the_input(app, desktop):
    def typed(text):
        """The input's text once it is as long as `text`, or after 10 s."""
        deadline = time.time() + 10
        while True:
            v = app.eval("search", "return document.getElementById('search-input').value")
            if len(v) >= len(text) or time.time() > deadline:
                return v
            time.sleep(0.1)

    desktop.xdotool("key", "ctrl+shift+space")
    _search_window(app)
    app.wait_started("search")
    # Nobody clicked: the window took focus and the page put it in the input.
    desktop.xdotool("type", "--delay", "20", "note")
    assert typed("note") == "note"
    assert app.window("search")["focused"]

    # Focus moved elsewhere in the page (a button, the page itself): typing still fills the input.
    app.eval("search", "const i = document.getElementById('search-input'); i.value = ''; i.blur(); return null;")
    desktop.xdotool("type", "--delay", "20", "pad")
    assert typed("pad") == "pad"

    # Hidden like that and shown again: from the moment the page learns it has the focus,
    # the keys typed all land in the input.
    desktop.xdotool("key", "ctrl+shift+space")
    _search_window(app, visible=False)
    app.eval("search", "const i = document.getElementById('search-input'); i.value = ''; i.blur(); return null;")
    desktop.xdotool("key", "ctrl+shift+space")
    app.wait_until("search", "return document.hasFocus()", interval=0.01)
    desktop.xdotool("type", "--delay", "20", "go")
    assert typed("go") == "go"
    app.snapshot("search", "search-window-typed")


@pytest.fixture(scope="module")
def two_monitors():
    d = Desktop(heads=2)
    yield d
    d.close()


def _focus_a_window_at(desktop, x, y, title):
    """A plain X client placed at (x, y) and given focus, as the window the user works in."""
    proc = subprocess.Popen(["xmessage", "-geometry", f"+{x}+{y}", "-title", title, title], env=desktop.env(),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wid = desktop.xdotool("search", "--sync", "--name", f"^{title}$").split()[0]
    desktop.xdotool("windowactivate", "--sync", wid)
    return proc


def test_shortcut_follows_the_monitor_of_the_focused_window(launch_on, profile, two_monitors):
    app = launch_on(two_monitors, profile)
    app.wait_started("main")
    clients = [_focus_a_window_at(two_monitors, 2400, 300, "right-hand-work")]
    try:
        two_monitors.xdotool("key", "ctrl+shift+space")
        w = _shown_at(app, 1920 + 420, 497)
        assert (w["outer"]["x"], w["outer"]["y"]) == (1920 + 420, 497)
        two_monitors.xdotool("key", "ctrl+shift+space")
        _search_window(app, visible=False)

        clients.append(_focus_a_window_at(two_monitors, 200, 600, "left-hand-work"))
        two_monitors.xdotool("key", "ctrl+shift+space")
        w = _shown_at(app, 420, 497)
        assert (w["outer"]["x"], w["outer"]["y"]) == (420, 497)
    finally:
        for c in clients:
            c.kill()


@pytest.fixture(scope="module")
def wide_short_screen():
    d = Desktop(width=2560, height=1080)
    yield d
    d.close()


def test_resize_search_is_limited_by_the_scaled_work_area(launch_on, profile, wide_short_screen):
    # GTK on X11 scales by whole numbers; at 2 a 1080 px high work area leaves 1080 / 2 - 48 = 492.
    app = launch_on(wide_short_screen, profile, {"GDK_SCALE": "2"})
    app.wait_started("main")
    wide_short_screen.xdotool("key", "ctrl+shift+space")
    w = _search_window(app)
    assert w["scale"] == 2 and w["innerLogical"] == {"width": 1080.0, "height": 86.0}
    app.wait_started("search")

    assert app.invoke("search", "resize_search", {"height": 2000}) == {"ok": None}
    # The window was collapsed, so 100 ms later it is centred again at its new size.
    centred = {"x": (2560 - 2160) // 2, "y": (1080 - 984) // 2, "width": 2160, "height": 984}
    w = _wait_window(app, lambda w: w["outer"] == centred)
    assert w["innerLogical"] == {"width": 1080.0, "height": 492.0} and w["outer"] == centred

    # No longer collapsed: the next resize keeps the window where it is.
    assert app.invoke("search", "resize_search", {"height": 10}) == {"ok": None}
    _wait_window(app, lambda w: w["innerLogical"]["height"] == 86.0)
    time.sleep(0.5)
    w = app.window("search")
    assert w["innerLogical"]["height"] == 86.0 and (w["outer"]["x"], w["outer"]["y"]) == (200, 48)


def test_events_cross_between_the_pages(app, desktop):
    desktop.xdotool("key", "ctrl+shift+space")
    _search_window(app)
    app.wait_started("search")
    app.eval("search", "window.__got = []; await lumo.listen('lumo-pref-state', (e) => window.__got.push(e.payload)); return null;")
    app.eval("main", "window.__got = []; await lumo.listen('lumo-pref-request', (e) => window.__got.push(e.payload)); return null;")
    app.eval("main", "await lumo.emit('lumo-pref-state', { key: 'clickThrough', value: true }); return null;")
    assert app.wait_until("search", "return window.__got.length ? window.__got : null") == [{"key": "clickThrough", "value": True}]
    # The pet page answers a request with the state it then has; that answer is its own event.
    app.eval("search", "await lumo.emit('lumo-pref-request', { key: 'alwaysOnTop', value: false }); return null;")
    assert app.wait_until("main", "return window.__got.length ? window.__got : null") == [{"key": "alwaysOnTop", "value": False}]


def test_open_settings_while_visible_only_asks_the_page(app, desktop):
    desktop.xdotool("key", "ctrl+shift+space")
    _search_window(app)
    app.wait_started("search")
    request = _count(app, "search", "search-open-settings-request")
    opened = _count(app, "search", "search-open-settings")
    assert app.invoke("main", "open_settings") == {"ok": None}
    app.wait_until("search", "return window.__count_search_open_settings_request === 1")
    time.sleep(0.5)
    assert opened() == 0 and request() == 1


def test_launch_app_starts_the_program_and_records_it(app, profile):
    apps = profile.home / "data" / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    marker = profile.root / "launched"
    entry = apps / "lumo-marker.desktop"
    entry.write_text("[Desktop Entry]\nType=Application\nName=Marker Tool\n"
                     f"Exec=sh -c \"echo launched > {marker}\"\n")
    index = app.invoke("main", "index_apps")["ok"]
    assert any(e["path"] == str(entry) and e["name"] == "Marker Tool" for e in index)

    assert app.invoke("main", "launch_app", {"path": str(entry)}) == {"ok": None}
    deadline = time.time() + 20
    # The shell creates the file before it writes the word into it.
    while not (marker.exists() and marker.read_text().strip()) and time.time() < deadline:
        time.sleep(0.1)
    assert marker.read_text().strip() == "launched"
    recent = profile.home / "cache" / "app.lumo.Lumo" / "app-icons-v1" / "recent.json"
    deadline = time.time() + 10
    while time.time() < deadline and not recent.exists():
        time.sleep(0.1)
    assert json.loads(recent.read_text())[0] == str(entry)

    missing = str(apps / "gone.desktop")
    assert app.invoke("main", "launch_app", {"path": missing}) == {"ok": None}
    deadline = time.time() + 10
    while "[search] launch failed: " not in app.log() and time.time() < deadline:
        time.sleep(0.1)
    assert "[search] launch failed: " in app.log()
    assert json.loads(recent.read_text()) == [str(entry)]


def test_app_icon_answers_a_png_data_url_for_a_program_known_at_start(launch, profile):
    from harness import ROOT
    apps = profile.home / "data" / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    icon = ROOT / "assets" / "characters" / "lumo01" / "thumbnail.png"
    entry = apps / "lumo-icon.desktop"
    entry.write_text(f"[Desktop Entry]\nType=Application\nName=Icon Tool\nExec=true\nIcon={icon}\n")
    app = launch(profile)
    app.wait_started("main")
    # Installed after start: listed by the index, but its icon waits for the next start.
    late = apps / "lumo-late.desktop"
    late.write_text(f"[Desktop Entry]\nType=Application\nName=Late Tool\nExec=true\nIcon={icon}\n")
    listed = {e["path"] for e in app.invoke("main", "index_apps")["ok"]}
    assert {str(entry), str(late)} <= listed

    url = app.invoke("main", "app_icon", {"path": str(entry)})["ok"]
    assert url.startswith("data:image/png;base64,")
    size = app.eval("main", f"""
        const img = new Image();
        await new Promise((resolve, reject) => {{ img.onload = resolve; img.onerror = reject; img.src = {json.dumps(url)}; }});
        return [img.naturalWidth, img.naturalHeight];""")
    assert size == [48, 48]
    assert app.invoke("main", "app_icon", {"path": str(late)}) == {"ok": None}
