"""The pet window on a real X server, driven by real input: clicks pass through the
empty part of the window to the application below while the pet itself can be
clicked and dragged; click-through, always-on-top and start at login are switched
from the tray with their labels in step; the pet is found again where it was left,
also after the monitor it sat on is gone."""
import json
import os
import subprocess
import sys
import time
from pathlib import Path

import pytest

from harness import Desktop, Profile, wait_for

HERE = Path(__file__).resolve().parent
LOADED = "return document.documentElement.dataset.modelStatus === 'loaded' && window.__lumoStage?.info().frames > 20"
PREFS = "return localStorage.getItem('lumo.prefs.v1')"
POSITION_KEY = "lumo.window-position.v1"


def wait_loaded(app):
    app.wait_until("main", LOADED, 120)


def interaction(app):
    return app.eval("main", "return window.__lumoStage.interaction()")


def info(app):
    return app.eval("main", "return window.__lumoStage.info()")


def pass_through(app):
    return app.window("main")["inputPassThrough"]


def x_position(desktop, app):
    """The window's position as X reports it (not as the page believes it is)."""
    out = desktop.xdotool("getwindowgeometry", "--shell", app.window("main")["xid"])
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"])


def pet_point(app, dy=0.0):
    """A point on the pet's body in root coordinates (dy: fraction of the pet's height below its centre)."""
    outer = app.window("main")["outer"]
    rect = info(app)["rect"]
    height = rect["bottom"] - rect["top"] if "bottom" in rect else 0
    return outer["x"] + round(rect["centreX"]), outer["y"] + round(rect["centreY"] + dy * height)


def hover_pet(app, desktop):
    """Puts the cursor on the pet and waits until the window takes input."""
    x, y = pet_point(app)
    desktop.xdotool("mousemove", x, y)
    wait_for(lambda: not pass_through(app), what="the window to take input over the pet")
    return x, y


def wait_idle(app):
    try:
        wait_for(lambda: info(app)["state"] == "idle", timeout=120, interval=0.5, what="the pet to idle")
    except AssertionError as e:
        raise AssertionError(f"{e}: {info(app)}") from None


class Witness:
    """A plain X client under the pet's window that records the clicks it receives."""

    def __init__(self, desktop, x, y, width, height):
        self.proc = subprocess.Popen(["/usr/bin/python3", str(HERE / "click_witness.py"), str(x), str(y), str(width), str(height)],
                                     env=desktop.env(), stdout=subprocess.PIPE, text=True)
        assert self.proc.stdout.readline().strip() == "ready"
        os.set_blocking(self.proc.stdout.fileno(), False)
        self.presses = []

    def read(self):
        while True:
            line = self.proc.stdout.readline()
            if not line:
                return self.presses
            if line.startswith("press "):
                self.presses.append(tuple(int(v) for v in line.split()[1:]))

    def close(self):
        self.proc.terminate()
        self.proc.wait(5)


@pytest.fixture
def witness(app, desktop):
    outer = app.window("main")["outer"]
    w = Witness(desktop, outer["x"], outer["y"], outer["width"], outer["height"])
    time.sleep(0.3)
    yield w
    w.close()


def test_clicks_pass_through_the_empty_window_and_land_on_the_pet(app, desktop, witness):
    wait_loaded(app)
    outer = app.window("main")["outer"]
    assert pass_through(app)
    assert app.window("main")["keepAbove"]

    # Away from the pet: the click reaches the application underneath.
    corner = (outer["x"] + 20, outer["y"] + 20)
    desktop.xdotool("mousemove", *corner)
    time.sleep(0.5)
    assert pass_through(app)
    app.snapshot("main", "pet-interaction-cursor-away")
    desktop.xdotool("click", 1)
    wait_for(lambda: witness.read() == [corner], what="the click to reach the window below")
    assert info(app)["jumps"] == 0

    # On the pet the window takes input; off it again, it keeps taking input for
    # exactly one more probe, then passes through.
    hover_pet(app, desktop)
    before = interaction(app)
    assert before["interactive"] is True
    desktop.xdotool("mousemove", *corner)
    wait_for(lambda: pass_through(app), what="the window to pass input through again")
    after = interaction(app)
    assert after["switches"] == before["switches"] + 1
    assert after["lastSwitchProbe"] - after["lastHitProbe"] == 2, after

    # A click on the pet: the pet jumps and the application underneath hears nothing.
    hover_pet(app, desktop)
    app.snapshot("main", "pet-interaction-cursor-over-pet")
    desktop.xdotool("click", 1)
    app.wait_until("main", "return window.__lumoStage.info().jumps === 1", 60)
    time.sleep(0.3)
    assert witness.read() == [corner]
    assert app.eval("main", "return window.__lumoStage.errors") == []


def test_a_short_press_is_a_click_and_a_long_one_drags_the_window(app, desktop):
    wait_loaded(app)
    start = x_position(desktop, app)
    x, y = hover_pet(app, desktop)

    # 40 px: the window follows the cursor by 40 px and the pet does not jump.
    desktop.xdotool("mousedown", 1)
    time.sleep(0.3)
    for step in range(1, 5):
        desktop.xdotool("mousemove", x + 10 * step, y)
        time.sleep(0.1)
    desktop.xdotool("mouseup", 1)
    wait_for(lambda: x_position(desktop, app) == (start[0] + 40, start[1]), what="the window to move by 40 px")
    app.wait_until("main", "const i = window.__lumoStage.interaction(); return i.drags === 1 && !i.pressing", 30)
    time.sleep(0.5)
    i = interaction(app)
    assert (i["clicks"], i["drags"], info(app)["jumps"]) == (0, 1, 0)
    assert (i["facts"]["x"], i["facts"]["y"]) == (start[0] + 40, start[1])

    # 2 px: a click, the window stays.
    x, y = hover_pet(app, desktop)
    desktop.xdotool("mousedown", 1)
    desktop.xdotool("mousemove", x + 2, y)
    time.sleep(0.3)
    desktop.xdotool("mouseup", 1)
    app.wait_until("main", "return window.__lumoStage.info().jumps === 1", 60)
    assert x_position(desktop, app) == (start[0] + 40, start[1])
    assert interaction(app)["clicks"] == 1
    assert json.loads(app.eval("main", f"return localStorage.getItem('{POSITION_KEY}')")) == {
        "schemaVersion": 1, "x": start[0] + 40, "y": start[1]}  # written when the drag ended
    assert app.eval("main", "return window.__lumoStage.errors") == []


def test_click_through_from_the_tray(app, desktop, witness):
    wait_loaded(app)
    app.eval("main", "window.__states = []; await lumo.listen('lumo-pref-state', (e) => window.__states.push(e.payload)); return null")
    labels = lambda: {i["id"]: i["label"] for i in app.tray()["items"]}  # noqa: E731
    wait_for(lambda: labels()["click_through"] == "开启点击穿透", what="the tray's first labels")

    app.activate_tray("click_through")
    wait_for(lambda: labels()["click_through"] == "关闭点击穿透", what="the tray label")
    assert json.loads(app.eval("main", PREFS)) == {"alwaysOnTop": True, "clickThrough": True}
    app.wait_until("main", "return window.__states.length === 1")
    assert app.eval("main", "return window.__states") == [{"key": "clickThrough", "value": True}]

    # Hovering the pet never makes the window take input; a click on the pet goes through.
    x, y = pet_point(app)
    desktop.xdotool("mousemove", x, y)
    for _ in range(10):
        time.sleep(0.1)
        assert pass_through(app)
    assert interaction(app)["probes"] > 0
    desktop.xdotool("click", 1)
    wait_for(lambda: witness.read() == [(x, y)], what="the click on the pet to reach the window below")
    assert info(app)["jumps"] == 0

    # The tray turns it off again; the pet takes input under the cursor.
    app.activate_tray("click_through")
    wait_for(lambda: labels()["click_through"] == "开启点击穿透", what="the tray label")
    wait_for(lambda: not pass_through(app), what="the window to take input over the pet")
    assert json.loads(app.eval("main", PREFS)) == {"alwaysOnTop": True, "clickThrough": False}
    desktop.xdotool("click", 1)
    app.wait_until("main", "return window.__lumoStage.info().jumps === 1", 60)


def test_always_on_top_and_autostart_from_the_tray(app, profile):
    wait_loaded(app)
    app.eval("main", "window.__states = []; await lumo.listen('lumo-pref-state', (e) => window.__states.push(e.payload)); return null")
    labels = lambda: {i["id"]: i["label"] for i in app.tray()["items"]}  # noqa: E731
    entry = profile.home / "config" / "autostart" / "app.lumo.Lumo.desktop"

    app.activate_tray("always_on_top")
    wait_for(lambda: not app.window("main")["keepAbove"], what="keep-above to go")
    wait_for(lambda: labels()["always_on_top"] == "窗口置顶", what="the tray label")
    assert json.loads(app.eval("main", PREFS)) == {"alwaysOnTop": False, "clickThrough": False}
    app.activate_tray("always_on_top")
    wait_for(lambda: app.window("main")["keepAbove"], what="keep-above to return")
    wait_for(lambda: labels()["always_on_top"] == "取消置顶", what="the tray label")
    app.wait_until("main", "return window.__states.length === 2")
    assert app.eval("main", "return window.__states") == [{"key": "alwaysOnTop", "value": False}, {"key": "alwaysOnTop", "value": True}]

    app.activate_tray("autostart")
    wait_for(entry.exists, what="the autostart entry")
    wait_for(lambda: labels()["autostart"] == "关闭开机自启", what="the tray label")
    app.activate_tray("autostart")
    wait_for(lambda: not entry.exists(), what="the autostart entry to go")
    wait_for(lambda: labels()["autostart"] == "开启开机自启", what="the tray label")

    # Requests the main page must not act on, sent from the launcher's side of the bus.
    stored = app.eval("main", PREFS)
    app.eval("main", """
        await lumo.emit('lumo-pref-request', { key: 'alwaysOnTop', value: 'false' });
        await lumo.emit('lumo-pref-request', { key: 'autostart', value: true });
        await lumo.emit('lumo-pref-request', { key: 'clickThrough', value: 1 });
        return null""")
    time.sleep(1.0)
    assert app.eval("main", PREFS) == stored
    assert app.window("main")["keepAbove"] and not entry.exists()
    assert app.eval("main", "return window.__states.length") == 2
    assert labels() == {"always_on_top": "取消置顶", "click_through": "开启点击穿透", "autostart": "开启开机自启", "quit": "退出"}

    # Showing the settings pages re-announces both, even though nothing changed.
    app.eval("main", "await lumo.emit('search-settings-visibility', true); return null")
    app.wait_until("main", "return window.__states.length === 4")
    assert app.eval("main", "return window.__states.slice(2)") == [
        {"key": "alwaysOnTop", "value": True}, {"key": "clickThrough", "value": False}]
    assert app.eval("main", "return window.__lumoStage.errors") == []


def drag_window_to(app, desktop, target):
    """Drags the pet so that the window's top-left corner lands on `target` (root coordinates)."""
    sx, sy = x_position(desktop, app)
    x, y = hover_pet(app, desktop)
    tx, ty = x + target[0] - sx, y + target[1] - sy
    desktop.xdotool("mousedown", 1)
    time.sleep(0.3)
    for step in range(1, 11):
        desktop.xdotool("mousemove", x + (tx - x) * step // 10, y + (ty - y) * step // 10)
        time.sleep(0.05)
    time.sleep(0.2)
    desktop.xdotool("mouseup", 1)
    wait_for(lambda: x_position(desktop, app) == tuple(target), what=f"the window at {target}")
    app.wait_until("main", "return !window.__lumoStage.interaction().pressing && "
                   f"localStorage.getItem('{POSITION_KEY}') === {json.dumps(json.dumps({'schemaVersion': 1, 'x': target[0], 'y': target[1]}, separators=(',', ':')))}",
                   10)


def test_the_pet_is_found_where_it_was_left(launch, profile, desktop):
    app = launch(profile)
    app.wait_started("main")
    wait_loaded(app)
    default = x_position(desktop, app)
    drag_window_to(app, desktop, (1500, 200))
    app.activate_tray("quit")
    assert app.wait_exit(30) == 0

    again = launch(profile)
    again.wait_started("main")
    wait_loaded(again)
    wait_for(lambda: x_position(desktop, again) == (1500, 200), what="the window back at (1500, 200)")
    again.snapshot("main", "pet-interaction-restored-position")
    assert again.eval("main", "return window.__lumoStage.errors") == []

    # Stored values that cannot be used: the defaults, and the reasons in the log.
    again.eval("main", f"""
        localStorage.setItem('{POSITION_KEY}', JSON.stringify({{ schemaVersion: 1, x: 1e300, y: 200 }}));
        localStorage.setItem('lumo.prefs.v1', '{{"alwaysOnTop": tru');
        return null""")
    again.activate_tray("quit")
    assert again.wait_exit(30) == 0
    third = launch(profile)
    third.wait_started("main")
    wait_loaded(third)
    time.sleep(1.0)
    assert x_position(desktop, third) == default
    assert third.window("main")["keepAbove"]
    errors = third.eval("main", "return window.__lumoStage.errors")
    assert any(e.startswith("[Lumo] 读取窗口偏好失败，用默认值：") for e in errors), errors
    assert any(e.startswith("[Lumo] 读取窗口位置失败，用默认位置：") for e in errors), errors
    assert third.eval("main", PREFS) == '{"alwaysOnTop": tru'


@pytest.mark.skipif(os.geteuid() != 0, reason="the two-head desktop runs Xorg with the dummy driver, which needs root")
def test_a_pet_on_a_removed_monitor_comes_back(launch_on, profile):
    two = Desktop(heads=2)
    try:
        app = launch_on(two, profile)
        app.wait_started("main")
        wait_loaded(app)
        drag_window_to(app, two, (2400, 200))
        app.snapshot("main", "pet-interaction-right-head")
        subprocess.run(["xrandr", "--output", "DUMMY1", "--off"], env=two.env(), check=True)
        removed = time.time()
        wait_for(lambda: x_position(two, app)[0] + 600 <= 1920, timeout=3, interval=0.1,
                 what="the window fully on the left head within 3 s")
        print(f"[e2e] moved back after {time.time() - removed:.2f} s")
        x, y = x_position(two, app)
        assert 0 <= x and x + 600 <= 1920 and 0 <= y and y + 600 <= 1080
        assert interaction(app)["rescues"] == 1
        assert app.eval("main", "return window.__lumoStage.errors") == []
    finally:
        two.close()


def test_at_scale_2_the_probe_finds_the_pet_in_physical_pixels(launch, profile, desktop):
    app = launch(profile, {"GDK_SCALE": "2"})
    app.wait_started("main")
    wait_loaded(app)
    w = app.window("main")
    assert w["scale"] == 2 and w["outer"]["width"] == 1200
    outer = w["outer"]
    desktop.xdotool("mousemove", outer["x"] + 40, outer["y"] + 40)
    time.sleep(0.5)
    assert pass_through(app)
    app.snapshot("main", "pet-interaction-scale2-cursor-away")
    # The pet's rectangle is in CSS pixels: twice that on the screen.
    rect = info(app)["rect"]
    x, y = outer["x"] + round(rect["centreX"] * 2), outer["y"] + round(rect["centreY"] * 2)
    desktop.xdotool("mousemove", x, y)
    wait_for(lambda: not pass_through(app), what="the window to take input over the pet")
    app.snapshot("main", "pet-interaction-scale2-cursor-over-pet")
    desktop.xdotool("click", 1)
    app.wait_until("main", "return window.__lumoStage.info().jumps === 1", 60)
    assert interaction(app)["facts"]["scale"] == 2
    assert app.eval("main", "return window.__lumoStage.errors") == []
