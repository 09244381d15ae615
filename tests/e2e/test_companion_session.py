"""A whole companion session with the mouse alone on the real binary: right-click the
pet, the radial, the companion menu, the duration picker, the countdown under the pet,
pause and resume from its card, switching activities, stopping; each step checked
against the archive on disk."""

import pytest

from companion_ui import (
    choose, click, click_at, open_companion_menu, open_radial, open_timer_card, pet_point, pick_duration,
    read_archive, settled, start_session, state, timer_button, wait_ready,
)
from fake_clock import fake_clock_env, needs_faketime, set_offset
from harness import Desktop

# Records what the page shows over time: the countdown's texts, the ended events, the
# moments the radial starts closing and the companion menu appears.
WATCH = """
    const w = window.__lumoWatch = { digits: [], ended: [], radialClosing: null, menuShown: null };
    const strong = document.querySelector('#companion-timer strong');
    new MutationObserver(() => w.digits.push([strong.textContent, Date.now()])).observe(strong, { childList: true, characterData: true, subtree: true });
    window.addEventListener('lumo:companion-ended', (e) => w.ended.push(e.detail));
    const radial = document.getElementById('radial');
    new MutationObserver(() => { if (radial.classList.contains('is-closing')) w.radialClosing ??= performance.now(); })
      .observe(radial, { attributes: true, attributeFilter: ['class'] });
    const menu = document.getElementById('companion-menu');
    new MutationObserver(() => { if (!menu.hidden) w.menuShown ??= performance.now(); })
      .observe(menu, { attributes: true, attributeFilter: ['hidden'] });
    return true"""


def watch(app):
    return app.eval("main", "return window.__lumoWatch")


def toasts(app):
    return [t["text"] for t in app.eval("main", "return window.__lumoStage.toasts")]


def visible(app, selector):
    return app.eval("main", "const e = document.querySelector('%s'); return !!e && !e.hidden" % selector)


def test_radial_tools_and_menus_open_and_close_as_the_user_expects(app):
    wait_ready(app)
    app.eval("main", WATCH)
    open_radial(app)
    app.snapshot("main", "companion-radial")
    # A tool still in the making only says so; the radial stays open.
    click(app, '.radial-item[data-action="pomodoro"]')
    app.wait_until("main", "return document.getElementById('toast').classList.contains('is-on')", 10)
    assert app.eval("main", "return document.getElementById('toast').textContent") == "「番茄钟」面板开发中"
    assert "radial" in state(app)["lock"]
    app.snapshot("main", "companion-toast")
    # Escape closes the radial and the toast with it.
    app.desktop.xdotool("key", "Escape")
    app.wait_until("main", "return document.getElementById('radial').hidden && !document.getElementById('toast').classList.contains('is-on')", 10)
    assert state(app)["lock"] == []

    # 动画 closes the radial; the companion menu follows 370 ms after.
    open_radial(app)
    app.eval("main", "window.__lumoWatch.radialClosing = window.__lumoWatch.menuShown = null; return true")
    click(app, '.radial-item[data-action="anim"]')
    app.wait_until("main", "return window.__lumoStage.companion().lock.includes('companion-menu')", 10)
    settled(app, '.companion-item[data-companion="sleep"]')
    w = watch(app)
    assert 370 <= w["menuShown"] - w["radialClosing"] < 2000, w
    app.snapshot("main", "companion-menu")
    # A right-click on the pet with the menu open only closes the menu; the next opens the radial.
    click_at(app, pet_point(app), 3)
    app.wait_until("main", "return window.__lumoStage.companion().lock.length === 0", 10)
    assert app.eval("main", "return document.getElementById('radial').hidden")
    open_radial(app)
    # A press outside closes it.
    click_at(app, (app.window("main")["outer"]["x"] + 20, app.window("main")["outer"]["y"] + 20))
    app.wait_until("main", "return document.getElementById('radial').hidden", 10)

    # Escape with the picker up closes only the picker.
    open_companion_menu(app)
    click(app, '.companion-item[data-companion="game"]')
    app.wait_until("main", "return !document.getElementById('companion-time').hidden", 10)
    assert state(app)["lock"] == ["duration-picker"]
    app.desktop.xdotool("key", "Escape")
    app.wait_until("main", "return document.getElementById('companion-time').hidden", 10)
    assert state(app)["lock"] == [] and state(app)["current"] is None
    assert read_archive(app.profile)["current"] is None
    assert app.eval("main", "return window.__lumoStage.errors") == []


def test_start_pause_switch_and_stop_with_the_mouse(app):
    wait_ready(app)
    app.eval("main", WATCH)
    choose(app, "work", 0, 5)
    view = app.wait_until("main", "return window.__lumoStage.companion().current", 20)
    assert (view["activityId"], view["total"], view["paused"]) == ("work", 300, False)
    disk = read_archive(app.profile)["current"]
    assert (disk["sessionId"], disk["activityId"], disk["targetSeconds"], disk["paused"]) == (view["id"], "work", 300, False)
    # The countdown starts at the full length less what the core has counted by the time
    # its answer is shown (a loaded machine can take seconds to answer).
    text, shown_at = watch(app)["digits"][0]
    counted = (shown_at - disk["startedAt"]) // 1000
    assert text in [f"00:0{m}:{s:02d}" for m, s in (divmod(300 - c, 60) for c in (counted - 1, counted))], (text, counted)
    app.wait_until("main", "return window.__lumoStage.info().clip === 'Baked_Lumo_Work'", 20)
    assert state(app)["lock"] == []
    app.snapshot("main", "companion-timer-bar")

    # Pause and resume from the card.
    timer_button(app, "pause")
    app.wait_until("main", "return window.__lumoStage.companion().current.paused", 10)
    assert read_archive(app.profile)["current"]["paused"] is True
    assert app.eval("main", "const b = document.querySelector('.timer-pause'); return [b.textContent, b.getAttribute('aria-label')]") == ["▶", "继续"]
    app.wait_until("main", "return window.__lumoStage.info().state === 'idle'", 20)
    app.snapshot("main", "companion-timer-card-paused")
    click(app, ".timer-pause")
    app.wait_until("main", "return !window.__lumoStage.companion().current.paused", 10)
    assert read_archive(app.profile)["current"]["paused"] is False
    assert app.eval("main", "return document.querySelector('.timer-pause').textContent") == "Ⅱ"

    # Another activity while it runs: the switch dialog. Tab moves cancel → confirm → cancel.
    choose(app, "movie", 0, 10)
    app.wait_until("main", "return !document.getElementById('companion-switch').hidden", 10)
    assert app.eval("main", "return document.querySelector('.companion-switch-activity').textContent") == "一起工作"
    focused = "return document.activeElement?.className"
    assert app.eval("main", focused) == "companion-switch-cancel"
    app.desktop.xdotool("key", "Tab")
    app.wait_until("main", focused + " === 'companion-switch-confirm is-primary'", 5)
    app.desktop.xdotool("key", "Tab")
    app.wait_until("main", focused + " === 'companion-switch-cancel'", 5)
    settled(app, "#companion-switch")
    app.snapshot("main", "companion-switch-dialog")
    # Escape keeps the old session.
    app.desktop.xdotool("key", "Escape")
    app.wait_until("main", "return document.getElementById('companion-switch').hidden", 5)
    assert read_archive(app.profile)["current"]["sessionId"] == view["id"]

    # Confirmed: the old one ends "replaced" before the new one starts.
    choose(app, "movie", 0, 10)
    app.wait_until("main", "return !document.getElementById('companion-switch').hidden", 10)
    settled(app, "#companion-switch")
    click(app, ".companion-switch-confirm")
    app.wait_until("main", "return window.__lumoStage.companion().current?.activityId === 'movie'", 20)
    disk = read_archive(app.profile)
    assert [(r["sessionId"], r["endReason"]) for r in disk["history"]] == [(view["id"], "replaced")]
    assert (disk["current"]["activityId"], disk["current"]["targetSeconds"]) == ("movie", 600)
    assert disk["history"][0]["endedAt"] <= disk["current"]["startedAt"]
    app.wait_until("main", "const i = window.__lumoStage.info(); return i.state === 'companion' && i.viewPair?.activity === 'movie'", 20)

    # Stop: too short for a point, so the toast says it was recorded.
    timer_button(app, "stop")
    app.wait_until("main", "return window.__lumoStage.companion().current === null", 20)
    assert not visible(app, "#companion-timer")
    disk = read_archive(app.profile)
    assert disk["current"] is None and [r["endReason"] for r in disk["history"]] == ["replaced", "stopped"]
    assert toasts(app)[-1] == "本次陪伴已记录"
    assert [(e["reason"], e["activity"]) for e in watch(app)["ended"]] == [("replaced", "一起工作"), ("stopped", "看电影")]
    app.wait_until("main", "return window.__lumoStage.info().state === 'idle'", 20)
    assert state(app)["lock"] == []
    assert app.eval("main", "return window.__lumoStage.errors") == []


@pytest.fixture
def large_screen():
    d = Desktop(width=2560, height=1600)
    yield d
    d.close()


@needs_faketime
def test_every_layer_at_scale_two(launch_on, profile, large_screen):
    """Snapshots of each layer at twice the size: nothing clipped or misplaced."""
    rc = profile.root / "faketime.rc"
    set_offset(rc, 0)
    env = fake_clock_env(rc, GDK_SCALE="2")
    app = launch_on(large_screen, profile, env)
    app.wait_started("main")
    wait_ready(app)
    assert app.window("main")["scale"] == 2
    open_radial(app)
    app.snapshot("main", "companion-radial-scale2")
    app.desktop.xdotool("key", "Escape")
    open_companion_menu(app)
    app.snapshot("main", "companion-menu-scale2")
    click(app, '.companion-item[data-companion="work"]')
    app.wait_until("main", "return !document.getElementById('companion-time').hidden", 10)
    pick_duration(app, 0, 30)
    app.snapshot("main", "companion-picker-scale2")
    click(app, ".time-confirm")
    app.wait_until("main", "return window.__lumoStage.companion().current", 20)
    open_timer_card(app)
    app.snapshot("main", "companion-timer-card-scale2")
    choose(app, "sleep", 1, 5)
    app.wait_until("main", "return !document.getElementById('companion-switch').hidden", 10)
    settled(app, "#companion-switch")
    app.snapshot("main", "companion-switch-dialog-scale2")
    click(app, ".companion-switch-cancel")
    app.wait_until("main", "return document.getElementById('companion-switch').hidden", 10)

    # Thirty minutes later: the award with a level-up.
    set_offset(rc, 1800)
    app.wait_until("main", "return document.getElementById('affinity-settlement').classList.contains('is-level-up')", 30)
    assert app.eval("main", "return document.getElementById('affinity-settlement-level').textContent") == "2级 · 升级啦"
    app.snapshot("main", "companion-award-level-up-scale2")

    # A session cut short by a kill: the recovery dialog on the next start.
    app.wait_until("main", "return document.getElementById('affinity-settlement').hidden", 20)
    start_session(app, "work", 0, 5)
    app.kill()
    app = launch_on(large_screen, profile, env)
    app.wait_started("main")
    wait_ready(app)
    app.wait_until("main", "return !document.getElementById('companion-recovery').hidden", 30)
    settled(app, "#companion-recovery")
    app.snapshot("main", "companion-recovery-dialog-scale2")
    assert app.eval("main", "return window.__lumoStage.errors") == []
