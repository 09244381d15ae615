#!/usr/bin/env python3
"""Start to a loaded pet, against the bare WebKitGTK window's launch -> first page
script (the cold-start baseline, build/bench/bare_webview), alternated in the same
run on the same X display.

Each round starts lumo twice in one new profile:
  * first start: nothing cached, so the first frame with the model compiles every
    shader from scratch (once after installing, or after a driver update);
  * second start: Mesa's shader cache (in the user's XDG cache) is warm, as on every
    start a user sees after that.
For each it reports launch -> `modelStatus` "loaded" (model and its accessories on
stage) and launch -> the first frame drawn with the model, the medians and their
ratios to the bare window, and the page's start-up timeline (the `lumo:` marks).

Usage: dbus-run-session -- python3 bench/stage/model_start.py [rounds=5]
"""
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench" / "startup"))
from harness import App, Desktop, Profile  # noqa: E402
from cold_start import BARE, bare_once  # noqa: E402  (the same baseline as the cold-start benchmark)

FIRST_FRAME = "return performance.getEntriesByName('lumo:first-model-frame').length > 0 || null"
TIMELINE = ("return [performance.timeOrigin, performance.getEntriesByType('mark')"
            ".filter((m) => m.name.startsWith('lumo:')).map((m) => [m.name.slice(5), m.startTime])]")


def start_once(desktop, profile):
    """One start: ms after launch of each step, from the page's creation to its first model frame."""
    launched = time.time() * 1000
    app = App(desktop, profile)
    try:
        app.connect(60)
        loaded = app.wait_until("main", "return window.__lumoModelLoadedAt || null", timeout=120, interval=0.02)
        app.wait_until("main", FIRST_FRAME, timeout=120, interval=0.02)
        boot = app.eval("main", "return window.__lumoBootAt || null")
        origin, marks = app.eval("main", TIMELINE)
    finally:
        app.stop()
    steps = {"page created": origin - launched, "first script": boot - launched}
    steps.update({name: origin + at - launched for name, at in marks})
    steps["loaded (ready)"] = loaded - launched
    return steps


def lumo_round(desktop):
    profile = Profile()
    try:
        return start_once(desktop, profile), start_once(desktop, profile)
    finally:
        profile.cleanup()


def fmt(xs):
    return ", ".join(f"{x:.0f}" for x in xs)


def report(title, runs, bare):
    print(f"{title}: ms after launch, median (each round)")
    for name in runs[0]:
        ats = [r[name] for r in runs if name in r]
        print(f"  {name:<20} {statistics.median(ats):6.0f}  ({fmt(ats)})")
    for name in ("loaded", "first-model-frame"):
        print(f"  {name} / bare web view: {statistics.median(r[name] for r in runs) / bare:.2f}")


def main():
    if not BARE.exists():
        sys.exit(f"{BARE} is missing: cmake --build build --target bare_webview")
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    desktop = Desktop()
    try:
        bare_once(desktop)  # warm the page cache for both
        lumo_round(desktop)
        bare, first, second = [], [], []
        for _ in range(rounds):
            bare.append(bare_once(desktop))
            a, b = lumo_round(desktop)
            first.append(a)
            second.append(b)
    finally:
        desktop.close()
    bm = statistics.median(bare)
    print(f"bare web view, first script: median {bm:.0f} ms  ({fmt(bare)})")
    report("lumo, first start (shaders compiled from scratch)", first, bm)
    report("lumo, second start (shader cache warm)", second, bm)


if __name__ == "__main__":
    main()
