"""The pet's frame loop on the real binary: a click after an idle stretch shows the
jump at once; the low-power pace is switched on in the settings with a real click and
survives a restart; a window laid over the pet stops the loop until it goes."""
import select
import subprocess
import time
from pathlib import Path

from companion_ui import click_at, pet_point, wait_ready
from harness import wait_for
from test_settings_view import click_search, open_from_radial

HERE = Path(__file__).parent
POWER = "return localStorage.getItem('lumo.power.v1')"


def info(app):
    return app.eval("main", "return window.__lumoStage.info()")


def frames_in(app, seconds):
    """Frame-loop runs and drawn frames in the next `seconds`."""
    a = info(app)
    time.sleep(seconds)
    b = info(app)
    return b["frames"] - a["frames"], b["drawn"] - a["drawn"]


def test_a_click_after_an_idle_stretch_shows_the_jump(app, desktop):
    wait_ready(app)
    time.sleep(3)  # an idle stretch: whatever the idle clip holds is not drawn again
    before = info(app)
    assert before["state"] == "idle" and before["jumps"] == 0
    click_at(app, pet_point(app))
    wait_for(lambda: info(app)["state"] == "click", 10, 0.02, "the jump")
    # The jump is drawn: frames are drawn while it plays, not only loop runs.
    during = wait_for(lambda: (lambda i: i if i["drawn"] >= before["drawn"] + 5 else None)(info(app)), 10, 0.05,
                      "the jump to be drawn")
    assert during["jumps"] == 1
    app.snapshot("main", "frame-pace-jump")


def test_the_low_power_pace_from_the_settings_survives_a_restart(launch, profile, desktop):
    app = launch(profile)
    app.wait_started("main")
    wait_ready(app)
    assert info(app)["lowPower"] is False and app.eval("main", POWER) is None

    open_from_radial(app)
    wait_for(lambda: app.eval("search", "return document.getElementById('low-power-toggle').textContent") == "已关闭",
             what="the switch off")
    click_search(app, "#low-power-toggle")
    wait_for(lambda: info(app)["lowPower"], what="the pet page to take the low-power pace")
    assert app.eval("main", POWER) == '{"schemaVersion":1,"lowPower":true}'
    wait_for(lambda: app.eval("search", "return document.getElementById('low-power-toggle').textContent") == "已开启",
             what="the switch on")
    app.snapshot("search", "settings-general-low-power")
    desktop.xdotool("key", "Escape")
    app.activate_tray("quit")
    assert app.wait_exit(30) == 0

    again = launch(profile)
    again.wait_started("main")
    wait_ready(again)
    assert info(again)["lowPower"] is True
    runs, _ = frames_in(again, 3)
    assert 0 < runs <= 3 * 33, runs  # at most 30 a second (and the machine may give fewer)


def _cover(desktop, x, y, width, height):
    """Shows cover_window.py over the given screen rectangle; returns the running process."""
    cover = subprocess.Popen(["/usr/bin/python3", str(HERE / "cover_window.py"), *map(str, (x, y, width, height))],
                             env=desktop.env(), stdout=subprocess.PIPE, text=True)
    ready, _, _ = select.select([cover.stdout], [], [], 30)
    assert ready and cover.stdout.readline().strip() == "ready", "the covering window did not show"
    wid = desktop.xdotool("search", "--sync", "--name", "^lumo-cover$").split()[0]
    desktop.xdotool("windowmove", "--sync", wid, x, y)
    return cover


def _end(cover):
    cover.terminate()
    cover.wait(10)


def test_a_window_laid_over_the_pet_stops_its_frames_until_it_goes(app, desktop):
    wait_ready(app)
    app.eval("main", "window.__lumoStage.setLowPower(true)")
    outer = app.window("main")["outer"]
    x, y, width, height = outer["x"], outer["y"], outer["width"], outer["height"]

    # A strip of the pet's window still shows: it keeps drawing.
    cover = _cover(desktop, x, y, width, height - 2)
    try:
        time.sleep(1)
        runs, _ = frames_in(app, 1)
        assert runs > 0 and info(app)["unseen"] is False
    finally:
        _end(cover)

    cover = _cover(desktop, x - 20, y - 20, width + 40, height + 40)
    try:
        wait_for(lambda: info(app)["unseen"], what="the pet's window to count as covered")
        runs, _ = frames_in(app, 2)
        assert runs == 0, runs
    finally:
        _end(cover)
    wait_for(lambda: info(app)["unseen"] is False, what="the pet's window to count as seen again")
    runs, _ = frames_in(app, 1)
    assert runs > 0
