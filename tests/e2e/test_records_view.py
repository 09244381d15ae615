"""The companion records in the settings view on the real binary: a recorded archive
listed by day, opened, filtered and paged with real X input, and a session finished
while the list is open refreshing it in place."""
import datetime as dt
import json
import time
import uuid

import pytest

from harness import Desktop
from test_settings_view import back_to_the_panel, wait_for

SETTINGS_SIZE = {"width": 1080.0, "height": 820.0}
DAY_MS = 86_400_000


def at(day, hour, minute=0):
    """Local instant in epoch milliseconds."""
    return int(dt.datetime.combine(day, dt.time(hour, minute)).timestamp() * 1000)


def record(day, hour, minute, activity, seconds, reason, paused=0):
    start = at(day, hour, minute)
    end = start + (seconds + paused) * 1000
    return {"sessionId": str(uuid.uuid4()), "activityId": activity, "petId": "default", "targetSeconds": 1500,
            "effectiveSeconds": seconds, "pausedSeconds": paused, "startedAt": start, "endedAt": end, "endReason": reason,
            "activeIntervals": [{"startedAt": start, "endedAt": start + seconds * 1000}]}


def write_archive(profile, history):
    profile.archive_dir.mkdir(parents=True, exist_ok=True)
    archive = {"schemaVersion": 1, "profileId": str(uuid.uuid4()), "current": None, "history": history,
               "settlements": [], "growth": {"totalAffinity": 0, "unlockedContent": []}, "cleanExit": True, "revision": 5}
    (profile.archive_dir / "state.json").write_text(json.dumps(archive, indent=2))


def recorded_history():
    """Today two sessions early in the morning, yesterday one, eleven on the day three
    days back, and one on each of twelve older days (every fifth of them a week apart)."""
    today = dt.date.today()
    history = [record(today, 0, 1, "work", 1500, "completed"), record(today, 0, 40, "movie", 125, "interrupted", paused=60),
               record(today - dt.timedelta(days=1), 21, 0, "game", 600, "stopped")]
    history += [record(today - dt.timedelta(days=3), 8, i * 2, "sleep", 60 + i, "replaced") for i in range(11)]
    history += [record(today - dt.timedelta(days=10 + 4 * i), 9, 0, "work", 3660, "completed") for i in range(12)]
    return history


def point(app, selector):
    """Screen point of the element's centre, once the page has laid it out and it has
    stopped moving (a click just before may still be on its way to the page, or a day
    above still opening)."""
    w = app.window("search")
    deadline = time.time() + 15
    last = None
    while True:
        r = app.eval("search", f"""const e = document.querySelector({json.dumps(selector)});
            if (!e) return null;
            e.scrollIntoView({{block: 'nearest'}});
            const r = e.getBoundingClientRect();
            return r.width ? [r.left + r.width / 2, r.top + r.height / 2] : null;""")
        if (r and r == last) or time.time() > deadline:
            break
        last = r
        time.sleep(0.1)
    assert r, f"{selector} is not laid out"
    return int(w["inner"]["x"] + r[0] * w["scale"]), int(w["inner"]["y"] + r[1] * w["scale"])


def click(app, selector):
    """Moves onto the element from beside it, waits for the page to see it under the
    pointer, then clicks."""
    x, y = point(app, selector)
    app.desktop.xdotool("mousemove", x - 3, y - 3)
    app.desktop.xdotool("mousemove", x, y)
    app.wait_until("search", f"return document.querySelector({json.dumps(selector)}).matches(':hover')", 15)
    app.desktop.xdotool("click", "1")


def choose(app, name, text):
    """Opens the dropdown `name` with the pointer and clicks the option reading `text`."""
    click(app, f'[data-dropdown="{name}"] .records-select')
    app.wait_until("search", f"return !document.querySelector('[data-dropdown=\"{name}\"] .records-options').hidden", 15)
    index = app.eval("search", f"""return [...document.querySelectorAll('[data-dropdown="{name}"] [role="option"]')]
        .findIndex((o) => o.textContent === {json.dumps(text)}) + 1""")
    assert index, text
    click(app, f'[data-dropdown="{name}"] [role="option"]:nth-child({index})')


def wait_count(app, text):
    try:
        app.wait_until("search", f"return document.querySelector('[data-role=\"count\"]').textContent === {json.dumps(text)}", 20)
    except AssertionError:
        raise AssertionError((text, state(app), [d["date"] for d in listed(app)])) from None


def listed(app):
    """What the list shows: per day group its label, summary and session rows."""
    return app.eval("search", """return [...document.querySelectorAll('.records-day')].map((d) => ({
        date: d.dataset.day, label: d.querySelector('.records-day-head strong').textContent,
        summary: d.querySelector('.records-day-head span').textContent, expanded: d.classList.contains('expanded'),
        rows: [...d.querySelectorAll('.records-session')].map((r) => ({ id: r.dataset.id,
          text: [...r.querySelectorAll('span')].map((s) => s.textContent).join('|'),
          tone: r.querySelector('.records-badge').className.split(' ')[1] })) }));""")


def state(app):
    return app.eval("search", """const q = (s) => document.querySelector(s);
        return { stats: [...document.querySelectorAll('[data-stat]')].map((e) => e.textContent),
          count: q('[data-role="count"]').textContent, status: q('[data-role="status"]').textContent.trim(),
          more: q('[data-action="more-days"]').hidden ? null : q('[data-action="more-days"]').textContent,
          end: !q('[data-role="end"]').hidden, months: [...document.querySelectorAll('.records-month')].map((e) => e.textContent),
          scroll: q('.records-list').scrollTop };""")


def search_shown(app):
    return "search" in app.windows() and app.window("search")["visible"]


def show_search(app):
    """Ctrl+Shift+Space, and the search window up."""
    app.wait_started("main")
    app.desktop.xdotool("key", "ctrl+shift+space")
    wait_for(lambda: search_shown(app), 30, what="the search window")
    app.wait_started("search")


def open_records(app):
    show_search(app)
    click(app, "#search-settings")
    wait_for(lambda: app.window("search")["innerLogical"] == SETTINGS_SIZE, what="the settings size")
    click(app, '.setting-tab[data-setting="companion"]')
    app.wait_until("search", "return !document.querySelector('[data-setting-body=\"companion\"]').hidden", 15)
    click(app, '[data-companion-tab="records"]')
    app.wait_until("search", "return document.querySelectorAll('.records-session').length > 0", 30)


def label(day, today):
    weekday = "日一二三四五六"[(day.weekday() + 1) % 7]
    name = "今天" if day == today else "昨天" if day == today - dt.timedelta(days=1) else f"周{weekday}"
    year = f"{day.year}年" if day.year != today.year else ""
    return f"{name} · {year}{day.month}月{day.day}日"


def test_recorded_days_open_filter_and_page(launch, profile):
    history = recorded_history()
    write_archive(profile, history)
    app = launch(profile)
    open_records(app)
    today = dt.date.today()

    # The last 7 days: today opened by itself with its rows newest first.
    days = listed(app)
    assert [d["date"] for d in days] == [str(today), str(today - dt.timedelta(days=1)), str(today - dt.timedelta(days=3))]
    assert [d["label"] for d in days] == [label(today - dt.timedelta(days=n), today) for n in (0, 1, 3)]
    assert [d["expanded"] for d in days] == [True, False, False]
    assert days[0]["summary"] == "2次陪伴 · 27分钟"
    assert [(r["text"].split("|")[0], r["text"].split("|")[2], r["text"].split("|")[3], r["tone"]) for r in days[0]["rows"]] == [
        ("一起看电影", "2分5秒", "已中断", "red"), ("一起工作", "25分钟", "已完成", "green")]
    s = state(app)
    assert s["count"] == "共 14 条记录" and s["stats"][2] == "26次" and s["end"] and s["more"] is None
    assert s["stats"][:2] == ["27分5秒", "13小时1分"]
    app.snapshot("search", "records-week")

    # Yesterday opens under the pointer; a row opens its detail with the long reason.
    click(app, f'.records-day-head[data-date="{today - dt.timedelta(days=1)}"]')
    app.wait_until("search", f"return document.querySelectorAll('[data-day=\"{today - dt.timedelta(days=1)}\"] .records-session').length === 1", 15)
    click(app, f'.records-session[data-id="{days[0]["rows"][0]["id"]}"]')
    detail = app.wait_until("search", "return document.querySelector('.records-detail-grid')?.innerText ?? null", 15)
    for text in ("计划时长", "25分钟", "暂停时长", "1分钟", "有效陪伴", "2分5秒", "结束方式", "意外中断"):
        assert text in detail, (text, detail)
    app.snapshot("search", "records-detail")

    # The day with eleven sessions shows ten, then the last one on request.
    day3 = str(today - dt.timedelta(days=3))
    click(app, f'.records-day-head[data-date="{day3}"]')
    app.wait_until("search", f"return document.querySelectorAll('[data-day=\"{day3}\"] .records-session').length === 10", 15)
    more = f'[data-day="{day3}"] [data-action="more-sessions"]'
    assert app.eval("search", f"return document.querySelector({json.dumps(more)}).textContent") == "展开当天剩余记录（1条）"
    click(app, more)
    app.wait_until("search", f"return document.querySelectorAll('[data-day=\"{day3}\"] .records-session').length === 11", 15)
    assert len({r["id"] for d in listed(app) if d["date"] == day3 for r in d["rows"]}) == 11

    # Activity "一起工作", then all dates: pages of seven days.
    choose(app, "activity", "一起工作")
    wait_count(app, "共 1 条记录")
    choose(app, "range", "全部")
    wait_count(app, "共 13 条记录")
    app.wait_until("search", "return document.querySelectorAll('.records-day').length === 7", 15)
    assert state(app)["more"] == "加载更早记录"
    click(app, '[data-action="more-days"]')
    app.wait_until("search", "return document.querySelectorAll('.records-day').length === 13", 15)
    s = state(app)
    assert s["end"] and s["more"] is None
    dates = [d["date"] for d in listed(app)]
    assert dates == sorted(set(dates), reverse=True)
    assert s["months"] == list(dict.fromkeys(f"{int(d[:4])}年{int(d[5:7])}月" for d in dates))
    app.snapshot("search", "records-all-work")

    # A custom range needs a date.
    choose(app, "range", "自定义日期")
    app.wait_until("search", "return !document.querySelector('[data-role=\"custom\"]').hidden", 15)
    click(app, '[data-action="apply"]')
    app.wait_until("search", "return document.querySelector('[data-role=\"custom-error\"]').textContent === '请选择至少一个日期'", 15)
    click(app, '[data-action="clear"]')
    app.wait_until("search", "return document.querySelector('[data-dropdown=\"range\"] .records-select').textContent.trim() === '最近 7 天'"
                             " && document.querySelector('[data-role=\"custom\"]').hidden"
                             " && document.querySelector('[data-role=\"count\"]').textContent === '共 1 条记录'", 15)

    # Escape to the panel and Escape again: the window closes, and the view it leaves is reset.
    app.desktop.xdotool("key", "Escape")
    back_to_the_panel(app)
    app.desktop.xdotool("key", "Escape")
    wait_for(lambda: not search_shown(app), what="the window to close")
    assert app.eval("search", "return [document.querySelector('[data-dropdown=\"range\"] .records-select').textContent.trim(),"
                              " document.querySelector('[data-companion-panel=\"records\"]').hidden,"
                              " document.querySelectorAll('.records-day').length]") == ["最近 7 天", True, 0]


def test_a_finished_session_refreshes_the_open_list_in_place(launch, profile):
    today = dt.date.today()
    history = [record(today - dt.timedelta(days=n), 10, 0, "movie", 1800, "completed") for n in range(1, 30)]
    history += [record(today - dt.timedelta(days=2), 11 + i, 0, "work", 300, "stopped") for i in range(12)]
    write_archive(profile, history)
    app = launch(profile)
    open_records(app)
    choose(app, "range", "全部")
    wait_count(app, "共 41 条记录")
    click(app, '[data-action="more-days"]')
    app.wait_until("search", "return document.querySelectorAll('.records-day').length === 14", 15)
    # The newest day opened by itself; open another one and read all its sessions.
    two = str(today - dt.timedelta(days=2))
    click(app, f'.records-day-head[data-date="{two}"]')
    app.wait_until("search", f"return document.querySelectorAll('[data-day=\"{two}\"] .records-session').length === 10", 15)
    click(app, f'[data-day="{two}"] [data-action="more-sessions"]')
    app.wait_until("search", f"return document.querySelectorAll('[data-day=\"{two}\"] .records-session').length === 13", 15)
    app.eval("search", "const l = document.querySelector('.records-list'); l.scrollTop = 600; return null;")
    before = state(app)["scroll"]
    assert before > 0
    expanded = [d["date"] for d in listed(app) if d["expanded"]]

    sid = app.invoke("main", "companion_start", {"activityId": "game", "targetSeconds": 300})["ok"]["sessionId"]
    app.invoke("main", "companion_finalize", {"sessionId": sid, "reason": "stopped"})
    app.wait_until("search", f"return document.querySelector('.records-day')?.dataset.day === '{today}'", 20)
    days = listed(app)
    assert days[0]["label"].startswith("今天") and days[0]["summary"] == "1次陪伴 · 0分钟" and not days[0]["expanded"]
    assert [d["date"] for d in days if d["expanded"]] == expanded
    assert len([d for d in days if d["date"] == two][0]["rows"]) == 13
    # As many pages as were read before: two pages of seven days.
    assert len(days) == 14 and state(app)["count"] == "共 42 条记录"
    assert abs(state(app)["scroll"] - before) < 2
    app.snapshot("search", "records-after-refresh")

    # The new session sits in today's group with its badge.
    click(app, f'.records-day-head[data-date="{today}"]')
    app.wait_until("search", f"""const row = document.querySelector('.records-session[data-id="{sid}"]');
        return row?.querySelector('.records-badge').textContent === '提前结束' && row.textContent.includes('一起玩游戏');""", 20)
    app.snapshot("search", "records-after-refresh")


@pytest.fixture(scope="module")
def tall_screen():
    d = Desktop(width=2560, height=1800)
    yield d
    d.close()


def test_the_records_at_scale_two_and_empty(launch_on, tall_screen, profile):
    app = launch_on(tall_screen, profile, {"GDK_SCALE": "2"})
    show_search(app)
    click(app, "#search-settings")
    wait_for(lambda: app.window("search")["innerLogical"] == SETTINGS_SIZE, what="the settings size")
    click(app, '.setting-tab[data-setting="companion"]')
    click(app, '[data-companion-tab="records"]')
    app.wait_until("search", "return document.querySelector('.records-empty')?.textContent.includes('还没有陪伴记录，开始一次陪伴吧') ?? false", 30)
    assert state(app)["stats"] == ["0分钟", "0分钟", "0次"]
    app.snapshot("search", "records-empty-x2")

    # A session that runs shows its card and counts today's time second by second.
    app.invoke("main", "companion_start", {"activityId": "work", "targetSeconds": 1500})
    app.wait_until("search", "return document.querySelector('.records-current')?.textContent.includes('陪伴中') ?? false", 20)
    first = state(app)["stats"]
    app.wait_until("search", f"return document.querySelector('[data-stat=\"today\"]').textContent !== {json.dumps(first[0])}", 10)
    assert state(app)["stats"][2] == "0次"
    app.snapshot("search", "records-running-x2")
    click(app, '[data-action="projects"]')
    app.wait_until("search", "return !document.querySelector('[data-companion-panel=\"projects\"]').hidden", 15)
    # No finished session: no chart (the running one is not counted until it ends).
    assert app.eval("search", "return document.querySelector('[data-role=\"chart\"]').hidden") is True


CHART_COLUMNS = """return [...document.querySelectorAll('[data-role="chart"] .chart-column')].map((c) => [c.dataset.date,
    [...c.querySelectorAll('.chart-bar')].map((b) => [b.dataset.series, Number(b.dataset.value), b.getBoundingClientRect().height])]);"""


@pytest.mark.parametrize("scale", [1, 2])
def test_the_chart_of_the_last_thirty_days(launch_on, desktop, tall_screen, profile, scale):
    write_archive(profile, recorded_history())
    app = launch_on(desktop if scale == 1 else tall_screen, profile, {"GDK_SCALE": str(scale)})
    open_records(app)
    today = dt.date.today()
    ago = lambda n: str(today - dt.timedelta(days=n))  # noqa: E731

    # One column a day, today last; the recorded days stacked by activity, the older
    # days out of range.
    app.wait_until("search", "return document.querySelectorAll('[data-role=\"chart\"] .chart-bar').length > 0", 30)
    columns = app.eval("search", CHART_COLUMNS)
    assert [c[0] for c in columns] == [ago(n) for n in range(29, -1, -1)]
    stacks = {date: [(s, v) for s, v, _ in bars] for date, bars in columns if bars}
    assert stacks == {ago(0): [("movie", 125), ("work", 1500)], ago(1): [("game", 600)], ago(3): [("sleep", 715)],
                      **{ago(n): [("work", 3660)] for n in (10, 14, 18, 22, 26)}}
    height = {date: sum(h for *_, h in bars) for date, bars in columns}
    assert abs(height[ago(0)] - height[ago(10)] * 1625 / 3660) <= 1.5, height
    assert height[ago(2)] == 0
    assert app.eval("search", "return [...document.querySelectorAll('[data-role=\"chart\"] .chart-key')].map((k) => k.textContent)") == [
        "一起看电影", "一起工作", "一起玩游戏", "一起睡觉"]
    app.snapshot("search", f"records-chart-x{scale}")

    # A session finished now joins today's column.
    sid = app.invoke("main", "companion_start", {"activityId": "game", "targetSeconds": 600})["ok"]["sessionId"]
    app.wait_until("main", "return (await lumo.invoke('companion_overview')).current.effectiveSeconds >= 2", 20)
    app.invoke("main", "companion_finalize", {"sessionId": sid, "reason": "stopped"})
    app.wait_until("search", f"""const c = document.querySelector('[data-role="chart"] [data-date="{ago(0)}"]');
        return [...c.querySelectorAll('.chart-bar')].map((b) => b.dataset.series).join() === 'movie,work,game';""", 30)


