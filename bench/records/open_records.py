#!/usr/bin/env python3
"""Opening the companion records on a 10,000-session archive, in the real web view.

Runs the real `build/lumo` under Xvfb + openbox with the archive of
tools/fixtures/large_archive.mjs (10,000 finished sessions over 250 days) and measures,
in the same run, alternating:
  * opening: from a real xdotool click on the "陪伴记录" tab (the click reaching the
    page, on the page's clock) to the first day group laid out, the records view starting from its reset
    state (as after the window was closed), over N openings (default 20);
  * baseline: the same two queries the view asks for (`companion_overview`, then
    `companion_days` for the last 7 days, sent together) called from the page without
    drawing anything, until the days answer arrives.
Prints median and p95 of both, their ratio and the load average. Target: the opening's
median at most 2x the baseline's.

Usage: dbus-run-session -- python3 bench/records/open_records.py [openings=20]
"""
import json
import os
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import App, Desktop, Profile  # noqa: E402
from records_fixture import ZONE, write_large_archive  # noqa: E402

# Arms the recorder: the click on the tab reaching the page starts the clock (the
# event's own time stamp comes from the X server's clock, not the page's), the first day group in the
# list (laid out) stops it.
ARM = """
const tab = document.querySelector('[data-companion-tab="records"]');
const groups = document.querySelector('[data-companion-panel="records"] [data-role="groups"]');
window.__open = { start: null, done: null };
const onDown = (e) => { if (e.target.closest?.('[data-companion-tab="records"]')) window.__open.start = performance.now(); };
window.addEventListener('click', onDown, true);
const seen = new MutationObserver(() => {
  const day = groups.querySelector('.records-day');
  if (!day) return;
  day.getBoundingClientRect();
  window.__open.done = performance.now();
  seen.disconnect();
  window.removeEventListener('click', onDown, true);
});
seen.observe(groups, { childList: true });
const r = tab.getBoundingClientRect();
return [r.left + r.width / 2, r.top + r.height / 2];
"""

# The view's first page: the overview and the last 7 days, asked together.
BASELINE = """
const pad = (n) => String(n).padStart(2, '0');
const key = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const today = new Date();
const from = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 6);
const t0 = performance.now();
const overview = lumo.invoke('companion_overview', {});
const days = await lumo.invoke('companion_days', { fromDate: key(from), toDate: key(today), cursor: null });
const t1 = performance.now();
await overview;
if (!days.days.length) throw new Error('no days answered');
return t1 - t0;
"""

RESET = """
const body = lumoSearchPanel.settings.companion;
body.reset();
return body.subTab === 'projects' && !document.querySelector('.records-day');
"""


def hover(app, x, y, selector):
    """The pointer from beside the element onto it, until the page sees it there (a busy
    page that missed the move gets another, a pixel away)."""
    for dx in (0, 1, -1, 2):
        app.desktop.xdotool("mousemove", x + dx - 3, y - 3)
        app.desktop.xdotool("mousemove", x + dx, y)
        try:
            app.wait_until("search", f"return document.querySelector({json.dumps(selector)}).matches(':hover')", 10)
            return
        except AssertionError:
            continue
    raise AssertionError(f"the pointer never got onto {selector}")


def stats(values):
    values = sorted(values)
    return statistics.median(values), values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    desktop, profile = Desktop(), Profile()
    write_large_archive(profile)
    app = App(desktop, profile, {"TZ": ZONE})
    try:
        app.connect(60)
        app.wait_until("main", "return document.body && document.body.dataset.lumoStarted", 120)
        for _ in range(10):
            desktop.xdotool("key", "ctrl+shift+space")
            deadline = time.time() + 5
            while "search" not in app.windows() and time.time() < deadline:
                time.sleep(0.2)
            if "search" in app.windows():
                break
        app.wait_until("search", "return document.body && document.body.dataset.lumoStarted", 60)
        app.wait_until("search", "return !!globalThis.lumoSearchPanel")
        # The settings view on the companion body, through the page's own opening.
        app.eval("search", "await lumoSearchPanel.settings.openFromGear(); "
                           "document.querySelector('.setting-tab[data-setting=\"companion\"]').click(); return null;")
        app.wait_until("search", "return !document.querySelector('[data-setting-body=\"companion\"]').hidden", 30)
        time.sleep(1)
        w = app.window("search")
        opening, baseline = [], []
        for i in range(count + 1):
            baseline.append(app.eval("search", BASELINE, timeout=60))
            assert app.eval("search", RESET)
            x, y = app.eval("search", ARM)
            px, py = int(w["inner"]["x"] + x * w["scale"]), int(w["inner"]["y"] + y * w["scale"])
            hover(app, px, py, '[data-companion-tab="records"]')
            desktop.xdotool("click", "1")
            times = app.wait_until("search", "const o = window.__open; return o.start != null && o.done != null ? o : null;", 60)
            opening.append(times["done"] - times["start"])
            # Let the first day's sessions and the overview land before the next round.
            app.wait_until("search", "return document.querySelectorAll('.records-session').length > 0", 60)
        # The first round warms the web view and the page cache: left out.
        opening, baseline = opening[1:], baseline[1:]
        o_med, o_p95 = stats(opening)
        b_med, b_p95 = stats(baseline)
        load = os.getloadavg()
        print(f"archive: 10000 sessions over 250 days; openings: {len(opening)}; "
              f"load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} on {os.cpu_count()} cores")
        print(f"baseline, overview + first days page from the page: median {b_med:.1f} ms, p95 {b_p95:.1f} ms")
        print(f"opening, tab click to first day group laid out:    median {o_med:.1f} ms, p95 {o_p95:.1f} ms")
        print(f"ratio to baseline: median {o_med / b_med:.2f}x, p95 {o_p95 / b_p95:.2f}x "
              f"(median at most 2x: {'yes' if o_med <= 2 * b_med else 'NO'})")
        print(json.dumps({"opening_median_ms": o_med, "opening_p95_ms": o_p95, "baseline_median_ms": b_med,
                          "baseline_p95_ms": b_p95, "ratio_median": o_med / b_med, "loadavg": load}))
    finally:
        app.stop()
        desktop.close()
        profile.cleanup()


if __name__ == "__main__":
    main()
