"""The affinity body of the settings view on the real binary: points earned by real
companion sessions (the clock faked so that they fall on days of our choosing) appear
with their level, today's share, the awards by day and an award's detail; the range is
changed through the page's own select; a new award refreshes the open page without
closing what the user opened. Real X input throughout."""
import datetime
import json
import time

import pytest

from fake_clock import fake_clock_env, needs_faketime, set_offset
from harness import Desktop

pytestmark = needs_faketime


def wait_for(cond, timeout=30, what="condition"):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = cond()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def eventually(get, want, timeout=30):
    """Waits until `get()` answers `want`; fails showing the last answer."""
    deadline = time.time() + timeout
    while (got := get()) != want and time.time() < deadline:
        time.sleep(0.1)
    assert got == want


def point(app, selector):
    """Screen coordinates of a point inside `selector` (scrolled into view first)."""
    w = app.window("search")
    r = app.eval("search", f"""const e = document.querySelector({json.dumps(selector)});
        e.scrollIntoView({{block: 'nearest'}});
        const r = e.getBoundingClientRect();
        return r.width ? [r.left + Math.min(r.width / 2, 40), r.top + r.height / 2] : null;""")
    assert r, f"{selector} is not laid out"
    return int(w["inner"]["x"] + r[0] * w["scale"]), int(w["inner"]["y"] + r[1] * w["scale"])


def click(app, selector):
    """Onto the element from a point beside it, waits for the page's :hover, presses."""
    x, y = point(app, selector)
    app.desktop.xdotool("mousemove", x - 3, y - 3)
    app.desktop.xdotool("mousemove", x, y)
    app.wait_until("search", f"return document.querySelector({json.dumps(selector)}).matches(':hover')", 20)
    app.desktop.xdotool("click", "1")


def text(app, selector):
    return app.eval("search", f"return document.querySelector({json.dumps(selector)})?.textContent.replace(/\\s+/g, ' ').trim() ?? null")


def wait_text(app, selector, want, timeout=30):
    app.wait_until("search", f"""return document.querySelector({json.dumps(selector)})?.textContent
        .replace(/\\s+/g, ' ').trim() === {json.dumps(want)}""", timeout)


def groups(app):
    return app.eval("search", """return [...document.querySelectorAll('.affinity-day')].map((d) => [
        d.querySelector('.affinity-day-head strong').textContent, d.querySelector('.affinity-day-head span:last-child').textContent,
        d.classList.contains('expanded'), d.querySelectorAll('.affinity-entry').length])""")


class Clock:
    """The faked clock of the app: an offset from the real one, in seconds."""

    def __init__(self, profile, offset):
        self.rc = profile.root / "faketime.rc"
        self.set(offset)

    def set(self, offset):
        self.offset = offset
        set_offset(self.rc, offset)


def ten_oclock(day):
    """The clock offset that makes it 10:00 local time on `day` (no session then runs
    across midnight, whenever the test runs)."""
    return int(datetime.datetime.combine(day, datetime.time(10)).timestamp() - time.time())


def earn(app, clock, activity, seconds):
    """A real session: started, `seconds` of faked time later stopped, its settlement back."""
    sid = app.invoke("main", "companion_start", {"activityId": activity, "targetSeconds": seconds + 3600})["ok"]["sessionId"]
    clock.set(clock.offset + seconds)
    done = app.invoke("main", "companion_finalize", {"sessionId": sid, "reason": "stopped"})["ok"]
    return done["settlement"]


def label(day, today):
    text = f"{day.month}月{day.day}日"
    return f"今天 · {text}" if day == today else text


@pytest.fixture(scope="module")
def tall_screen():
    """Room for the settings window at scale 2."""
    d = Desktop(width=2560, height=1800)
    yield d
    d.close()


@pytest.mark.parametrize("scale", [1, 2])
def test_points_levels_days_and_a_live_refresh(launch_on, desktop, tall_screen, profile, scale):
    screen = desktop if scale == 1 else tall_screen
    today = datetime.date.today()
    first_day, movie_day = today - datetime.timedelta(days=20), today - datetime.timedelta(days=5)
    clock = Clock(profile, ten_oclock(first_day))
    app = launch_on(screen, profile, fake_clock_env(clock.rc, GDK_SCALE=str(scale)))
    app.wait_started("main")
    # The pet's window stays on top of the settings window and takes clicks while the
    # settings are shown: out of the way (its page keeps running).
    app.eval("main", "await lumo.hostOp('window.hide'); return null;")
    shown = lambda: "search" in app.windows() and app.window("search")["visible"]  # noqa: E731
    screen.xdotool("key", "ctrl+shift+space")
    wait_for(shown, what="the search window")
    app.wait_started("search")
    click(app, "#search-settings")
    app.wait_until("search", "return !document.getElementById('settings-view').hidden")
    wait_for(lambda: app.window("search")["innerLogical"] == {"width": 1080.0, "height": 820.0}, what="the settings size")
    app.wait_until("search", "return document.activeElement?.id === 'settings-back'", 20)
    click(app, '.setting-tab[data-setting="affinity"]')

    # Nothing earned yet.
    wait_text(app, "#affinity-list", "这个范围内没有亲密度获得记录。")
    assert [text(app, s) for s in ("#affinity-level", "#affinity-progress-text", "#affinity-next", "#affinity-today", "#affinity-status")] == [
        "1级", "0 / 6", "还需 6 点，升级到 2 级。", "今日获得 0 / 36 点", "共 0 条记录"]
    assert app.eval("search", "return document.getElementById('affinity-disabled').hidden") is True
    assert app.eval("search", "return document.getElementById('affinity-chart').hidden") is True
    app.snapshot("search", f"affinity-empty-x{scale}")

    # Twenty days ago: 25 minutes of work, 5 points. The open page learns of it by itself.
    work = earn(app, clock, "work", 1500)
    assert work["actualDelta"] == 5, work
    wait_text(app, "#affinity-total", "5")
    eventually(lambda: groups(app), [[label(first_day, first_day), "1次 · 共获得 5 点", True, 1]])

    # Five days ago a film (10 points), and today a game (4 points).
    clock.set(ten_oclock(movie_day))
    assert earn(app, clock, "movie", 3000)["actualDelta"] == 10
    clock.set(ten_oclock(today))
    game = earn(app, clock, "game", 1200)
    assert game["actualDelta"] == 4, game

    # The whole range, chosen from the range menu.
    click(app, ".affinity-range-button")
    app.wait_until("search", "return !document.querySelector('.affinity-range-list').hidden", 20)
    app.snapshot("search", f"affinity-range-menu-x{scale}")
    click(app, '[data-range="all"]')
    app.wait_until("search", "return document.querySelector('.affinity-range-list').hidden", 20)
    assert text(app, ".affinity-range-button") == "全部▾"
    eventually(lambda: [g[0] for g in groups(app)], [label(d, today) for d in (today, movie_day, first_day)])
    months = sorted({d.strftime("%Y-%m") for d in (today, movie_day, first_day)}, reverse=True)
    assert app.eval("search", "return [...document.querySelectorAll('.affinity-month')].map((h) => h.textContent)") == months
    assert [text(app, s) for s in ("#affinity-level", "#affinity-total", "#affinity-progress-text", "#affinity-next", "#affinity-today")] == [
        "2级", "19", "13 / 14", "还需 1 点，升级到 3 级。", "今日获得 4 / 36 点"]
    assert text(app, "#affinity-status") == "共 3 条记录" and text(app, ".affinity-end") == "已显示全部日期"

    # Today's award opened (once its day has its entries); the film's day expanded by its header.
    eventually(lambda: [g[2:] for g in groups(app)], [[True, 1], [False, 0], [False, 0]])
    sid = game["sessionId"]
    click(app, f'[data-entry-toggle="{sid}"]')
    wait_text(app, ".affinity-entry.open .affinity-detail", f"基础点数：4 · 实际到账：4额度日期：{today.isoformat()}（4/4，受限 0）")
    at = datetime.datetime.fromtimestamp(game["settledAt"] / 1000).strftime("%H:%M")
    minutes, seconds = divmod(game["effectiveSeconds"], 60)
    assert text(app, ".affinity-entry.open .affinity-entry-summary") == f"⌘ 一起玩游戏 {at} · 有效陪伴{minutes}分{seconds}秒 +4"
    click(app, f'[data-day-toggle="{movie_day.isoformat()}"]')
    eventually(lambda: groups(app)[1], [label(movie_day, today), "1次 · 共获得 10 点", True, 1])
    assert text(app, f'[data-day="{movie_day.isoformat()}"] .affinity-entry-text') .startswith("一起看电影")
    app.snapshot("search", f"affinity-entries-x{scale}")

    # The oldest day opened too, and the body scrolled down by the wheel.
    click(app, f'[data-day-toggle="{first_day.isoformat()}"]')
    eventually(lambda: [g[2:] for g in groups(app)], [[True, 1], [True, 1], [True, 1]])
    scroll = "return document.querySelector('.settings-bodies').scrollTop"
    app.eval("search", "document.querySelector('.settings-bodies').scrollTop = 0; return null")
    screen.xdotool("mousemove", *point(app, '[data-setting-body="affinity"] .setting-lead'))
    screen.xdotool("click", "--repeat", "6", "--delay", "60", "5")
    app.wait_until("search", f"{scroll} > 0", 20)
    time.sleep(0.5)
    top = app.eval("search", scroll)

    # Another award while the page is open: the list follows; the open award, the open
    # days and the scroll position stay.
    assert earn(app, clock, "sleep", 600)["actualDelta"] == 2
    eventually(lambda: groups(app)[:1], [[label(today, today), "2次 · 共获得 6 点", True, 2]])
    wait_text(app, "#affinity-status", "共 4 条记录")
    eventually(lambda: [g[2:] for g in groups(app)], [[True, 2], [True, 1], [True, 1]])
    eventually(lambda: app.eval("search", scroll), top)
    assert app.eval("search", "return document.querySelector('.affinity-entry.open')?.dataset.entry") == sid
    assert [text(app, s) for s in ("#affinity-total", "#affinity-level", "#affinity-progress-text", "#affinity-today")] == [
        "21", "3级", "1 / 20", "今日获得 6 / 36 点"]

    # The chart of the last 30 days: a bar on each day that earned, as high as its points.
    bars = ("return Object.fromEntries([...document.querySelectorAll('#affinity-chart .chart-bar')]"
            ".map((b) => [b.closest('.chart-column').dataset.date, [Number(b.dataset.value), b.getBoundingClientRect().height]]))")
    eventually(lambda: {d: v[0] for d, v in app.eval("search", bars).items()},
               {first_day.isoformat(): 5, movie_day.isoformat(): 10, today.isoformat(): 6})
    assert app.eval("search", "return document.querySelectorAll('#affinity-chart .chart-column').length") == 30
    got = app.eval("search", bars)
    assert abs(got[movie_day.isoformat()][1] - 2 * got[first_day.isoformat()][1]) <= 1, got
    app.eval("search", "document.getElementById('affinity-chart').scrollIntoView({block: 'nearest'}); return null")
    app.snapshot("search", f"affinity-chart-x{scale}")
