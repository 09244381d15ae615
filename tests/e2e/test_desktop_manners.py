"""How Lumo behaves among the desktop's other programs: its shortcut acts once per
press, and the programs it launches get the user's environment, not its own."""
import os
import subprocess
import threading
import time

import pytest

from harness import Desktop
from test_search import _count, _search_window


def test_holding_the_shortcut_toggles_the_search_window_once(app, desktop):
    shown = _count(app, "main", "search-focus-input")
    desktop.xdotool("keydown", "ctrl+shift+space")
    time.sleep(3)
    desktop.xdotool("keyup", "ctrl+shift+space")
    _search_window(app)
    time.sleep(1)  # any toggle still on its way lands meanwhile
    assert shown() == 1
    assert app.window("search")["visible"]
    # Released, the next press acts again.
    desktop.xdotool("key", "ctrl+shift+space")
    _search_window(app, visible=False)


def test_a_launched_program_gets_the_users_environment(launch, profile):
    apps = profile.home / "data" / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    written = profile.root / "launched-env"
    (apps / "lumo-env-probe.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Env Probe\nStartupNotify=true\n"
        f"Exec=sh -c \"env -0 > {written}.part && mv {written}.part {written}\"\n")
    app = launch(profile, {"LUMO_E2E_PROBE": "on", "USER_CHOICE": "kept"})
    app.wait_started("main")
    assert app.invoke("main", "launch_app", {"path": str(apps / "lumo-env-probe.desktop")}) == {"ok": None}
    deadline = time.time() + 20
    while not written.exists() and time.time() < deadline:
        time.sleep(0.1)
    env = dict(e.split("=", 1) for e in written.read_text().split("\0") if "=" in e)

    assert [k for k in env if k.startswith("LUMO_")] == []
    assert env.get("GDK_BACKEND") == os.environ.get("GDK_BACKEND")
    assert env["USER_CHOICE"] == "kept" and env["HOME"] == str(profile.home)
    # A start-up notification id lets the window manager give the new window the focus.
    assert env.get("DESKTOP_STARTUP_ID")


@pytest.fixture
def fresh_desktop():
    """A display no key has been pressed on yet."""
    d = Desktop()
    yield d
    d.close()


def test_the_shortcut_survives_keyboard_map_changes(launch_on, profile, fresh_desktop):
    # Every change of the keyboard map reaches each program: a layout switch, a remapped
    # key, and on a display that never had a key pressed, the first press itself (the
    # server switches to the keyboard it came from). The shortcut must hold throughout.
    app = launch_on(fresh_desktop, profile)
    app.wait_started("main")
    remapping = threading.Event()

    def remap_a_spare_key():
        names = ("F20", "F21")
        i = 0
        while remapping.is_set():
            subprocess.run(["xmodmap", "-e", f"keycode 255 = {names[i % 2]}"], env=fresh_desktop.env(), check=True)
            i += 1

    churn = threading.Thread(target=remap_a_spare_key)
    remapping.set()
    churn.start()
    try:
        for press in range(24):
            fresh_desktop.xdotool("key", "ctrl+shift+space")
            _search_window(app, visible=press % 2 == 0, timeout=5)
        # With Caps Lock and Num Lock on, it still acts.
        fresh_desktop.xdotool("key", "Caps_Lock", "Num_Lock", "ctrl+shift+space")
        _search_window(app, timeout=5)
    finally:
        remapping.clear()
        churn.join()
