#!/usr/bin/env python3
"""What the cursor probe costs.

For one running `lumo` (core + its WebKit processes: every process of its session),
CPU seconds per minute in three conditions measured in the same run, in turn:
  * baseline: the probe stopped (the same page drawing the same pet);
  * far: the probe running with the cursor parked far from the window (200 ms cadence);
  * near: the probe running with the cursor parked in the window beside the pet
    (16 ms cadence, a ray cast every probe, the window passing input through).
Each condition is measured `rounds` times, alternating, and the medians are compared.
Reported: CPU s/min per condition, probes per second, and near/baseline and
far/baseline ratios.

Usage: dbus-run-session -- /usr/bin/python3 bench/probe/probe_cost.py [seconds_per_measure=20] [rounds=3]
"""
import os
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench" / "stage"))
from harness import App, Desktop, Profile  # noqa: E402
from idle_cost import cpu_seconds, session_pids  # noqa: E402


def probes(app):
    return app.eval("main", "return window.__lumoStage.interaction().probes")


def measure(app, sid, seconds):
    pids = session_pids(sid)
    c0, p0, t0 = cpu_seconds(pids), probes(app), time.time()
    time.sleep(seconds)
    c1, p1, t1 = cpu_seconds(session_pids(sid)), probes(app), time.time()
    return (c1 - c0) * 60 / (t1 - t0), (p1 - p0) / (t1 - t0)


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 20
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    desktop = Desktop()
    profile = Profile()
    app = App(desktop, profile)
    try:
        app.connect(60)
        app.wait_until("main", "return document.documentElement.dataset.modelStatus === 'loaded'", 120)
        sid = os.getsid(app.proc.pid)
        time.sleep(3)  # shaders compiled, first frames drawn
        outer = app.window("main")["outer"]
        near = (outer["x"] + 40, outer["y"] + 40)  # inside the window, off the pet
        far = (outer["x"] + outer["width"] + 600, outer["y"] + outer["height"] // 2)
        if far[0] >= 1920:
            far = (max(0, outer["x"] - 600), far[1])
        conditions = {
            "baseline (probe stopped)": (False, near),
            "far (200 ms)": (True, far),
            "near (16 ms)": (True, near),
        }
        results = {name: [] for name in conditions}
        rates = {name: [] for name in conditions}
        for _ in range(rounds):
            for name, (running, point) in conditions.items():
                app.eval("main", f"window.__lumoStage.setProbeRunning({'true' if running else 'false'}); return null")
                desktop.xdotool("mousemove", *point)
                time.sleep(1)
                cpu, rate = measure(app, sid, seconds)
                results[name].append(cpu)
                rates[name].append(rate)
        load = os.getloadavg()
        base = statistics.median(results["baseline (probe stopped)"])
        for name in conditions:
            print(f"{name:26s} {statistics.median(results[name]):6.2f} CPU s/min, "
                  f"{statistics.median(rates[name]):5.1f} probes/s  (runs: {', '.join(f'{v:.2f}' for v in results[name])})")
        print(f"near/baseline CPU ratio: {statistics.median(results['near (16 ms)']) / base:.3f}")
        print(f"far/baseline CPU ratio:  {statistics.median(results['far (200 ms)']) / base:.3f}")
        print(f"load average during the run: {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")
    finally:
        app.stop()
        desktop.close()
        profile.cleanup()


if __name__ == "__main__":
    main()
