#!/usr/bin/env python3
"""Memory of the idle pet over hours, per process, against a bare WebKitGTK page.

One run, on its own Xvfb + openbox (software GL):
  * the real `build/lumo`, clicked on the pet every 20 s;
  * the baseline `bare_skinned.py`: a bare WebKitGTK window drawing a plain skinned
    mesh with three.js (no Lumo code), started with the same environment.
Every process of each (the core or the baseline's UI process, the WebKit web and
network processes, any helper) is sampled every 30 s from /proc/<pid>/smaps_rollup:
PSS and anonymous PSS, per process. Memory swings by 10-20 MB with each garbage
collection, so each 5-minute window is summarised by its low point (of the sum over
all processes, and of each role on its own). The report sets the last complete
window's low against that of minutes 1-5, for Lumo and for the baseline, with the
load average.

Usage:
  dbus-run-session -- python3 bench/stage/memory.py [minutes=120] [options]
Options:
  --interval S        seconds between samples (default 30)
  --click-every S     seconds between clicks on the pet (default 20)
  --env KEY=VALUE     set for both programs (repeatable), e.g. JSC_useJIT=0
  --lumo-env KEY=VALUE   set for Lumo only (repeatable)
  --bare-env KEY=VALUE   set for the baseline only (repeatable); with --lumo-env, a crossed
                      A/B of one setting in one run
  --second-bare-env KEY=VALUE
                      also run a second baseline (`bare2`) with this set (repeatable): one
                      program with and without a setting in the same run
  --second-bare ARG   also run a second baseline (`bare2`) with this argument added
                      (repeatable), e.g. --second-bare=--web-memory-limit=300
  --bare ARG          passed to the baseline (repeatable), e.g. --bare=--aa=0
  --no-bare           run Lumo alone
  --variant NAME      change the running pet page for an A/B run (repeatable):
                      aa0 (antialiasing off), fps30 (draw at most 30 frames a second),
                      no-bone-upload (the bone texture is uploaded no more: the pose freezes),
                      no-probe (the cursor probe stopped; use with a --click-every beyond the run),
                      single-pass (transparent double-sided materials drawn in one pass),
                      no-face (the three face patches hidden);
                      give the baseline the same with --bare=--aa=0, --bare=--fps=30, --bare=--bones=0
  --park-pointer      after each click move the pointer far from the pet, so the cursor
                      probe idles (every 200 ms) instead of following it (every 16 ms)
  --lumo-bin PATH     the program to measure (default build/lumo)
  --inspect           also read each web process's JavaScript heap through WebKit's remote
                      inspector (`js`: its blocks and the memory its objects own), and
                      report the lows of the rest of the anonymous memory (`anon-js`)
                      beside it: garbage waiting for a collection lives in the first
  --collect-every MIN with --inspect: every MIN minutes a full garbage collection in each
                      page just before the sample, and the objects still reachable
                      (`live`, from a heap snapshot); those samples show what no
                      collection gives back
  --samples FILE      also write every sample as one JSON line to FILE
  --report FILE       print the tables of a samples file (of a run still going, say) and stop
Target: Lumo's last-window low <= 5 % above its minutes 1-5 low.
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(HERE))
from harness import App, Desktop, Profile  # noqa: E402
from idle_cost import click_pet  # noqa: E402
from inspector import Inspector, free_port  # noqa: E402

WINDOW_S = 300
FIRST_FROM_S = 60  # the first window is minutes 1-5: start-up settles in the first minute
ROLES = {"WebKitWebProces": "web", "WebKitNetworkPr": "network", "WebKitGPUProces": "gpu"}


# --- processes ------------------------------------------------------------------

def _stat(pid):
    text = Path(f"/proc/{pid}/stat").read_text()
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[1]), int(fields[3])  # ppid, session id


def family(root):
    """The root process, its descendants and every process of its session."""
    parent, session = {}, {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                parent[int(entry)], session[int(entry)] = _stat(entry)
            except (OSError, ValueError):
                pass
    try:
        sid = session[root]
    except KeyError:
        return []
    members = {pid for pid, s in session.items() if s == sid} | {root}
    grew = True
    while grew:
        more = {pid for pid, pp in parent.items() if pp in members} - members
        members |= more
        grew = bool(more)
    return sorted(members)


def role(pid, root):
    if pid == root:
        return "ui"
    try:
        comm = Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "gone"
    return ROLES.get(comm, comm)


def smaps(pid):
    """PSS and anonymous PSS in MB, or None for a process that has gone."""
    out = {}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            key, _, rest = line.partition(":")
            if key in ("Pss", "Pss_Anon", "Rss"):
                out[key] = int(rest.split()[0]) / 1024
    except OSError:
        return None
    return out if "Pss" in out else None


def sample(root):
    procs = []
    for pid in family(root):
        m = smaps(pid)
        if m:
            procs.append({"pid": pid, "role": role(pid, root), "pss": m["Pss"],
                          "anon": m.get("Pss_Anon", 0.0), "rss": m.get("Rss", 0.0)})
    by_role = {}
    for p in procs:
        r = by_role.setdefault(p["role"], {"pss": 0.0, "anon": 0.0})
        r["pss"] += p["pss"]
        r["anon"] += p["anon"]
    return {"procs": procs, "roles": by_role,
            "pss": sum(p["pss"] for p in procs), "anon": sum(p["anon"] for p in procs)}


# --- windows --------------------------------------------------------------------

def window_of(t):
    if t < FIRST_FROM_S:
        return None
    return int(t // WINDOW_S)


def window_lows(samples):
    """{window: {"pss", "anon", "roles": {role: {"pss", "anon"}}, "fps"}} of the low points."""
    out = {}
    for s in samples:
        w = window_of(s["t"])
        if w is None:
            continue
        low = out.setdefault(w, {"pss": float("inf"), "anon": float("inf"), "roles": {}, "n": 0, "fps": []})
        low["n"] += 1
        low["pss"] = min(low["pss"], s["pss"])
        low["anon"] = min(low["anon"], s["anon"])
        for r, v in s["roles"].items():
            lr = low["roles"].setdefault(r, {"pss": float("inf"), "anon": float("inf")})
            lr["pss"] = min(lr["pss"], v["pss"])
            lr["anon"] = min(lr["anon"], v["anon"])
        if s.get("js") is not None:
            low["js"] = min(low.get("js", float("inf")), s["js"])
            low["rest"] = min(low.get("rest", float("inf")), s["anon"] - s["js"])
        if s.get("fps") is not None:
            low["fps"].append(s["fps"])
    return out


def label(w):
    return "1-5" if w == 0 else f"{w * 5}-{w * 5 + 5}"


def print_table(name, samples, complete_until):
    lows = window_lows(samples)
    if not lows:
        return None
    roles = sorted({r for low in lows.values() for r in low["roles"]}, key=lambda r: (r != "ui", r != "web", r))
    split = any("js" in low for low in lows.values())
    head = f"{'minutes':>9} {'sum PSS':>8} {'sum anon':>8} " + " ".join(f"{r + ' PSS/anon':>18}" for r in roles)
    head += f" {'js':>6} {'anon-js':>8}" if split else ""
    print(f"\n{name}: low point of each 5-minute window (MB)")
    print(head + f" {'fps':>6} {'n':>3}")
    for w in sorted(lows):
        low = lows[w]
        cells = []
        for r in roles:
            v = low["roles"].get(r)
            cells.append(f"{v['pss']:>8.1f}/{v['anon']:<8.1f}" if v else f"{'-':>18}")
        fps = sum(low["fps"]) / len(low["fps"]) if low["fps"] else float("nan")
        mark = "" if (w + 1) * WINDOW_S <= complete_until else "  (incomplete)"
        if split:
            cells.append(f"{low['js']:>6.1f} {low['rest']:>8.1f}" if "js" in low else f"{'-':>6} {'-':>8}")
        print(f"{label(w):>9} {low['pss']:>8.1f} {low['anon']:>8.1f} " + " ".join(cells) + f" {fps:>6.1f} {low['n']:>3}{mark}")
    complete = [w for w in lows if (w + 1) * WINDOW_S <= complete_until]
    if 0 not in lows or not complete or max(complete) == 0:
        return None
    last = max(complete)
    drawn = [s["frames"] for s in samples if s.get("frames") is not None and window_of(s["t"]) in (0, last)]
    span = drawn[-1] - drawn[0] if len(drawn) > 1 else 0
    keys = (("anon", "sum anon"), ("pss", "sum PSS"))
    if "rest" in lows[0] and "rest" in lows[last]:
        keys += (("rest", "anon outside the JavaScript heap"),)
    for key, what in keys:
        first, end = lows[0][key], lows[last][key]
        # On a loaded machine the frame rate, and with it any growth that comes with drawing, varies.
        per_frames = f"; {1000 * (end - first) / span:+.2f} MB per 1000 frames ({span} frames)" if span > 0 else ""
        print(f"{name} {what}: minutes {label(last)} low {end:.1f} MB vs minutes 1-5 low {first:.1f} MB: "
              f"{end - first:+.1f} MB, {100 * (end / first - 1):+.1f} %{per_frames}")
    collected = [s for s in samples if s.get("live") is not None and window_of(s["t"]) is not None]
    if len(collected) > 1:
        a, b = collected[0], collected[-1]
        print(f"{name} after a full collection: minute {a['t'] / 60:.1f} -> {b['t'] / 60:.1f}: "
              f"sum anon {a['anon']:.1f} -> {b['anon']:.1f} MB ({b['anon'] - a['anon']:+.1f}), "
              f"JavaScript heap {a['js']:.1f} -> {b['js']:.1f} MB, reachable objects {a['live']:.2f} -> {b['live']:.2f} MB")
    return lows[last]["pss"] / lows[0]["pss"]


def page(app, js, timeout=300):
    """Runs `js` in the pet page, waiting long: a loaded machine can keep the page busy for a minute.
    After a timeout the channel is opened anew, so a late answer is not taken for the next one's."""
    try:
        return app.eval("main", js, timeout=timeout)
    except TimeoutError:
        app.disconnect()
        app.connect(60)
        raise


# --- A/B variants of the running page, applied through the automation channel ------

VARIANTS = {
    # A new renderer without antialiasing takes the old one's place and its frame loop.
    "aa0": """
        const { stage } = window.__lumoStage.internals();
        const old = stage.renderer;
        old.setAnimationLoop(null);
        const r = new old.constructor({ antialias: false, alpha: true });
        r.setPixelRatio(old.getPixelRatio());
        r.setSize(window.innerWidth, window.innerHeight);
        r.setClearColor(0x000000, 0);
        r.toneMapping = old.toneMapping;
        r.toneMappingExposure = old.toneMappingExposure;
        old.domElement.replaceWith(r.domElement);
        old.dispose();
        old.forceContextLoss();
        stage.renderer = r;
        r.setAnimationLoop(stage.frame);
        return r.getContext().getContextAttributes().antialias === false;""",
    "fps30": """
        const { stage } = window.__lumoStage.internals();
        let last = 0;
        stage.renderer.setAnimationLoop((now) => {
          if (now - last < 1000 / 30 - 2) return;
          last = now;
          stage.frame(now);
        });
        return true;""",
    # The cursor probe stopped: no cursor queries and no ray casts (the window keeps
    # passing input through, so run it without clicks).
    "no-probe": """
        window.__lumoStage.setProbeRunning(false);
        return window.__lumoStage.interaction().interactive === false;""",
    # Transparent double-sided materials (the face patches) drawn in one pass: three
    # otherwise draws them back faces first, then front faces, flagging each material
    # for a program update twice a frame.
    "single-pass": """
        const { stage } = window.__lumoStage.internals();
        let n = 0;
        stage.scene.traverse((o) => {
          const list = o.material ? (Array.isArray(o.material) ? o.material : [o.material]) : [];
          for (const m of list) if (m.transparent && m.side === 2 && !m.forceSinglePass) { m.forceSinglePass = true; n++; }
        });
        return n > 0;""",
    # The three face patches (transparent, with their own patched shader and per-frame
    # uniforms) hidden; the rest of the pet is drawn as before.
    "no-face": """
        const { stage } = window.__lumoStage.internals();
        let n = 0;
        stage.scene.traverse((o) => {
          if (o.isMesh && /^Lumo_(Eye|Mouth)_Runtime/.test(o.material.name)) { o.visible = false; n++; }
        });
        return n === 3;""",
    "no-bone-upload": """
        const { stage } = window.__lumoStage.internals();
        let n = 0;
        stage.scene.traverse((o) => {
          if (o.isSkinnedMesh) { o.skeleton.update = () => {}; n++; }
        });
        return n > 0;""",
}


# --- the baseline ---------------------------------------------------------------

class Bare:
    def __init__(self, desktop, profile, env, args):
        full = desktop.env()
        full.update(profile.env())
        full.update(env)
        full["NO_AT_BRIDGE"] = "1"
        self.frames = None
        self.proc = subprocess.Popen(["/usr/bin/python3", str(HERE / "bare_skinned.py"), *args], env=full,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     start_new_session=True, cwd=str(profile.root))
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            if line.startswith("frames "):
                self.frames = int(line.split()[1])

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, 9)
            self.proc.wait(30)


def report(path):
    series = {}
    for line in Path(path).read_text().splitlines():
        s = json.loads(line)
        series.setdefault(s.pop("who"), []).append(s)
    for name, samples in series.items():
        loads = [s["load"] for s in samples]
        print(f"{name}: {len(samples)} samples over {samples[-1]['t'] / 60:.1f} min, "
              f"load average {min(loads):.1f}-{max(loads):.1f} (mean {sum(loads) / len(loads):.1f})")
        print_table(name, samples, samples[-1]["t"])


# --- run ------------------------------------------------------------------------

def pairs(items):
    out = {}
    for item in items:
        key, _, value = item.partition("=")
        out[key] = value
    return out


def main():
    # Stopped with kill, the run still takes down its X server and programs.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("minutes", nargs="?", type=float, default=120)
    p.add_argument("--interval", type=float, default=30)
    p.add_argument("--click-every", type=float, default=20)
    p.add_argument("--env", action="append", default=[])
    p.add_argument("--lumo-env", action="append", default=[])
    p.add_argument("--bare-env", action="append", default=[])
    p.add_argument("--second-bare-env", action="append", default=[])
    p.add_argument("--second-bare", action="append", default=[])
    p.add_argument("--bare", action="append", default=[])
    p.add_argument("--no-bare", action="store_true")
    p.add_argument("--park-pointer", action="store_true")
    p.add_argument("--lumo-bin")
    p.add_argument("--samples")
    p.add_argument("--variant", action="append", default=[], choices=sorted(VARIANTS))
    p.add_argument("--inspect", action="store_true")
    p.add_argument("--collect-every", type=float)
    p.add_argument("--report")
    a = p.parse_args()
    if a.collect_every and not a.inspect:
        p.error("--collect-every needs --inspect")
    if a.report:
        report(a.report)
        return

    common = pairs(a.env)
    print(f"memory.py {a.minutes:g} min, sample every {a.interval:g} s, click every {a.click_every:g} s; "
          f"env {common or '-'}; lumo env {pairs(a.lumo_env) or '-'}; baseline env {pairs(a.bare_env) or '-'}; second baseline {pairs(a.second_bare_env) or a.second_bare or 'off'}; variants {a.variant or '-'}{'; pointer parked' if a.park_pointer else ''}; baseline {'off' if a.no_bare else a.bare or 'default'}",
          flush=True)
    desktop = Desktop()
    lumo_profile, bare_profile, bare2_profile = Profile(), Profile(), Profile()
    # Each program serves its page to the inspector on a port of its own.
    ports = {name: free_port() for name in ("lumo", "bare", "bare2")} if a.inspect else {}

    def inspectable(name):
        return {"WEBKIT_INSPECTOR_HTTP_SERVER": f"127.0.0.1:{ports[name]}"} if a.inspect else {}

    app = App(desktop, lumo_profile,
              extra_env={**common, **pairs(a.lumo_env), **inspectable("lumo"), **({"LUMO_DEVTOOLS": "1"} if a.inspect else {})},
              binary=Path(a.lumo_bin).resolve() if a.lumo_bin else None)
    extras = ["--developer-extras"] if a.inspect else []
    bares = {}
    out = open(a.samples, "a") if a.samples else None
    series = {"lumo": [], "bare": [], "bare2": []}
    try:
        app.connect(300)
        deadline = time.time() + 900
        while not page(app, "return document.documentElement.dataset.modelStatus === 'loaded'"):
            if time.time() > deadline:
                raise RuntimeError("the model did not load in 15 minutes")
            time.sleep(1)
        for v in a.variant:
            if page(app, VARIANTS[v]) is not True:
                raise RuntimeError(f"variant {v} did not apply")
        outer = app.window("main")["outer"]
        if not a.no_bare:
            # Beside the pet's window, never over it: the clicks must land on the pet.
            x = 40 if outer["x"] >= 700 else outer["x"] + outer["width"] + 40
            bares["bare"] = Bare(desktop, bare_profile, {**common, **pairs(a.bare_env), **inspectable("bare")},
                                 [f"--x={x}", "--y=40", *a.bare, *extras])
            if a.second_bare_env or a.second_bare:
                # Beside the first where the pet's window leaves room (a covered window may draw less).
                x2, y2 = x + 620, 40
                if not (x2 + 600 <= outer["x"] or x2 >= outer["x"] + outer["width"]) or x2 + 600 > 1920:
                    x2, y2 = x, 470
                bares["bare2"] = Bare(desktop, bare2_profile, {**common, **pairs(a.second_bare_env), **inspectable("bare2")},
                                      [f"--x={x2}", f"--y={y2}", *a.bare, *a.second_bare, *extras])
        inspectors = ({"lumo": Inspector(ports["lumo"], "/index.html"), **{n: Inspector(ports[n]) for n in bares}}
                      if a.inspect else {})
        collect_every = a.collect_every * 60 if a.collect_every else None
        t0 = time.time()
        next_sample = next_click = t0
        next_collect = t0 + collect_every if collect_every else None
        last_frames = {"lumo": (t0, page(app, "return window.__lumoStage.info().frames")), "bare": (t0, 0), "bare2": (t0, 0)}
        clicks = 0
        printed_window = 0
        while True:
            now = time.time()
            t = now - t0
            if t >= a.minutes * 60:
                break
            if app.proc.poll() is not None:
                print(f"lumo exited with {app.proc.returncode} at {t / 60:.1f} min", flush=True)
                break
            if now >= next_click:
                try:
                    click_pet(app)
                    clicks += 1
                    if a.park_pointer:
                        desktop.xdotool("mousemove", 1900, 1070)  # a corner neither window reaches
                except Exception as e:  # a missed click is reported, not fatal to a two-hour run
                    print(f"click failed at {t / 60:.1f} min: {e!r}", flush=True)
                    if isinstance(e, TimeoutError):
                        app.disconnect()
                        app.connect(60)
                next_click += a.click_every
            if now >= next_sample:
                collected = next_collect is not None and now >= next_collect
                if collected:
                    for ins in inspectors.values():
                        ins.collect()
                    time.sleep(2)  # the allocator hands freed pages back on its own schedule
                    next_collect += collect_every
                load = os.getloadavg()
                for name, root in (("lumo", app.proc.pid), *((n, b.proc.pid) for n, b in bares.items())):
                    s = sample(root)
                    try:
                        frames = page(app, "return window.__lumoStage.info().frames") if name == "lumo" else bares[name].frames
                    except TimeoutError:
                        frames = None
                    t_prev, f_prev = last_frames[name]
                    s["fps"] = None if frames is None or now == t_prev else (frames - f_prev) / (now - t_prev)
                    if frames is not None:
                        last_frames[name] = (now, frames)
                    s.update(t=t, load=load[0], frames=frames, clicks=clicks if name == "lumo" else None)
                    if name in inspectors:
                        s["js"] = inspectors[name].heap_split()["javascript"]
                        if collected:
                            s["live"] = inspectors[name].live_objects()[0]
                    series[name].append(s)
                    if out:
                        out.write(json.dumps({"who": name, **s}) + "\n")
                        out.flush()
                    roles = " ".join(f"{r} {v['pss']:.0f}/{v['anon']:.0f}" for r, v in sorted(s["roles"].items()))
                    fps = f"{s['fps']:.1f}" if s["fps"] is not None else "-"
                    js = f" js {s['js']:.1f}" if "js" in s else ""
                    live = f" (collected: reachable {s['live']:.2f})" if "live" in s else ""
                    print(f"{t / 60:6.1f} min {name:4} PSS {s['pss']:6.1f} anon {s['anon']:6.1f} MB{js}{live}  [{roles}]  "
                          f"fps {fps} load {load[0]:.2f}", flush=True)
                next_sample += a.interval
                w = window_of(t)
                if w is not None and w > printed_window:
                    printed_window = w
                    for name in series:
                        if series[name]:
                            print_table(name, series[name], t)
                    sys.stdout.flush()
            time.sleep(max(0.05, min(next_click, next_sample) - time.time()))
        end = time.time() - t0
        jumps = page(app, "return window.__lumoStage.info().jumps") if app.proc.poll() is None else "?"
        print(f"\n=== after {end / 60:.1f} min: {clicks} clicks, {jumps} jumps; "
              f"load average {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
        ratio = print_table("lumo", series["lumo"], end)
        bare_ratio = print_table("bare", series["bare"], end) if "bare" in bares else None
        bare2_ratio = print_table("bare2", series["bare2"], end) if "bare2" in bares else None
        if ratio is not None:
            verdict = "holds" if ratio <= 1.05 else "misses"
            base = f"; baseline {bare_ratio:.3f}" if bare_ratio is not None else ""
            print(f"lumo last-window/first-window low: {ratio:.3f} (target <= 1.05: {verdict}){base}")
        if bare_ratio is not None and bare2_ratio is not None:
            print(f"baseline last-window/first-window low: {bare_ratio:.3f}; with {pairs(a.second_bare_env) or a.second_bare}: {bare2_ratio:.3f}")
    finally:
        if out:
            out.close()
        for b in bares.values():
            b.stop()
        app.stop()
        desktop.close()
        lumo_profile.cleanup()
        bare_profile.cleanup()
        bare2_profile.cleanup()


if __name__ == "__main__":
    main()
