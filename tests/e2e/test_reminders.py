"""Reminders on the real binary with real X input: the capsule opened from the radial,
text typed, a time picked with the pickers and published; the reminder fires with the
pet's jump, the toast and a desktop notification; the history lists pending, done and
missed rows; outside presses; a list sent by the settings page replaces the capsule's.

The program's clock is moved with libfaketime (the page reads the same clock), so a
reminder falls due without waiting for the wall clock."""
import json
import time
from datetime import datetime, timedelta
from zoneinfo import ZoneInfo

import pytest

from notification_server import NotificationServer

# The capsule opens from the radial menu's 提醒 button, driven through the menus' helpers.
companion_ui = pytest.importorskip("companion_ui", reason="radial menu not merged yet")
centre_of, click, click_at, info = companion_ui.centre_of, companion_ui.click, companion_ui.click_at, companion_ui.info
open_radial, screen_point, settled, wait_ready = (companion_ui.open_radial, companion_ui.screen_point,
                                                  companion_ui.settled, companion_ui.wait_ready)

from fake_clock import fake_clock_env, needs_faketime, set_offset
ZONE = "Asia/Shanghai"
KEY = "lumo.reminders.v1"


def stored(app):
    return app.eval("main", "return JSON.parse(localStorage.getItem(%s) ?? 'null')" % json.dumps(KEY))


def toasts(app):
    return [t["text"] for t in app.eval("main", "return window.__lumoStage.toasts")]


def wait_toast(app, text, timeout=10):
    app.wait_until("main", "return window.__lumoStage.toasts.some((t) => t.text === %s)" % json.dumps(text), timeout)


def capsule(app):
    """What the capsule shows: open, stage, the time buttons' texts and marks, the picker."""
    return app.eval("main", """const r = document.getElementById('reminders');
        const q = (s) => r.querySelector(s);
        const stage = !q('.rmp-times').hidden ? 3 : q('.rmp-sheet').classList.contains('is-shown') ? 2 : 1;
        const btn = (s) => ({ text: q(s).textContent, bad: q(s).classList.contains('is-bad'), active: q(s).classList.contains('is-active') });
        return { open: r.classList.contains('is-on'), stage, y: btn('.rmp-y'), md: btn('.rmp-md'), hm: btn('.rmp-hm'),
                 picker: q('.rmp-picker').hidden ? null : q('.rmp-picker').dataset.mode,
                 lock: window.__lumoStage.companion().lock, focused: document.activeElement === q('.rmp-input') }""")


def history_rows(app):
    return app.eval("main", """return [...document.querySelectorAll('.rmp-rows .rmp-row')].map((r) => [
        r.className.replace('rmp-row ', ''), r.querySelector('.rmp-text')?.textContent ?? '', r.querySelector('.rmp-when')?.textContent ?? ''])""")


def open_capsule(app):
    """Right-click the pet, then the radial's 提醒 button."""
    open_radial(app)
    click(app, '.radial-item[data-action="remind"]')
    app.wait_until("main", "return document.getElementById('reminders').classList.contains('is-on')", 10)
    settled(app, ".rmp-cap")


def set_clock(rc, program_now, zone_now):
    """Moves the program's wall clock so that it reads `program_now`, and gives the page's
    once-a-second check time to see it."""
    set_offset(rc, (program_now - zone_now).total_seconds())
    time.sleep(1.6)


@needs_faketime
def test_set_with_the_pickers_then_it_fires_with_jump_toast_and_notification(launch, profile):
    zone = ZoneInfo(ZONE)
    rc = profile.root / "faketime.rc"
    set_offset(rc, 0)
    with NotificationServer() as notices:
        app = launch(profile, fake_clock_env(rc, TZ=ZONE))
        app.wait_started("main")
        wait_ready(app)
        open_capsule(app)
        c = capsule(app)
        assert (c["stage"], c["focused"], "reminders" in c["lock"]) == (1, True, True)
        app.snapshot("main", "reminders-stage1-write")

        # Nothing written yet: the go button only asks for text.
        click(app, ".rmp-go")
        wait_toast(app, "先写一句要提醒你什么")
        assert capsule(app)["stage"] == 1

        # (xdotool types Latin text; Chinese would need an input method on the test's X server)
        app.desktop.xdotool("type", "--delay", "80", " tea time ")
        app.wait_until("main", "return document.querySelector('.rmp-input').value === ' tea time '", 10)
        app.desktop.xdotool("key", "Return")
        app.wait_until("main", "return !document.querySelector('.rmp-times').hidden", 10)
        settled(app, ".rmp-quickrow")
        app.snapshot("main", "reminders-stage3-time")

        # Tomorrow 10:05, picked with the date and time pickers.
        now = datetime.now(zone)
        target = (now + timedelta(days=1)).replace(hour=10, minute=5, second=0, microsecond=0)
        click(app, ".rmp-md")
        settled(app, ".rmp-picker")
        app.snapshot("main", "reminders-picker-date")
        if (target.year, target.month) != (now.year, now.month):
            click(app, '.rmp-picker [data-action="cal-next"]')
            app.wait_until("main", "return document.querySelector('.rmp-caltitle').textContent === %s"
                           % json.dumps(f"{target.year} 年 {target.month} 月"), 10)
        click(app, f'.rmp-picker [data-action="pick-day"][data-value="{target.day}"]')
        click(app, ".rmp-hm")
        app.wait_until("main", "return document.querySelector('.rmp-picker').dataset.mode === 'time'", 10)
        settled(app, ".rmp-picker")
        app.snapshot("main", "reminders-picker-time")
        click(app, '.rmp-picker [data-action="pick-hour"][data-value="10"]')
        click(app, '.rmp-picker [data-action="pick-min"][data-value="5"]')
        app.wait_until("main", "return document.querySelector('.rmp-hm').textContent === '10:05'", 10)
        click(app, ".rmp-y")
        app.wait_until("main", "return document.querySelector('.rmp-picker').dataset.mode === 'year'", 10)
        settled(app, ".rmp-picker")
        app.snapshot("main", "reminders-picker-year")
        click(app, ".rmp-y")  # the open picker's own button closes it
        app.wait_until("main", "return document.querySelector('.rmp-picker').hidden", 10)
        c = capsule(app)
        assert (c["picker"], c["y"]["text"], c["md"]["text"], c["hm"]["text"]) == (
            None, str(target.year), f"{target.month}/{target.day}", "10:05")

        # Publish 90 s before the chosen time, by the program's clock.
        set_clock(rc, target - timedelta(seconds=90), datetime.now(zone))
        click(app, ".rmp-go")
        wait_toast(app, "已记下 · 今天 10:05 提醒你「tea time」")
        [item] = stored(app)
        assert (item["text"], item["at"], item["status"]) == ("tea time", int(target.timestamp() * 1000), "pending")
        app.wait_until("main", "return !document.getElementById('reminders').classList.contains('is-on')"
                               " && !window.__lumoStage.companion().lock.includes('reminders')", 10)
        jumps = info(app)["jumps"]

        # When it is due: the pet jumps, the toast says it, the desktop is told.
        app.wait_until("main", "return JSON.parse(localStorage.getItem(%s))[0].status === 'done'" % json.dumps(KEY), 150)
        app.wait_until("main", "return window.__lumoStage.info().jumps === %d" % (jumps + 1), 10)
        assert {"text": "⏰ tea time", "ms": 7000} in app.eval("main", "return window.__lumoStage.toasts")
        app.snapshot("main", "reminders-fired")
        [sent] = notices.wait_for(lambda n: n["summary"] == "⏰ tea time")
        assert sent["app"] == "Lumo"
    assert app.eval("main", "return window.__lumoStage.errors") == []


def test_history_outside_presses_and_a_list_from_the_settings_page(app):
    wait_ready(app)
    # The settings page's list arrives from the search window.
    app.desktop.xdotool("key", "ctrl+shift+space")
    app.wait_started("search")
    now = app.eval("main", "return Date.now()")
    minute = 60_000
    items = [
        {"id": "r1", "text": "开会", "at": now + 120 * minute, "status": "pending"},
        {"id": "r2", "text": "喝水", "at": now - 60 * minute, "status": "done"},
        {"id": "r3", "text": "取快递", "at": now - 180 * minute, "status": "missed"},
        {"id": "r4", "text": "交房租", "at": now - 5 * minute, "status": "pending"},
        {"id": "r5", "text": "给妈妈打电话，顺便问问周末的安排怎么样", "at": now + 30 * minute, "status": "pending"},
        {"id": "r6", "text": "<b>买牛奶</b>", "at": now + 24 * 60 * minute, "status": "pending"},
    ]
    jumps = info(app)["jumps"]
    app.eval("search", "await lumo.emit('reminders-changed', %s); return true" % json.dumps(items))
    # Overdue when it arrives: missed, never fired.
    app.wait_until("main", "const l = JSON.parse(localStorage.getItem(%s) ?? '[]');"
                           " return l.length === 6 && l[3].status === 'missed'" % json.dumps(KEY), 10)
    time.sleep(1.5)
    assert info(app)["jumps"] == jumps
    assert not [t for t in toasts(app) if t.startswith("⏰")]
    assert "ok" in app.invoke("search", "close_command")

    open_capsule(app)
    click(app, ".rmp-lead")
    settled(app, ".rmp-sheet")
    rows = history_rows(app)
    assert [(cls, text) for cls, text, _ in rows] == [
        ("is-pending", "给妈妈打电话，顺便问问周末的安排怎么样"), ("is-pending", "开会"), ("is-pending", "<b>买牛奶</b>"),
        ("is-missed", "交房租"), ("is-done", "喝水"), ("is-missed", "取快递")]
    assert all(when for _, _, when in rows)
    # Six rows scroll in a four-row window: the drawn indicator shows where.
    assert app.eval("main", "return !document.querySelector('.rmp-track').hidden")
    app.snapshot("main", "reminders-stage2-history")
    app.desktop.xdotool("mousemove", *centre_of(app, ".rmp-scroll"))
    time.sleep(0.2)
    app.desktop.xdotool("click", "--repeat", "3", "--delay", "80", "5")
    # Scrolled to the end, the thumb sits at the end of its track.
    app.wait_until("main", """const s = document.querySelector('.rmp-scroll');
        const t = document.querySelector('.rmp-thumb').getBoundingClientRect();
        const k = document.querySelector('.rmp-track').getBoundingClientRect();
        return s.scrollTop >= s.scrollHeight - s.clientHeight - 1 && t.height > 24 && Math.abs(t.bottom - k.bottom) <= 1""", 10)
    app.snapshot("main", "reminders-stage2-history-scrolled")

    # A left click on the empty part of the window keeps the capsule open.
    empty = screen_point(app, 30, 30)
    click_at(app, empty, 1)
    time.sleep(0.8)
    c = capsule(app)
    assert (c["open"], c["stage"]) == (True, 2)

    # The settings page changes the list while the history is open: the rows follow.
    app.eval("search", "await lumo.emit('reminders-changed', %s); return true"
             % json.dumps([{"id": "r9", "text": "遛猫", "at": now + 10 * minute, "status": "pending"}]))
    app.wait_until("main", "return document.querySelectorAll('.rmp-rows .rmp-row').length === 4", 10)
    assert [cls for cls, _, _ in history_rows(app)] == ["is-pending", "is-blank", "is-blank", "is-blank"]
    assert app.eval("main", "return document.querySelector('.rmp-track').hidden")

    # A right click there closes it.
    click_at(app, empty, 3)
    app.wait_until("main", "return !document.getElementById('reminders').classList.contains('is-on')"
                           " && !window.__lumoStage.companion().lock.includes('reminders')", 10)
    app.wait_until("main", "return document.getElementById('reminders').hidden && !document.body.classList.contains('rmp-open')", 10)

    # Escape steps back: history → writing → closed.
    open_capsule(app)
    click(app, ".rmp-lead")
    settled(app, ".rmp-sheet")
    app.desktop.xdotool("key", "Escape")
    app.wait_until("main", "return document.activeElement === document.querySelector('.rmp-input')"
                           " && !document.querySelector('.rmp-sheet').classList.contains('is-shown')", 10)
    app.desktop.xdotool("key", "Escape")
    app.wait_until("main", "return !document.getElementById('reminders').classList.contains('is-on')", 10)
    assert app.eval("main", "return window.__lumoStage.errors") == []


@needs_faketime
def test_a_damaged_huge_list_loads_what_is_valid_and_clock_jumps_fire_nothing_at_once(launch, profile):
    zone = ZoneInfo(ZONE)
    rc = profile.root / "faketime.rc"
    set_offset(rc, 0)
    app = launch(profile, fake_clock_env(rc, TZ=ZONE))
    app.wait_started("main")
    wait_ready(app)
    now = app.eval("main", "return Date.now()")
    minute, hour = 60_000, 3_600_000
    items = [{"id": f"far{i}", "text": f"第{i}条", "at": now + 24 * hour + i * minute, "status": "pending"} for i in range(10_000)]
    items += [
        {"id": "soon", "text": "soon", "at": now + 40_000, "status": "pending"},
        {"id": "in2h", "text": "in two hours", "at": now + 2 * hour, "status": "pending"},
        {"id": "in5h", "text": "in five hours", "at": now + 5 * hour, "status": "pending"},
        {"id": "long", "text": "长" * 60, "at": now + 6 * hour, "status": "pending"},
        {"id": "soon", "text": "a second item with the same id", "at": now + 40_000, "status": "pending"},
        {"id": 7, "text": "id of the wrong type", "at": now, "status": "pending"},
        {"id": "t", "text": "time as text", "at": str(now), "status": "pending"},
        {"id": "s", "text": "unknown status", "at": now, "status": "later"},
        None, 5, "r", [],
    ]
    app.eval("main", "localStorage.setItem(%s, %s); window.__lumoOldDocument = true; location.reload(); return true"
             % (json.dumps(KEY), json.dumps(json.dumps(items))))
    app.wait_until("main", "return !window.__lumoOldDocument && !!window.__lumoStage", 60)
    wait_ready(app)

    def statuses():
        return app.eval("main", """const l = JSON.parse(localStorage.getItem(%s));
            const by = Object.fromEntries(l.map((r) => [r.id, r.status]));
            return { count: l.length, soon: by.soon, in2h: by.in2h, in5h: by.in5h, far: l.filter((r) => r.id.startsWith('far') && r.status === 'pending').length,
                     long: l.find((r) => r.id === 'long').text.length }""" % json.dumps(KEY))

    jumps = info(app)["jumps"]
    # The tick keeps running over the valid part: the one due soon fires, alone.
    app.wait_until("main", "return JSON.parse(localStorage.getItem(%s)).find((r) => r.id === 'soon').status === 'done'" % json.dumps(KEY), 90)
    app.wait_until("main", "return window.__lumoStage.info().jumps === %d" % (jumps + 1), 10)
    assert statuses() == {"count": 10_004, "soon": "done", "in2h": "pending", "in5h": "pending", "far": 10_000, "long": 40}

    # The clock jumps three hours ahead: what it skipped is missed, nothing fires, nothing is lost.
    set_clock(rc, datetime.now(zone) + timedelta(hours=3), datetime.now(zone))
    app.wait_until("main", "return JSON.parse(localStorage.getItem(%s)).find((r) => r.id === 'in2h').status === 'missed'" % json.dumps(KEY), 15)
    time.sleep(2)
    assert statuses() == {"count": 10_004, "soon": "done", "in2h": "missed", "in5h": "pending", "far": 10_000, "long": 40}
    # ... and six hours back: nothing changes, nothing fires.
    set_clock(rc, datetime.now(zone) - timedelta(hours=3), datetime.now(zone))
    time.sleep(2)
    assert statuses() == {"count": 10_004, "soon": "done", "in2h": "missed", "in5h": "pending", "far": 10_000, "long": 40}
    assert info(app)["jumps"] == jumps + 1
    assert [t for t in toasts(app) if t.startswith("⏰")] == ["⏰ soon"]
    assert app.eval("main", "return window.__lumoStage.errors") == []
