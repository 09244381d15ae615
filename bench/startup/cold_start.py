#!/usr/bin/env python3
"""Cold start: process launch -> first page script running, for `lumo` and for a bare
WebKitGTK window loading an empty page from a custom scheme, alternated in the same
run on the same X display. Reports the medians and their ratio.

Usage: dbus-run-session -- python3 bench/startup/cold_start.py [runs]
"""
import os
import statistics
import sys
import tempfile
import time
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import App, Desktop, Profile  # noqa: E402

BARE = Path(os.environ.get("LUMO_BARE_WEBVIEW", ROOT / "build" / "bench" / "bare_webview"))


def lumo_once(desktop):
    profile = Profile()
    try:
        launched = time.time() * 1000
        app = App(desktop, profile)
        app.connect(60)
        started = app.wait_until("main", "return window.__lumoBootAt || null", timeout=60, interval=0.02)
        app.stop()
        return started - launched
    finally:
        profile.cleanup()


def bare_once(desktop):
    with tempfile.TemporaryDirectory() as d:
        launched = time.time() * 1000
        out = subprocess.run([str(BARE), d], env=dict(desktop.env(), HOME=d), capture_output=True, text=True,
                             timeout=60).stdout
        return float(out.strip().splitlines()[-1]) - launched


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    desktop = Desktop()
    try:
        bare_once(desktop)  # warm the page cache for both
        lumo_once(desktop)
        lumo, bare = [], []
        for _ in range(runs):
            bare.append(bare_once(desktop))
            lumo.append(lumo_once(desktop))
    finally:
        desktop.close()
    lm, bm = statistics.median(lumo), statistics.median(bare)
    print(f"bare web view: median {bm:.0f} ms  ({', '.join(f'{x:.0f}' for x in bare)})")
    print(f"lumo:          median {lm:.0f} ms  ({', '.join(f'{x:.0f}' for x in lumo)})")
    print(f"cold start ratio lumo / bare web view: {lm / bm:.2f}")


if __name__ == "__main__":
    main()
