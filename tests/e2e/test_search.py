"""The search window and its shortcut, and launching programs, on the real binary."""
import json
import time


def _search_window(app, visible=True, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if "search" in app.windows():
            w = app.window("search")
            if w["visible"] == visible:
                return w
        time.sleep(0.1)
    raise AssertionError(f"search window never became visible={visible}:\n{app.log()[-2000:]}")


def _count(app, window, event):
    key = "__count_" + event.replace("-", "_")
    app.eval(window, f"window.{key} = 0; await lumo.listen({json.dumps(event)}, () => window.{key}++); return null;")
    return lambda: app.eval(window, f"return window.{key};")


def test_shortcut_creates_toggles_and_recentres_the_search_window(app, desktop):
    focus_events = _count(app, "main", "search-focus-input")
    desktop.xdotool("key", "ctrl+shift+space")
    w = _search_window(app)
    assert w["innerLogical"] == {"width": 1080.0, "height": 86.0}
    # Centred in the work area of the focused window's monitor (the only one: 1920 x 1080).
    assert (w["outer"]["x"], w["outer"]["y"]) == ((1920 - 1080) // 2, (1080 - 86) // 2)
    assert w["keepAbove"] and w["skipTaskbar"] and not w["decorated"]
    app.wait_until("main", "return window.__count_search_focus_input === 1")
    app.wait_started("search")
    app.snapshot("search", "search-window-shortcut")

    desktop.xdotool("key", "ctrl+shift+space")
    _search_window(app, visible=False)

    app.eval("search", "await lumo.hostOp('window.set_position', { x: 10, y: 20 }); return null;")
    desktop.xdotool("key", "ctrl+shift+space")
    w = _search_window(app)
    assert (w["outer"]["x"], w["outer"]["y"]) == (420, 497)
    assert focus_events() == 2


def test_events_cross_between_the_pages(app, desktop):
    desktop.xdotool("key", "ctrl+shift+space")
    _search_window(app)
    app.wait_started("search")
    app.eval("search", "window.__got = []; await lumo.listen('lumo-pref-state', (e) => window.__got.push(e.payload)); return null;")
    app.eval("main", "window.__got = []; await lumo.listen('lumo-pref-request', (e) => window.__got.push(e.payload)); return null;")
    app.eval("main", "await lumo.emit('lumo-pref-state', { key: 'clickThrough', value: true }); return null;")
    app.eval("search", "await lumo.emit('lumo-pref-request', { key: 'alwaysOnTop', value: false }); return null;")
    assert app.wait_until("search", "return window.__got.length ? window.__got : null") == [{"key": "clickThrough", "value": True}]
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
    while not marker.exists() and time.time() < deadline:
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
