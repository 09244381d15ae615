#!/usr/bin/env python3
"""Cost of a keystroke in the launcher, in the real web view, with 2,000 programs.

Runs the real `build/lumo` under Xvfb + openbox with 2,000 fixture desktop entries (a
third with Chinese names) and types the same sequence of real xdotool keystrokes four
times in one run:
  * a first pass, which also asks the core for every icon shown and warms the page up;
  * keystroke: the panel as it is, ranking and scoring every name;
  * baseline: the same keystrokes with the ranking replaced by the very tile lists the
    keystroke pass showed for each query, so that it draws the same tiles, asks for the
    same window heights and paints the same frames, without scoring anything;
  * edit alone: the same keys once more with the panel drawing nothing, which is what
    the web view itself spends on an edit of the input.
Each keystroke is timed from its key event reaching the page (the first `keydown`
listener; the event's own time stamp, converted from the X server's clock, was found
up to tens of milliseconds ahead of the page's own clock, so it is not used) to the end of
the first frame that shows its tiles (requestAnimationFrame, then the next task: the rendering
update with style, layout and paint has run). Keystrokes that change the window height
are also timed to the first frame painted at the new height.
The processor time each process (X server, UI process, search web process) spends per
keystroke is given for the last three passes: unlike the times, it hardly depends on
the machine's load. It also times the first keystroke after the window is hidden and
shown again, and building the name records (pinyin and initials) of all 2,000 names with an
empty cache.

Target: keystroke p95 under one 60 Hz frame (16 ms) and at most 2x the baseline.

Usage: dbus-run-session -- python3 bench/search_panel/keystroke.py [keystrokes=200]
       (LUMO_BIN=/path/to/lumo picks the program)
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

WORDS_ZH = ["微信", "音乐", "银行", "浏览器", "助手", "管理器", "工具", "视频", "播放器", "输入法", "会议", "网盘",
            "地图", "翻译", "阅读器", "编辑器", "相机", "计算器", "日历", "天气", "重置", "长沙", "云", "安全"]
WORDS_EN = ["Note", "Studio", "Player", "Office", "Mail", "Browser", "Viewer", "Tool", "Editor", "Chat", "Music",
            "Photo", "Code", "Terminal", "Maps", "Calendar", "Writer", "Sheet", "Paint", "Reader"]
QUERIES = ["weixin", "yinyue", "wx", "yh", "liulanqi", "zhushou", "tool", "gj", "bofangqi", "music", "chongzhi",
           "studio", "yy", "editor", "diantu", "code"]
# Pause between keystrokes (xdotool's own start adds a few milliseconds): a fast typist.
KEY_GAP_S = 0.03


def program_names(n=2000):
    names = []
    for i in range(n):
        if i % 3 == 0:
            names.append(f"{WORDS_ZH[i % len(WORDS_ZH)]}{WORDS_ZH[(i // 7) % len(WORDS_ZH)]}{i}")
        else:
            names.append(f"{WORDS_EN[i % len(WORDS_EN)]} {WORDS_EN[(i // 11) % len(WORDS_EN)]} {i}")
    return names


def keystrokes(count):
    """Whole queries typed and deleted again, at least `count` keys: each pass starts
    and ends with an empty input."""
    keys = []
    while len(keys) < count:
        for q in QUERIES:
            keys += list(q) + ["BackSpace"] * len(q)
            if len(keys) >= count:
                break
    return keys


TICKS = os.sysconf("SC_CLK_TCK")


def cpu_ms(pid):
    """Processor time a process has used so far (all its threads), in milliseconds."""
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000 / TICKS
    except OSError:
        return 0.0


def bench_processes(app, desktop):
    """The processes a keystroke runs through: the X server, the UI process and the
    search window's web process (the newest web process the UI process started)."""
    webs = []
    for d in Path("/proc").iterdir():
        try:
            if d.name.isdigit() and (d / "comm").read_text().startswith("WebKitWeb") \
                    and int((d / "stat").read_text().rsplit(")", 1)[1].split()[1]) == app.proc.pid:
                webs.append(int(d.name))
        except OSError:
            pass
    return {"X server": desktop.procs[0].pid, "UI process": app.proc.pid, "search web process": max(webs)}


def stats(values):
    values = sorted(values)
    if not values:
        return {"n": 0, "mean": float("nan"), "median": float("nan"), "p95": float("nan")}
    return {"n": len(values), "mean": statistics.fmean(values), "median": statistics.median(values),
            "p95": values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]}


def fmt(s):
    return f"median {s['median']:5.1f} ms, p95 {s['p95']:5.1f} ms, mean {s['mean']:5.1f} ms (n={s['n']})"


def ratio(value, base):
    return f"{value / base:.2f}x" if base > 0 else "n/a (baseline under the clock's 1 ms)"


RECORDER = """
const panel = lumoSearchPanel;
const B = window.__bench = { rows: [], lists: {}, replay: false, missing: 0, sizing: null };
let row = null;
addEventListener('keydown', (e) => {
  row = { key: e.key, delivered: performance.now() };
  B.rows.push(row);
}, true);
// On the document, as the event bubbles: after the panel's own listener on the input.
document.addEventListener('input', () => {
  const r = row;
  if (!r) return;
  r.drawn = performance.now();
  r.query = panel.query;
  if (!B.replay) B.lists[r.query] = panel.results.slice();
  if (panel.lastHeight !== B.height) {
    B.height = panel.lastHeight;
    // A height asked for before the last one took effect is not waited for.
    if (B.sizing) B.sizing.superseded = true;
    B.sizing = null;
    if (panel.lastHeight > 0) {
      r.height = panel.lastHeight;
      B.sizing = r;
    }
  }
  requestAnimationFrame(() => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => { r.painted = performance.now(); };
    ch.port2.postMessage(null);
  });
});
addEventListener('resize', () => {
  const r = B.sizing;
  if (!r || innerHeight !== r.height) return;
  B.sizing = null;
  requestAnimationFrame(() => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => { r.sized = performance.now(); };
    ch.port2.postMessage(null);
  });
});
B.refreshes = 0;
const refresh = panel.refreshIndex.bind(panel);
panel.refreshIndex = () => refresh().then(() => { B.refreshes++; });
B.start = (replay) => {
  B.rows = [];
  B.sizing = null;
  B.replay = replay;
  B.height = panel.lastHeight;
  // The baseline draws, for each query, the tiles the keystroke pass showed for it.
  if (replay) panel.rank = (q) => (B.lists[q] ?? (B.missing++, [])).slice();
  else delete panel.rank;
};
return null;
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


def type_pass(app, desktop, keys, replay, wait_sized=True, procs=None, cpu=None):
    """Types `keys`; returns the timed rows. With `procs`, adds each one's processor time
    per keystroke to `cpu`."""
    app.eval("search", f"window.__bench.start({'true' if replay else 'false'}); return null")
    before = {name: cpu_ms(pid) for name, pid in (procs or {}).items()}
    for key in keys:
        desktop.xdotool("key", "--delay", "0", key)
        time.sleep(KEY_GAP_S)
    # Every key is an edit: each pass types whole queries and deletes them again.
    app.wait_until("search", f"""const rows = window.__bench.rows.filter((r) => r.drawn !== undefined);
        return rows.length >= {len(keys)} && rows.every((r) => r.painted !== undefined
            && (!{'true' if wait_sized else 'false'} || r.height === undefined || r.superseded || r.sized !== undefined))""", 120)
    rows = app.eval("search", "return window.__bench.rows.filter((r) => r.drawn !== undefined)")
    for name, pid in (procs or {}).items():
        cpu[name] = (cpu_ms(pid) - before[name]) / len(keys)
    assert app.eval("search", "return document.getElementById('search-input').value") == ""
    return rows


def first_keystrokes(app, desktop, times):
    """Hides and shows the window `times` times; after each showing, once the index it
    asks for has arrived and the page had a second to itself, types one letter."""
    rows = []
    for i in range(times):
        desktop.xdotool("key", "Escape")
        deadline = time.time() + 30
        while app.window("search")["visible"] and time.time() < deadline:
            time.sleep(0.1)
        time.sleep(0.5)
        refreshes = app.eval("search", "return window.__bench.refreshes")
        desktop.xdotool("key", "ctrl+shift+space")
        app.wait_until("search", f"return window.__bench.refreshes > {refreshes} && document.hasFocus()", 60)
        time.sleep(1)
        app.eval("search", "window.__bench.start(false); return null")
        letter = QUERIES[i % len(QUERIES)][0]
        desktop.xdotool("key", "--delay", "0", letter)
        app.wait_until("search", "return window.__bench.rows.some((r) => r.painted !== undefined)", 60)
        rows += app.eval("search", "return window.__bench.rows.filter((r) => r.painted !== undefined)")
        desktop.xdotool("key", "BackSpace")
        app.wait_until("search", "return document.getElementById('search-input').value === ''", 30)
    return stats([r["painted"] - r["delivered"] for r in rows])


def summary(rows):
    return {
        "painted": stats([r["painted"] - r["delivered"] for r in rows]),
        "page": stats([r["drawn"] - r["delivered"] for r in rows]),
        "sized": stats([r["sized"] - r["delivered"] for r in rows if "sized" in r]),
    }


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    load_before = os.getloadavg()
    desktop, profile = Desktop(), Profile()
    apps = profile.home / "data" / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    names = program_names()
    for i, name in enumerate(names):
        (apps / f"bench{i}.desktop").write_text(f"[Desktop Entry]\nType=Application\nName={name}\nExec=true\n",
                                                encoding="utf-8")
    app = App(desktop, profile, binary=os.environ.get("LUMO_BIN"))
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
        keys = keystrokes(count)
        procs = bench_processes(app, desktop)
        cpu = {"keystroke": {}, "baseline": {}, "edit": {}}
        first = summary(type_pass(app, desktop, keys, replay=False))
        typed = summary(type_pass(app, desktop, keys, replay=False, procs=procs, cpu=cpu["keystroke"]))
        base = summary(type_pass(app, desktop, keys, replay=True, procs=procs, cpu=cpu["baseline"]))
        # The web view's own cost of an edit: the same keys with the panel drawing nothing.
        app.eval("search", "lumoSearchPanel.render = () => {}; return null")
        edit = summary(type_pass(app, desktop, keys, replay=True, wait_sized=False, procs=procs, cpu=cpu["edit"]))
        app.eval("search", "delete lumoSearchPanel.render; return null")
        missing = app.eval("search", "return window.__bench.missing")
        after_show = first_keystrokes(app, desktop, 8)
        cold = app.eval("search", COLD, timeout=120)
        load_after = os.getloadavg()

        k, b = typed["painted"], base["painted"]
        c_med = statistics.median(cold["times"])
        print(f"programs: {len(names)} ({sum(1 for n in names if not n.isascii())} Chinese); keystrokes a pass: "
              f"{len(keys)}, {k['n']} of them edits; load average before {load_before[0]:.2f}, "
              f"after {load_after[0]:.2f} (1 min), on {os.cpu_count()} processors")
        print("key event reaching the page to the first frame painted with its tiles:")
        print(f"  first pass (icons asked for):  {fmt(first['painted'])}")
        print(f"  keystroke:                     {fmt(k)}")
        print(f"  baseline, the same tiles unscored: {fmt(b)}")
        print(f"  keystroke / baseline: median {ratio(k['median'], b['median'])}, p95 {ratio(k['p95'], b['p95'])}; "
              f"p95 under 16 ms: {'yes' if k['p95'] < 16 else 'NO'}; baseline p95 under 16 ms: "
              f"{'yes' if b['p95'] < 16 else 'NO'}")
        print("  where the keystroke's time goes:")
        print(f"    the page's handling (edit, ranking, tiles):                 {fmt(typed['page'])}")
        print(f"      baseline's handling (edit, tiles):                        {fmt(base['page'])}")
        print(f"  the web view's own edit, the panel drawing nothing:  {fmt(edit['painted'])}")
        print("processor time per keystroke (ms; all threads; includes what runs anyway, such as the caret):")
        for name in procs:
            print(f"  {name:20s} keystroke {cpu['keystroke'][name]:5.1f}, baseline {cpu['baseline'][name]:5.1f}, "
                  f"edit alone {cpu['edit'][name]:5.1f}")
        print(f"first keystroke after showing the window again: {fmt(after_show)}")
        print("keystrokes that change the window height, key event to the first frame at the new height:")
        print(f"  keystroke: {fmt(typed['sized'])}")
        print(f"  baseline:  {fmt(base['sized'])}")
        if missing:
            print(f"(baseline found no recorded tiles for {missing} queries: keystrokes were lost)")
        print(f"cold name records for {cold['count']} names: {c_med:.1f} ms ({c_med * 1000 / cold['count']:.1f} us a "
              f"name), {ratio(c_med, b['median'])} the baseline median keystroke")
        print(json.dumps({"keystroke": k, "baseline": b, "first_pass": first["painted"],
                          "keystroke_page": typed["page"],
                          "baseline_page": base["page"], "keystroke_sized": typed["sized"],
                          "baseline_sized": base["sized"], "edit_alone": edit["painted"], "cpu_per_keystroke_ms": cpu,
                          "first_after_show": after_show, "cold_records_ms": c_med,
                          "load_before": load_before[0], "load_after": load_after[0]}))
    finally:
        app.stop()
        desktop.close()
        profile.cleanup()


if __name__ == "__main__":
    main()
