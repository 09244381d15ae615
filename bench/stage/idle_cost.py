#!/usr/bin/env python3
"""Steady-state cost of the idle pet under Xvfb with software GL.

For one running `lumo` (core + its WebKit processes, i.e. every process of its
session), measured in the same run:
  * CPU seconds per minute, frame-loop runs and drawn frames per second with the pet
    idling (frames that show nothing new are not drawn), and with the model hidden
    and every frame drawn (the same transparent canvas cleared every frame: the
    compositing floor), flat out and paced to the pet's drawn rate (so both spread
    the same per-second costs over the same number of frames); the CPU per drawn
    frame of the pet against the paced floor's, pet and floor alternated in four
    rounds of 8 s windows and the median taken (and against the flat-out floor's);
  * the same idle pet in the low-power pace (30 fps), its CPU against the normal
    pace's measured right after it;
  * the sum of RSS and of PSS of all its processes after the measuring windows
    (about a minute and a half) and at the end of the run, with periodic clicks on
    the pet, and the growth between the two.

Usage: dbus-run-session -- python3 bench/stage/idle_cost.py [minutes=30] [click_every_s=20]
(CI does not run the 30-minute form; `idle_cost.py 2` gives a quick reading.)
"""
import os
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import App, Desktop, Profile  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
# Alternating pet / paced-floor rounds, and the length of every measuring window.
ROUNDS = 4
WINDOW_S = 8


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
    """Frame-loop runs and drawn frames so far."""
    return app.eval("main", "const i = window.__lumoStage.info(); return [i.frames, i.drawn]")


def measure(app, sid, seconds):
    """CPU seconds per minute, loop runs per second and drawn frames per second."""
    pids = session_pids(sid)
    c0, (f0, d0), t0 = cpu_seconds(pids), frames(app), time.time()
    time.sleep(seconds)
    pids = session_pids(sid)
    c1, (f1, d1), t1 = cpu_seconds(pids), frames(app), time.time()
    return (c1 - c0) * 60 / (t1 - t0), (f1 - f0) / (t1 - t0), (d1 - d0) / (t1 - t0)


def stage_call(app, js):
    app.eval("main", f"window.__lumoStage.{js}; return true")


def load():
    return "load average " + " ".join(f"{v:.2f}" for v in os.getloadavg())


def pace_loop(app, per_second):
    """Runs the stage's frame loop at most `per_second` times a second (None: every display frame)."""
    if per_second is None:
        app.eval("main", "const { stage } = window.__lumoStage.internals(); stage.renderer.setAnimationLoop(stage.frame); return true")
        return
    app.eval("main", f"""
        const {{ stage }} = window.__lumoStage.internals();
        const every = 1000 / {max(per_second, 0.5)};
        let next = 0;
        stage.renderer.setAnimationLoop((now) => {{
          if (now < next) return;
          next = Math.max(next + every, now - every);
          stage.frame(now);
        }});
        return true""")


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
        per_frame = lambda cpu, drawn: cpu / 60 / drawn * 1000 if drawn else float("nan")  # noqa: E731  CPU ms per drawn frame
        # The pet and its paced floor alternate, so a stretch of load on the machine
        # weighs on both; the ratio is the median of the rounds'.
        rounds = []
        for _ in range(ROUNDS):
            pet_cpu, pet_fps, pet_drawn = measure(app, sid, WINDOW_S)
            pet_load = load()
            stage_call(app, "setModelVisible(false)")
            stage_call(app, "setDrawEveryFrame(true)")
            pace_loop(app, pet_drawn)
            floor_cpu, floor_fps, floor_drawn = measure(app, sid, WINDOW_S)
            floor_load = load()
            pace_loop(app, None)
            stage_call(app, "setDrawEveryFrame(false)")
            stage_call(app, "setModelVisible(true)")
            ratio = per_frame(pet_cpu, pet_drawn) / per_frame(floor_cpu, floor_drawn)
            rounds.append(ratio)
            print(f"idle pet:                                            {pet_cpu:.1f} CPU s/min, {pet_fps:.1f} loop/s, "
                  f"{pet_drawn:.1f} drawn/s, {per_frame(pet_cpu, pet_drawn):.1f} CPU ms per drawn frame ({pet_load})")
            print(f"the floor paced to the pet's drawn rate:             {floor_cpu:.1f} CPU s/min, {floor_fps:.1f} loop/s, "
                  f"{floor_drawn:.1f} drawn/s, {per_frame(floor_cpu, floor_drawn):.1f} CPU ms per drawn frame ({floor_load})", flush=True)
        stage_call(app, "setModelVisible(false)")
        stage_call(app, "setDrawEveryFrame(true)")
        flat_cpu, flat_fps, flat_drawn = measure(app, sid, WINDOW_S)
        flat_load = load()
        stage_call(app, "setDrawEveryFrame(false)")
        stage_call(app, "setModelVisible(true)")
        stage_call(app, "setLowPower(true)")
        low_cpu, low_fps, low_drawn = measure(app, sid, WINDOW_S)
        low_load = load()
        stage_call(app, "setLowPower(false)")
        normal_cpu, _, _ = measure(app, sid, WINDOW_S)
        print(f"compositing floor (model hidden, every frame drawn): {flat_cpu:.1f} CPU s/min, {flat_fps:.1f} loop/s, "
              f"{flat_drawn:.1f} drawn/s, {per_frame(flat_cpu, flat_drawn):.1f} CPU ms per drawn frame ({flat_load})")
        print(f"idle pet, low-power pace:                            {low_cpu:.1f} CPU s/min, {low_fps:.1f} loop/s, "
              f"{low_drawn:.1f} drawn/s ({low_load}); normal pace right after: {normal_cpu:.1f} CPU s/min")
        print(f"idle pet CPU per drawn frame / the paced floor's: median {statistics.median(rounds):.2f} of "
              f"{', '.join(f'{r:.2f}' for r in rounds)} (target <= 1.3); the last round's pet / the flat-out floor's: "
              f"{per_frame(pet_cpu, pet_drawn) / per_frame(flat_cpu, flat_drawn):.2f}")
        print(f"low-power pace CPU / normal pace CPU: {low_cpu / normal_cpu:.2f}")
        # The measuring windows above took the first minute and a half of idling.
        first = memory_mb(session_pids(sid))
        first_min = (time.time() - loaded_at) / 60
        print(f"after {first_min:.1f} min: RSS {first[0]:.0f} MB, PSS {first[1]:.0f} MB", flush=True)
        clicks = 0
        while True:
            elapsed = time.time() - loaded_at
            if elapsed >= minutes * 60:
                break
            click_pet(app)
            clicks += 1
            time.sleep(min(click_every, max(0.5, minutes * 60 - elapsed)))
        last = memory_mb(session_pids(sid))
        cpu_end, fps_end, _ = measure(app, sid, 20)
        jumps = app.eval("main", "return window.__lumoStage.info().jumps")
        print(f"after {minutes:g} min: RSS {last[0]:.0f} MB, PSS {last[1]:.0f} MB ({clicks} clicks, {jumps} jumps)")
        print(f"memory growth {first_min:.1f} min -> {minutes:g} min: RSS {last[0] - first[0]:+.0f} MB "
              f"(ratio {last[0] / first[0]:.3f}), PSS {last[1] - first[1]:+.0f} MB (ratio {last[1] / first[1]:.3f})")
        print(f"at the end: {cpu_end:.1f} CPU s/min, {fps_end:.1f} fps")
    finally:
        app.stop()
        desktop.close()
        profile.cleanup()


if __name__ == "__main__":
    main()
