"""The settings view in the search window on the real binary and the real pet page:
opening it from the pet's radial and from the panel's gear, leaving it with the back
arrow and Escape, and its window switches acting on the real pet, all with real X input."""
import json
import time

import pytest

from companion_ui import click as click_pet_page, open_radial, wait_ready
from harness import Desktop

SETTINGS_SIZE = {"width": 1080.0, "height": 820.0}
TABS = ["general", "companion", "affinity", "characters", "search", "reminders", "data", "about"]


def wait_for(cond, timeout=20, what="condition"):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = cond()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def search_point(app, selector):
    """Screen coordinates of the centre of `selector` in the search window."""
    w = app.window("search")
    r = app.eval("search", f"const r = document.querySelector({json.dumps(selector)}).getBoundingClientRect();"
                           "return r.width ? [r.left + r.width / 2, r.top + r.height / 2] : null;")
    assert r, f"{selector} is not laid out"
    return int(w["inner"]["x"] + r[0] * w["scale"]), int(w["inner"]["y"] + r[1] * w["scale"])


def click_search(app, selector, repeat=1):
    app.desktop.xdotool("mousemove", *search_point(app, selector))
    time.sleep(0.05)
    app.desktop.xdotool("click", "--repeat", str(repeat), "--delay", "30", "1")


def view_state(app):
    return app.eval("search", """const v = document.getElementById('settings-view');
        return { view: !!v && !v.hidden, panel: !document.getElementById('search-panel').hidden,
                 focus: document.activeElement?.id ?? null,
                 toggles: [...document.querySelectorAll('.setting-toggle')].map((b) => b.textContent) };""")


def watch_visibility(app):
    """Counts the view's `search-settings-visibility` notices as the pet page receives them."""
    app.eval("main", "window.__vis = []; await lumo.listen('search-settings-visibility', (e) => window.__vis.push(e.payload)); return null;")


def open_from_radial(app):
    wait_ready(app)
    open_radial(app)
    click_pet_page(app, '.radial-item[data-action="settings"]')
    wait_for(lambda: "search" in app.windows() and app.window("search")["visible"], what="the settings window")
    app.wait_started("search")
    app.wait_until("search", "return !document.getElementById('settings-view')?.hidden")


def test_open_from_the_radial_back_escape_and_the_gear_once(app, desktop):
    watch_visibility(app)
    open_from_radial(app)
    w = app.window("search")
    assert w["innerLogical"] == SETTINGS_SIZE and w["visible"]
    app.wait_until("search", "return document.activeElement?.id === 'settings-back'", 10)
    s = view_state(app)
    assert s["view"] and not s["panel"]
    app.wait_until("main", "return window.__vis.includes(true)", 10)
    # The accessories tab is gone (editing is off); the others stand in their order.
    assert app.eval("search", "return [...document.querySelectorAll('.setting-tab')].map((t) => t.dataset.setting)") == TABS
    app.snapshot("search", "settings-general")

    # Escape: back to the panel at its own height, the input focused, the pet told.
    desktop.xdotool("key", "Escape")
    wait_for(lambda: app.window("search")["innerLogical"]["height"] == 86.0, what="the panel height")
    s = view_state(app)
    assert s["panel"] and not s["view"] and s["focus"] == "search-input"
    assert app.window("search")["visible"]
    app.wait_until("main", "return window.__vis.at(-1) === false", 10)

    # The gear pressed twice within 120 ms opens the view once.
    app.eval("main", "window.__vis.length = 0; return null;")
    time.sleep(0.3)
    click_search(app, "#search-settings", repeat=2)
    wait_for(lambda: app.window("search")["innerLogical"] == SETTINGS_SIZE, what="the settings size")
    app.wait_until("search", "return document.activeElement?.id === 'settings-back'", 10)
    time.sleep(0.5)
    assert app.eval("main", "return window.__vis") == [True]

    # The back arrow, by the pointer.
    click_search(app, "#settings-back")
    wait_for(lambda: view_state(app)["panel"], what="the panel")
    wait_for(lambda: app.window("search")["innerLogical"]["height"] == 86.0, what="the panel height")
    assert app.eval("main", "return window.__vis") == [True, False]


def test_window_switches_act_on_the_pet_and_follow_the_tray(app, desktop):
    labels = lambda: {i["id"]: i["label"] for i in app.tray()["items"]}  # noqa: E731
    open_from_radial(app)
    assert app.window("main")["keepAbove"]
    wait_for(lambda: view_state(app)["toggles"] == ["已开启", "已关闭", "已关闭"], what="the pet's states in the switches")

    click_search(app, '[data-pref="alwaysOnTop"]')
    wait_for(lambda: not app.window("main")["keepAbove"], what="keep-above to go")
    wait_for(lambda: labels()["always_on_top"] == "窗口置顶", what="the tray label")
    assert view_state(app)["toggles"][0] == "已关闭"

    # The tray turns it on again: the open switch follows.
    app.activate_tray("always_on_top")
    wait_for(lambda: app.window("main")["keepAbove"], what="keep-above to return")
    wait_for(lambda: view_state(app)["toggles"][0] == "已开启", what="the switch to follow the tray")

    # Click-through on shows the amber warning; the tray label follows; off again.
    click_search(app, '[data-pref="clickThrough"]')
    wait_for(lambda: labels()["click_through"] == "关闭点击穿透", what="the click-through tray label")
    assert app.eval("search", "return !document.getElementById('click-through-warning').hidden")
    app.snapshot("search", "settings-general-click-through")
    click_search(app, '[data-pref="clickThrough"]')
    wait_for(lambda: labels()["click_through"] == "开启点击穿透", what="the click-through tray label back")
    assert app.eval("search", "return document.getElementById('click-through-warning').hidden")


@pytest.fixture(scope="module")
def tall_screen():
    """Room for the settings window at scale 2 (2160 × 1640 physical pixels)."""
    d = Desktop(width=2560, height=1800)
    yield d
    d.close()


@pytest.mark.parametrize("scale", [1, 2])
def test_every_body_from_the_shortcut_and_the_gear(launch_on, desktop, tall_screen, profile, scale):
    screen = desktop if scale == 1 else tall_screen
    app = launch_on(screen, profile, {"GDK_SCALE": str(scale), "LANGUAGE": "zh_CN:zh"})
    app.wait_started("main")
    screen.xdotool("key", "ctrl+shift+space")
    wait_for(lambda: "search" in app.windows() and app.window("search")["visible"], what="the search window")
    app.wait_started("search")
    click_search(app, "#search-settings")
    wait_for(lambda: app.window("search")["innerLogical"] == SETTINGS_SIZE, what="the settings size")
    assert app.window("search")["scale"] == scale
    for key in TABS:
        click_search(app, f'.setting-tab[data-setting="{key}"]')
        app.wait_until("search", f"""return [...document.querySelectorAll('.setting-body')]
            .filter((b) => !b.hidden).map((b) => b.dataset.settingBody).join() === {json.dumps(key)}""", 10)
        # Nothing in the body spills out sideways or is cut off.
        clipped = app.eval("search", f"""const body = document.querySelector('[data-setting-body="{key}"]');
            return [...body.querySelectorAll('*')].filter((e) => e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== 'auto')
              .map((e) => e.tagName + '.' + e.className);""")
        assert clipped == [], (key, clipped)
        app.snapshot("search", f"settings-{key}-x{scale}")


def test_reminders_added_and_deleted_reach_the_pet_page(app, desktop):
    app.eval("main", "window.__rem = []; await lumo.listen('reminders-changed', (e) => window.__rem.push(e.payload)); return null;")
    open_from_radial(app)
    click_search(app, '.setting-tab[data-setting="reminders"]')
    app.wait_until("search", "return document.getElementById('reminder-list').textContent.includes('暂无提醒')", 10)

    # Escape with the dialog open closes the dialog, not the view.
    click_search(app, "#add-reminder")
    app.wait_until("search", "return document.activeElement?.id === 'reminder-text'", 10)
    desktop.xdotool("key", "Escape")
    app.wait_until("search", "return document.getElementById('reminder-dialog').hidden", 10)
    assert view_state(app)["view"]

    # Saving with no text only keeps the focus in the text field.
    click_search(app, "#add-reminder")
    app.wait_until("search", "return document.activeElement?.id === 'reminder-text'", 10)
    app.snapshot("search", "settings-reminder-dialog")
    click_search(app, "#reminder-save")
    time.sleep(0.3)
    assert app.eval("search", "return [document.activeElement?.id, document.getElementById('reminder-dialog').hidden]") == ["reminder-text", False]
    click_search(app, "#reminder-text")
    desktop.xdotool("type", "--delay", "40", "stretch")
    # The web view queues keys and clicks apart: under load a click can overtake keys
    # still on their way, so the text is seen in the field before saving, as a hand would.
    app.wait_until("search", "return document.getElementById('reminder-text').value === 'stretch'", 10)
    click_search(app, "#reminder-save")
    app.wait_until("search", "return document.getElementById('reminder-dialog').hidden", 10)
    got = app.wait_until("main", "return window.__rem.length ? window.__rem : null", 10)
    assert [[r["text"], r["status"]] for r in got[-1]] == [["stretch", "pending"]]
    stored = app.eval("search", "return JSON.parse(localStorage.getItem('lumo.reminders.v1'))")
    assert stored == got[-1] and stored[0]["id"] == f"r{stored[0]['id'][1:]}" and stored[0]["at"] > time.time() * 1000
    app.snapshot("search", "settings-reminders")

    click_search(app, ".reminder-delete")
    app.wait_until("main", "return window.__rem.length === 2", 10)
    assert app.eval("main", "return window.__rem[1]") == []
    app.wait_until("search", "return document.getElementById('reminder-list').textContent.includes('暂无提醒')", 10)


def log_escapes(app):
    """From now on the search page notes each Escape event it gets as [type, repeat]. The
    panel takes every Escape first and stops it, calling preventDefault before anything
    else: that is where the note is taken."""
    app.eval("search", """window.__escapes = [];
        const original = KeyboardEvent.prototype.preventDefault;
        if (!original.__noted) {
          KeyboardEvent.prototype.preventDefault = function () {
            if (this.key === 'Escape') window.__escapes.push([this.type, this.repeat]);
            return original.call(this);
          };
          KeyboardEvent.prototype.preventDefault.__noted = true;
        }
        return null;""")


def search_shown(app):
    return "search" in app.windows() and app.window("search")["visible"]


def back_to_the_panel(app):
    """Waits until going back from the settings has ended: the panel at its height, its
    input focused, the window holding the keyboard."""
    app.wait_until("search", "return !document.getElementById('search-panel').hidden"
                             " && document.activeElement?.id === 'search-input' && document.hasFocus()", 20)
    wait_for(lambda: app.window("search")["innerLogical"]["height"] < SETTINGS_SIZE["height"], what="the panel height")
    wait_for(lambda: app.window("search")["focused"], what="the window to hold the keyboard")


def test_escape_released_while_the_window_was_hidden_leaves_the_next_escape_a_new_press(app, desktop):
    """Escape closes the panel and is let go only once the window has gone: the release
    reaches no window of ours. Opened again, the first Escape is a new press (not the key
    held down), goes back from the settings, and the one right after closes the window."""
    open_from_radial(app)
    app.wait_until("search", "return document.activeElement?.id === 'settings-back'", 10)
    desktop.xdotool("key", "Escape")
    back_to_the_panel(app)

    desktop.xdotool("keydown", "Escape")
    wait_for(lambda: not search_shown(app), what="the window to close")
    desktop.xdotool("keyup", "Escape")

    open_from_radial(app)
    app.wait_until("search", "return document.activeElement?.id === 'settings-back' && document.hasFocus()", 10)
    wait_for(lambda: app.window("search")["focused"], what="the window to hold the keyboard")
    log_escapes(app)
    desktop.xdotool("key", "Escape")
    back_to_the_panel(app)
    desktop.xdotool("key", "Escape")
    wait_for(lambda: not search_shown(app), what="the window to close")
    assert app.eval("search", "return window.__escapes.filter(([type]) => type === 'keydown')") == [
        ["keydown", False], ["keydown", False]]

