#!/usr/bin/env python3
"""What the cursor probe costs.

For one running `lumo` (core + its WebKit processes: every process of its session),
CPU seconds per minute in three conditions measured in the same run, in turn:
  * baseline: the probe stopped (the same page drawing the same pet);
  * far: the probe running with the cursor parked far from the window (200 ms cadence);
  * near: the probe running with the cursor parked in the window beside the pet
    (16 ms cadence, a ray cast every probe, the window passing input through);
  * over the pet: the same with the cursor resting on the pet (every cast goes down
    to the triangles of the posed body).
Each condition is measured `rounds` times, alternating, and the medians are compared.
Reported: CPU s/min per condition, probes per second, the ratios to the baseline, and
in the page, the time of one hit test at the pet's centre against three's own ray
cast of the same shown meshes in the same pose (the cast the hit test replaced).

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


# In the page: the median time of the page's hit test at the pet's centre, and of
# three's own cast (each mesh's raycast, bounds redone in the pose) of the same shown
# meshes, in the same pose.
HIT_TIMES = """
const { stage, hitPet } = window.__lumoStage.internals();
const rect = stage.screenRect();
const x = rect.centreX, y = rect.centreY;
const median = (fn) => {
  const t = [];
  for (let i = 0; i < 15; i += 1) { const t0 = performance.now(); fn(); t.push(performance.now() - t0); }
  return t.sort((a, b) => a - b)[7];
};
let hit = false, threeHits = 0;
const page = median(() => { hit = hitPet(x, y); });
const three = median(() => { threeHits = window.__lumoStage.threeCast(x, y); });
return { page, three, hit, threeHits };
"""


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
            "over the pet (16 ms)": (True, None),
        }
        results = {name: [] for name in conditions}
        rates = {name: [] for name in conditions}
        for _ in range(rounds):
            for name, (running, point) in conditions.items():
                app.eval("main", f"window.__lumoStage.setProbeRunning({'true' if running else 'false'}); return null")
                if point is None:
                    rect = app.eval("main", "return window.__lumoStage.info().rect")
                    point = (outer["x"] + round(rect["centreX"]), outer["y"] + round(rect["centreY"]))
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
        print(f"over-the-pet/baseline CPU ratio: {statistics.median(results['over the pet (16 ms)']) / base:.3f}")
        t = app.eval("main", HIT_TIMES)
        print(f"one hit test at the pet's centre: {t['page']:.2f} ms (hit: {t['hit']}); three's own cast of the same "
              f"shown meshes: {t['three']:.2f} ms ({t['threeHits']} hits); ratio {t['page'] / t['three']:.3f}")
        print(f"load average during the run: {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")
    except Exception:
        print(app.log()[-3000:])
        raise
    finally:
        app.stop()
        desktop.close()
        profile.cleanup()


if __name__ == "__main__":
    main()
