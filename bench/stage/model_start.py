#!/usr/bin/env python3
"""Start to a loaded pet: process launch -> the main page's `modelStatus` "loaded",
against the bare WebKitGTK window's launch -> first page script (the cold-start
baseline, build/bench/bare_webview), alternated in the same run on the same X display.
Reports the medians and their ratio, and lumo's own launch -> first script for scale.

Usage: dbus-run-session -- python3 bench/stage/model_start.py [runs]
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


def lumo_once(desktop):
    profile = Profile()
    try:
        launched = time.time() * 1000
        app = App(desktop, profile)
        app.connect(60)
        loaded = app.wait_until("main", "return window.__lumoModelLoadedAt || null", timeout=120, interval=0.02)
        boot = app.eval("main", "return window.__lumoBootAt || null")
        app.stop()
        return loaded - launched, (boot - launched) if boot else float("nan")
    finally:
        profile.cleanup()


def main():
    if not BARE.exists():
        sys.exit(f"{BARE} is missing: cmake --build build --target bare_webview")
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    desktop = Desktop()
    try:
        bare_once(desktop)  # warm the page cache for both
        lumo_once(desktop)
        loaded, boot, bare = [], [], []
        for _ in range(runs):
            bare.append(bare_once(desktop))
            l, b = lumo_once(desktop)
            loaded.append(l)
            boot.append(b)
    finally:
        desktop.close()
    lm, bm, sm = statistics.median(loaded), statistics.median(bare), statistics.median(boot)
    fmt = lambda xs: ", ".join(f"{x:.0f}" for x in xs)  # noqa: E731
    print(f"bare web view, first script: median {bm:.0f} ms  ({fmt(bare)})")
    print(f"lumo, first page script:     median {sm:.0f} ms  ({fmt(boot)})")
    print(f"lumo, model loaded:          median {lm:.0f} ms  ({fmt(loaded)})")
    print(f"model start ratio lumo loaded / bare web view: {lm / bm:.2f}")


if __name__ == "__main__":
    main()
