"""Drives the pet page's menus and companion layers with real X input (xdotool):
where things are on screen, right-click, choosing an activity and a duration, the
timer card's buttons. Shared by the companion scenarios and the stage scenario."""
import json
import time

LABELS = {"movie": "看电影", "work": "一起工作", "game": "一起玩游戏", "sleep": "一起睡觉"}
LOADED = ("return document.documentElement.dataset.modelStatus === 'loaded'"
          " && window.__lumoStage?.info().frames > 20")


def wait_ready(app):
    """The model is drawn and the session restore has answered."""
    app.wait_until("main", LOADED, 120)
    app.wait_until("main", "return window.__lumoStage.companion().restoring === false", 30)


def state(app):
    return app.eval("main", "return window.__lumoStage.companion()")


def info(app):
    return app.eval("main", "return window.__lumoStage.info()")


def screen_point(app, x, y):
    """A point of the page (CSS pixels) on the screen (physical pixels)."""
    w = app.window("main")
    return w["outer"]["x"] + round(x * w["scale"]), w["outer"]["y"] + round(y * w["scale"])


def pet_point(app):
    """The centre of the pet on screen."""
    rect = info(app)["rect"]
    return screen_point(app, rect["centreX"], rect["centreY"])


def centre_of(app, selector):
    """The on-screen centre of the element `selector`; None when it is not laid out."""
    box = app.eval("main", "const e = document.querySelector(%s); if (!e) return null;"
                           " const r = e.getBoundingClientRect(); return r.width ? [r.x + r.width / 2, r.y + r.height / 2] : null"
                   % json.dumps(selector))
    return screen_point(app, *box) if box else None


def click_at(app, point, button=1):
    """Moves to `point`, waits until the window takes input there (the cursor probe lets
    clicks through elsewhere), and clicks."""
    app.desktop.xdotool("mousemove", *point)
    app.wait_until("main", "return window.__lumoStage.interaction().interactive === true", 10)
    time.sleep(0.1)
    app.desktop.xdotool("click", button)


def click(app, selector, button=1):
    point = centre_of(app, selector)
    assert point, f"{selector} is not on screen"
    click_at(app, point, button)


def settled(app, selector):
    """Waits until `selector`'s transitions have finished (fully opaque, scale 1)."""
    app.wait_until("main", """const e = document.querySelector(%s); if (!e) return false;
        const s = getComputedStyle(e); return s.opacity === '1' && (s.transform === 'none' || s.transform.startsWith('matrix(1, 0, 0, 1,'))"""
                   % json.dumps(selector), 20)


def open_radial(app):
    click_at(app, pet_point(app), 3)
    app.wait_until("main", "return window.__lumoStage.companion().lock.includes('radial')", 10)
    settled(app, '.radial-item[data-action="settings"]')


def open_companion_menu(app):
    open_radial(app)
    click(app, '.radial-item[data-action="anim"]')
    app.wait_until("main", "return window.__lumoStage.companion().lock.includes('companion-menu')", 10)
    settled(app, '.companion-item[data-companion="sleep"]')


def pick_duration(app, hours, minutes):
    """Turns the picker's wheels from 0 h 5 min to the given duration."""
    settled(app, "#companion-time")
    for column, steps in (("hours", hours), ("minutes", (minutes - 5) // 5)):
        if steps:
            app.desktop.xdotool("mousemove", *centre_of(app, f'[data-time-list="{column}"]'))
            time.sleep(0.1)
            app.desktop.xdotool("click", "--repeat", steps, "--delay", 60, 5)
    app.wait_until("main", """const sel = (c) => document.querySelector(`[data-time-list="${c}"] .is-selected`)?.textContent;
        return sel('hours') === %s && sel('minutes') === %s""" % (json.dumps(f"{hours}小时"), json.dumps(f"{minutes}分钟")), 10)


def choose(app, activity, hours=0, minutes=5):
    """Right-click → 动画 → the activity → the duration → confirm."""
    open_companion_menu(app)
    click(app, f'.companion-item[data-companion="{activity}"]')
    app.wait_until("main", "return !document.getElementById('companion-time').hidden", 10)
    pick_duration(app, hours, minutes)
    click(app, ".time-confirm")


def start_session(app, activity, hours=0, minutes=5):
    choose(app, activity, hours, minutes)
    return app.wait_until("main", "return window.__lumoStage.companion().current", 20)


def open_timer_card(app):
    """Hovers the pet until the session timer opens into its card."""
    app.desktop.xdotool("mousemove", *pet_point(app))
    app.wait_until("main", "return document.getElementById('companion-timer').classList.contains('is-expanded')", 10)
    settled(app, ".timer-card")


def timer_button(app, which):
    """Clicks the card's pause or stop button, moving from the pet onto the card."""
    open_timer_card(app)
    click(app, f".timer-{which}")


def read_archive(profile):
    return json.loads((profile.archive_dir / "state.json").read_text())
