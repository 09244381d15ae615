"""A profile with 10,000 finished sessions over 250 days, in every run: the records list
in the settings view is paged with real clicks through every page of days to its end,
and a sample of days (both sides of a sessions page, the busiest day, the oldest) is
opened and read to its end by clicks; the cursors of every day's sessions, followed
from the page, give each of the 10,000 sessions exactly once, on its day.
(long_records_fixture.py clicks open every day and every page of sessions.)"""
import json

from long_records_fixture import ROWS, open_all_records
from test_records_view import click

# Nothing is on its way: no disabled control, no loading line or placeholder.
SETTLED = """const list = document.querySelector('.records-list');
const error = list.querySelector('.records-error');
if (error) throw new Error(error.textContent);
return !list.querySelector('button[disabled], .records-muted, .records-placeholder') && %s;"""

# Every day's sessions, page by page along the cursors the core hands out, with the
# view's own filters for "全部" (none): {day: [ids]}, and the number of pages read.
ALL_SESSIONS = """
const days = [...document.querySelectorAll('.records-day')].map((d) => d.dataset.day);
const out = {};
let pages = 0;
for (const day of days) {
  const ids = [];
  let cursor = null;
  do {
    const answer = await lumo.invoke('companion_sessions', { day, cursor });
    if (answer.stale) throw new Error('stale while reading ' + day);
    ids.push(...answer.sessions.map((s) => s.sessionId));
    cursor = answer.nextCursor;
    pages += 1;
    if (answer.hasMore && cursor == null) throw new Error('more without a cursor on ' + day);
    if (!answer.hasMore) break;
  } while (true);
  out[day] = ids;
}
return { out, pages };
"""


def settle(app, condition="true", timeout=120):
    app.wait_until("search", SETTLED % condition, timeout)


def count_of(app, selector):
    return app.eval("search", f"return document.querySelectorAll({json.dumps(selector)}).length")


def read_day(app, day):
    """Opens the day's group with a click (unless open) and clicks its remaining-sessions
    control until none is left; answers the number of those clicks."""
    group = f'.records-day[data-day="{day}"]'
    if not app.eval("search", f"return document.querySelector('{group}').classList.contains('expanded')"):
        click(app, f'{group} .records-day-head')
        settle(app, f"document.querySelector('{group}').classList.contains('expanded')")
    settle(app, f"document.querySelectorAll('{group} .records-session').length > 0")
    clicks = 0
    while count_of(app, f'{group} [data-action="more-sessions"]'):
        rows = count_of(app, f"{group} .records-session")
        click(app, f'{group} [data-action="more-sessions"]')
        settle(app, f"document.querySelectorAll('{group} .records-session').length > {rows}")
        clicks += 1
    return clicks


def test_ten_thousand_sessions_paged_with_cursors_each_once(launch, profile):
    app, expected = open_all_records(launch, profile)

    # Every page of days, each with a click of its own.
    day_pages = 0
    while not app.eval("search", "return document.querySelector('[data-action=\"more-days\"]').hidden"):
        listed = count_of(app, ".records-day")
        click(app, '[data-action="more-days"]')
        settle(app, f"document.querySelectorAll('.records-day').length > {listed}")
        day_pages += 1
    assert day_pages == (250 + 6) // 7 - 1
    assert not app.eval("search", "return document.querySelector('[data-role=\"end\"]').hidden")

    # Every day once, newest first, each head counting its own sessions.
    heads = app.eval("search", """return [...document.querySelectorAll('.records-day')].map((d) =>
        [d.dataset.day, d.querySelector('.records-day-head span').textContent]);""")
    assert [d for d, _ in heads] == sorted(expected, reverse=True)
    assert [int(text.split("次")[0]) for _, text in heads] == [len(expected[d]) for d, _ in heads]

    # A sample read to its end by clicks: the days around a sessions page (10, 11, 1, 20
    # and 21 sessions), the busiest day and the oldest.
    newest = sorted(expected, reverse=True)
    sample = newest[:5] + [max(expected, key=lambda d: len(expected[d])), newest[-1]]
    clicks = {day: read_day(app, day) for day in sample}
    shown = dict(app.eval("search", ROWS, timeout=60))
    for day in sample:
        ids = shown[day]
        assert len(ids) == len(set(ids)) and sorted(ids) == sorted(expected[day]), day
        assert clicks[day] == (len(expected[day]) + 9) // 10 - 1, day
    app.snapshot("search", "records-10000-sample")

    # All 10,000 along the cursors: each session once, on its own day.
    read = app.eval("search", ALL_SESSIONS, timeout=300)
    assert read["pages"] == sum((len(ids) + 9) // 10 for ids in expected.values())
    every = [i for ids in read["out"].values() for i in ids]
    assert len(every) == len(set(every)) == 10_000
    assert {day: sorted(ids) for day, ids in read["out"].items()} == {day: sorted(ids) for day, ids in expected.items()}
