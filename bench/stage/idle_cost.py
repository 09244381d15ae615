#!/usr/bin/env python3
"""Steady-state cost of the idle pet under Xvfb with software GL.

For one running `lumo` (core + its WebKit processes, i.e. every process of its
session), measured in the same run:
  * CPU seconds per minute and frames per second with the pet drawn, and with the
    model hidden (the same transparent canvas cleared every frame: the compositing
    floor), and their ratio;
  * the sum of RSS and of PSS of all its processes after 1 minute and at the end of
    the run, with periodic clicks on the pet, and the growth between the two.

Usage: dbus-run-session -- python3 bench/stage/idle_cost.py [minutes=30] [click_every_s=20]
(CI does not run the 30-minute form; `idle_cost.py 2` gives a quick reading.)
"""
import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import App, Desktop, Profile  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def session_pids(sid):
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[3]) == sid:  # field 6: session id
            pids.append(int(entry))
    return pids


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            stat = Path(f"/proc/{pid}/stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / TICKS


def memory_mb(pids):
    rss = pss = 0
    for pid in pids:
        try:
            for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Rss:"):
                    rss += int(line.split()[1])
                elif line.startswith("Pss:"):
                    pss += int(line.split()[1])
        except OSError:
            continue
    return rss / 1024, pss / 1024


def frames(app):
    return app.eval("main", "return window.__lumoStage.info().frames")


def measure(app, sid, seconds):
    pids = session_pids(sid)
    c0, f0, t0 = cpu_seconds(pids), frames(app), time.time()
    time.sleep(seconds)
    pids = session_pids(sid)
    c1, f1, t1 = cpu_seconds(pids), frames(app), time.time()
    return (c1 - c0) * 60 / (t1 - t0), (f1 - f0) / (t1 - t0)


def click_pet(app):
    outer = app.window("main")["outer"]
    rect = app.eval("main", "return window.__lumoStage.info().rect")
    app.desktop.xdotool("mousemove", outer["x"] + round(rect["centreX"]), outer["y"] + round(rect["centreY"]))
    # The window passes clicks through until the cursor probe finds the pet under the cursor.
    deadline = time.time() + 10
    while app.window("main")["inputPassThrough"] and time.time() < deadline:
        time.sleep(0.05)
    app.desktop.xdotool("click", 1)


def main():
    minutes = float(sys.argv[1]) if len(sys.argv) > 1 else 30
    click_every = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    desktop = Desktop()
    profile = Profile()
    app = App(desktop, profile)
    try:
        app.connect(60)
        app.wait_until("main", "return document.documentElement.dataset.modelStatus === 'loaded'", 120)
        loaded_at = time.time()
        sid = os.getsid(app.proc.pid)
        time.sleep(2)  # shaders compiled, first frames drawn
        app.eval("main", "window.__lumoStage.setModelVisible(false); return true")
        floor_cpu, floor_fps = measure(app, sid, 28)
        app.eval("main", "window.__lumoStage.setModelVisible(true); return true")
        pet_cpu, pet_fps = measure(app, sid, 28)
        print(f"compositing floor (model hidden): {floor_cpu:.1f} CPU s/min, {floor_fps:.1f} fps")
        print(f"idle pet:                         {pet_cpu:.1f} CPU s/min, {pet_fps:.1f} fps")
        print(f"idle pet CPU ratio to the floor: {pet_cpu / floor_cpu:.2f}; fps ratio: {pet_fps / floor_fps:.2f}")
        # The two measuring windows above took the first minute of idling.
        first = memory_mb(session_pids(sid))
        print(f"after 1 min: RSS {first[0]:.0f} MB, PSS {first[1]:.0f} MB", flush=True)
        clicks = 0
        while True:
            elapsed = time.time() - loaded_at
            if elapsed >= minutes * 60:
                break
            click_pet(app)
            clicks += 1
            time.sleep(min(click_every, max(0.5, minutes * 60 - elapsed)))
        last = memory_mb(session_pids(sid))
        cpu_end, fps_end = measure(app, sid, 20)
        jumps = app.eval("main", "return window.__lumoStage.info().jumps")
        print(f"after {minutes:g} min: RSS {last[0]:.0f} MB, PSS {last[1]:.0f} MB ({clicks} clicks, {jumps} jumps)")
        print(f"memory growth 1 min -> {minutes:g} min: RSS {last[0] - first[0]:+.0f} MB "
              f"(ratio {last[0] / first[0]:.3f}), PSS {last[1] - first[1]:+.0f} MB (ratio {last[1] / first[1]:.3f})")
        print(f"at the end: {cpu_end:.1f} CPU s/min, {fps_end:.1f} fps")
    finally:
        app.stop()
        desktop.close()
        profile.cleanup()


if __name__ == "__main__":
    main()
