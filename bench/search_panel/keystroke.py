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
window.__bench = { times: [], lists: [] };
const results = document.getElementById('search-results');
document.addEventListener('input', (e) => {
  results.getBoundingClientRect(); void results.offsetHeight;
  window.__bench.times.push(performance.now() - e.timeStamp);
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
        desktop.xdotool("key", "ctrl+shift+space")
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
        shown = app.eval("search", "return window.__bench.lists.reduce((n, l) => n + l.length, 0) / window.__bench.lists.length")
        baseline = app.eval("search", BASELINE, timeout=120)
        cold = app.eval("search", COLD, timeout=120)

        k_med, k_p95 = stats(typed)
        b_med, b_p95 = stats(baseline)
        c_med = statistics.median(cold["times"])
        print(f"programs: {len(names)} ({sum(1 for n in names if not n.isascii())} Chinese); "
              f"keystrokes: {len(typed)}; tiles per keystroke: {shown:.1f}")
        print(f"baseline, drawing the same tiles unscored: median {b_med:.2f} ms, p95 {b_p95:.2f} ms")
        print(f"keystroke, input event to tiles laid out:  median {k_med:.2f} ms, p95 {k_p95:.2f} ms")
        print(f"keystroke ratio to baseline: median {k_med / b_med:.2f}x, p95 {k_p95 / b_p95:.2f}x "
              f"(p95 under 16 ms: {'yes' if k_p95 < 16 else 'NO'})")
        print(f"cold name records for {cold['count']} names: {c_med:.1f} ms "
              f"({c_med * 1000 / cold['count']:.1f} us a name), {c_med / b_med:.1f}x the baseline median")
        print(json.dumps({"keystroke_median_ms": k_med, "keystroke_p95_ms": k_p95, "baseline_median_ms": b_med,
                          "baseline_p95_ms": b_p95, "cold_records_ms": c_med}))
    finally:
        app.stop()
        desktop.close()
        profile.cleanup()


if __name__ == "__main__":
    main()
