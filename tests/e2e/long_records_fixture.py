"""A profile with 10,000 finished sessions over 250 days: the records list in the
settings view is paged through to its end with real clicks on its own controls (the
days pages, each day opened, each day's remaining sessions), and every session shows
exactly once, on its day."""
import json
import time

from records_fixture import ZONE, write_large_archive
from test_records_view import click, open_records

# Waits (in the page) until the list moved on from `prev` and nothing is loading, then
# picks the next paging control: a "remaining sessions" button of an open day, else
# the head of a closed day, else "加载更早记录"; marks it and brings it into view.
NEXT = """
const prev = %s;
const list = document.querySelector('.records-list');
const sig = () => [document.querySelectorAll('.records-day').length,
  document.querySelectorAll('.records-day.expanded').length, document.querySelectorAll('.records-session').length].join('|');
const busy = () => !!(list.querySelector('button[disabled], .records-muted, .records-placeholder'));
const t0 = performance.now();
for (;;) {
  const error = list.querySelector('.records-error');
  if (error) throw new Error(error.textContent);
  if (sig() !== prev && !busy()) break;
  if (performance.now() - t0 > 120000) return { stuck: sig() };
  await new Promise((r) => setTimeout(r, 15));
}
const target = list.querySelector('.records-day.expanded [data-action="more-sessions"]')
  ?? list.querySelector('.records-day:not(.expanded) .records-day-head')
  ?? list.querySelector('[data-action="more-days"]:not([hidden])');
if (!target) return { sig: sig(), done: true };
for (const e of document.querySelectorAll('[data-pager-target]')) e.removeAttribute('data-pager-target');
target.setAttribute('data-pager-target', '');
target.scrollIntoView({ block: 'nearest' });
const r = target.getBoundingClientRect();
return { sig: sig(), action: target.dataset.action, x: r.left + r.width / 2, y: r.top + r.height / 2 };
"""

HOVERED = """
const t0 = performance.now();
const target = document.querySelector('[data-pager-target]');
while (!target.matches(':hover')) {
  if (performance.now() - t0 > 15000) return false;
  await new Promise((r) => setTimeout(r, 10));
}
return true;
"""

# Each day group as listed, in order: [date, [session ids]].
ROWS = """return [...document.querySelectorAll('.records-day')].map((d) =>
  [d.dataset.day, [...d.querySelectorAll('.records-session')].map((r) => r.dataset.id)]);"""


def page_to_the_end(app, limit=3000):
    """Clicks the next paging control until none is left; answers the clicks per kind."""
    w = app.window("search")
    clicks = {}
    sig = None
    for _ in range(limit):
        step = app.eval("search", NEXT % json.dumps(sig), timeout=180)
        assert "stuck" not in step, step
        if step.get("done"):
            return clicks
        sig = step["sig"]
        x = int(w["inner"]["x"] + step["x"] * w["scale"])
        y = int(w["inner"]["y"] + step["y"] * w["scale"])
        # From beside the control onto it; a busy page that missed the move gets
        # another one, ending a pixel away so that the pointer does move.
        for dx, dy in ((0, 0), (1, 0), (0, 1), (-1, 0)):
            app.desktop.xdotool("mousemove", x + dx - 3, y + dy - 3)
            app.desktop.xdotool("mousemove", x + dx, y + dy)
            if app.eval("search", HOVERED):
                break
        else:
            raise AssertionError(f"the pointer never got onto {step}")
        app.desktop.xdotool("click", "1")
        clicks[step["action"]] = clicks.get(step["action"], 0) + 1
        if sum(clicks.values()) % 200 == 0:
            print(f"[e2e] {time.strftime('%H:%M:%S')} {step['sig']} after {clicks}", flush=True)
    raise AssertionError(f"still paging after {limit} clicks: {clicks}")


def show_all(app):
    """The range "全部", picked with the pointer; a busy page that missed a click gets
    the next step of the pick again."""
    dropdown = '[data-dropdown="range"]'
    is_open = f"return !document.querySelector('{dropdown} .records-options').hidden"
    picked = f"return document.querySelector('{dropdown} .records-select').textContent.trim() === '全部'"
    for _ in range(4):
        try:
            if not app.eval("search", is_open):
                click(app, f"{dropdown} .records-select")
            app.wait_until("search", is_open, 20)
            index = app.eval("search", f"""return [...document.querySelectorAll('{dropdown} [role="option"]')]
                .findIndex((o) => o.textContent === '全部') + 1""")
            click(app, f'{dropdown} [role="option"]:nth-child({index})')
            app.wait_until("search", picked, 20)
            break
        except AssertionError:
            continue
    app.wait_until("search", "return document.querySelector('[data-role=\"count\"]').textContent === '共 10000 条记录'", 60)


def open_all_records(launch, profile):
    """The 10,000-session archive in a new profile, the program started on it, and its
    records open with the range "全部"; answers the app and the session ids by day."""
    expected = write_large_archive(profile)
    assert sum(map(len, expected.values())) == 10_000 and len(expected) == 250
    app = launch(profile, {"TZ": ZONE})
    open_records(app)
    # The core read the whole archive.
    app.wait_until("search", "return document.querySelector('[data-stat=\"count\"]').textContent === '10000次'", 30)
    show_all(app)
    return app, expected


def test_ten_thousand_sessions_paged_through_each_once(launch, profile):
    app, expected = open_all_records(launch, profile)

    started = time.time()
    clicks = page_to_the_end(app)
    elapsed = time.time() - started
    print(f"[e2e] paged through 10,000 sessions in {elapsed:.0f} s with {clicks}")

    listed = app.eval("search", ROWS, timeout=60)
    shown = dict(listed)
    assert len(shown) == len(listed)
    assert list(shown) == sorted(expected, reverse=True)
    for day, ids in shown.items():
        assert len(ids) == len(set(ids)) and sorted(ids) == sorted(expected[day]), day
    assert sum(map(len, shown.values())) == 10_000
    # Every day page, every day and every further sessions page took a click of its own.
    assert clicks["more-days"] == (250 + 6) // 7 - 1
    assert clicks["day"] == 249
    assert clicks["more-sessions"] == sum((len(ids) + 9) // 10 - 1 for ids in expected.values())
    assert not app.eval("search", "return document.querySelector('[data-role=\"end\"]').hidden")
    app.snapshot("search", "records-10000-end")
