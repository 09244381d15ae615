#!/usr/bin/env python3
"""Cost of a keystroke in the launcher, in the real web view, with 2,000 programs.

Runs the real `build/lumo` under Xvfb + openbox with 2,000 fixture desktop entries (a
third with Chinese names) and measures, in the same run:
  * keystroke: from the input event (its time stamp) to the result tiles laid out, over
    real xdotool keystrokes (default 200), as median and p95;
  * baseline: drawing the very same tile lists (the panel's own tile drawing, then
    layout) without ranking or scoring, median and p95;
  * cold records: building the name records (pinyin and initials) of all 2,000 names
    with an empty cache.
Each is printed with its ratio to the baseline median. Target: keystroke p95 under one
60 Hz frame (16 ms) and the keystroke median at most 2x the baseline median.

Usage: dbus-run-session -- python3 bench/search_panel/keystroke.py [keystrokes=200]
"""
import json
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import App, Desktop, Profile  # noqa: E402

WORDS_ZH = ["微信", "音乐", "银行", "浏览器", "助手", "管理器", "工具", "视频", "播放器", "输入法", "会议", "网盘",
            "地图", "翻译", "阅读器", "编辑器", "相机", "计算器", "日历", "天气", "重置", "长沙", "云", "安全"]
WORDS_EN = ["Note", "Studio", "Player", "Office", "Mail", "Browser", "Viewer", "Tool", "Editor", "Chat", "Music",
            "Photo", "Code", "Terminal", "Maps", "Calendar", "Writer", "Sheet", "Paint", "Reader"]
QUERIES = ["weixin", "yinyue", "wx", "yh", "liulanqi", "zhushou", "tool", "gj", "bofangqi", "music", "chongzhi",
           "studio", "yy", "editor", "diantu", "code"]


def program_names(n=2000):
    names = []
    for i in range(n):
        if i % 3 == 0:
            names.append(f"{WORDS_ZH[i % len(WORDS_ZH)]}{WORDS_ZH[(i // 7) % len(WORDS_ZH)]}{i}")
        else:
            names.append(f"{WORDS_EN[i % len(WORDS_EN)]} {WORDS_EN[(i // 11) % len(WORDS_EN)]} {i}")
    return names


def ratio(value, base):
    return f"{value / base:.2f}x" if base > 0 else "n/a (baseline under the clock's 1 ms)"


def keystrokes(count):
    keys = []
    while len(keys) < count:
        for q in QUERIES:
            keys += list(q) + ["BackSpace"] * len(q)
    return keys[:count]


def stats(values):
    values = sorted(values)
    return statistics.median(values), values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]


RECORDER = """
window.__bench = { times: [], work: [], lists: [], start: 0 };
const results = document.getElementById('search-results');
// Capture on the window runs before the panel's own listener: from there on it is the page's work.
window.addEventListener('input', () => { window.__bench.start = performance.now(); }, true);
document.addEventListener('input', (e) => {
  results.getBoundingClientRect(); void results.offsetHeight;
  const now = performance.now();
  window.__bench.times.push(now - e.timeStamp);
  window.__bench.work.push(now - window.__bench.start);
  window.__bench.lists.push(lumoSearchPanel.results.slice());
});
return null;
"""

BASELINE = """
const panel = lumoSearchPanel, results = panel.resultsEl, out = [];
for (const list of window.__bench.lists) {
  const t0 = performance.now();
  panel.drawResults(list);
  results.getBoundingClientRect(); void results.offsetHeight;
  out.push(performance.now() - t0);
}
panel.render();
return out;
"""

COLD = """
const names = lumoSearchPanel.apps.map((a) => a.name);
const Records = lumoSearchPanel.records.constructor;
const out = [];
for (let run = 0; run < 3; run++) {
  const records = new Records();
  const t0 = performance.now();
  for (const name of names) records.get(name);
  out.push(performance.now() - t0);
}
return { count: names.length, times: out };
"""


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    desktop, profile = Desktop(), Profile()
    apps = profile.home / "data" / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    names = program_names()
    for i, name in enumerate(names):
        (apps / f"bench{i}.desktop").write_text(f"[Desktop Entry]\nType=Application\nName={name}\nExec=true\n",
                                                encoding="utf-8")
    app = App(desktop, profile)
    try:
        app.connect(60)
        app.wait_until("main", "return document.body && document.body.dataset.lumoStarted", 120)
        # A press made while the program is still busy starting can go unanswered: press again.
        for _ in range(10):
            desktop.xdotool("key", "ctrl+shift+space")
            deadline = time.time() + 5
            while "search" not in app.windows() and time.time() < deadline:
                time.sleep(0.2)
            if "search" in app.windows():
                break
        app.wait_until("search", "return document.body && document.body.dataset.lumoStarted", 60)
        app.wait_until("search", f"return globalThis.lumoSearchPanel?.apps.length >= {len(names)}", 120)
        app.wait_until("search", "return document.hasFocus()")
        time.sleep(1)  # the converter warms up while idle
        app.eval("search", RECORDER)
        for key in keystrokes(count):
            desktop.xdotool("key", "--delay", "0", key)
            time.sleep(0.03)
        app.wait_until("search", f"return window.__bench.times.length >= {count}", 60)
        typed = app.eval("search", "return window.__bench.times")
        work = app.eval("search", "return window.__bench.work")
        shown = app.eval("search", "return window.__bench.lists.reduce((n, l) => n + l.length, 0) / window.__bench.lists.length")
        baseline = app.eval("search", BASELINE, timeout=120)
        cold = app.eval("search", COLD, timeout=120)

        k_med, k_p95 = stats(typed)
        b_med, b_p95 = stats(baseline)
        k_mean, b_mean = statistics.fmean(typed), statistics.fmean(baseline)
        w_med, w_p95 = stats(work)
        w_mean = statistics.fmean(work)
        c_med = statistics.median(cold["times"])
        print(f"programs: {len(names)} ({sum(1 for n in names if not n.isascii())} Chinese); "
              f"keystrokes: {len(typed)}; tiles per keystroke: {shown:.1f}")
        # The web view's clock counts whole milliseconds: a keystroke that leaves the tiles
        # as they were reads 0 or 1 ms, so the mean over all keystrokes is given too.
        print(f"baseline, drawing the same tiles unscored: mean {b_mean:.2f} ms, median {b_med:.2f} ms, p95 {b_p95:.2f} ms")
        print(f"keystroke, input event to tiles laid out:  mean {k_mean:.2f} ms, median {k_med:.2f} ms, p95 {k_p95:.2f} ms")
        print(f"  of which the page's own work (ranking, tiles, layout): mean {w_mean:.2f} ms, median {w_med:.2f} ms, "
              f"p95 {w_p95:.2f} ms; ratio to baseline: mean {ratio(w_mean, b_mean)}, p95 {ratio(w_p95, b_p95)}")
        print(f"keystroke ratio to baseline: mean {ratio(k_mean, b_mean)}, median {ratio(k_med, b_med)}, "
              f"p95 {ratio(k_p95, b_p95)} (p95 under 16 ms: {'yes' if k_p95 < 16 else 'NO'})")
        print(f"cold name records for {cold['count']} names: {c_med:.1f} ms "
              f"({c_med * 1000 / cold['count']:.1f} us a name), {ratio(c_med, b_mean)} the baseline mean")
        print(json.dumps({"keystroke_mean_ms": k_mean, "keystroke_median_ms": k_med, "keystroke_p95_ms": k_p95,
                          "work_mean_ms": w_mean, "work_median_ms": w_med, "work_p95_ms": w_p95,
                          "baseline_mean_ms": b_mean, "baseline_median_ms": b_med, "baseline_p95_ms": b_p95,
                          "cold_records_ms": c_med}))
    finally:
        app.stop()
        desktop.close()
        profile.cleanup()


if __name__ == "__main__":
    main()
