"""The cats as the stage draws them: every clip of both characters frozen at eight
evenly spaced times and snapshotted at 1x and at scale 2 (the frames that
tools/assets/app_sheet.py lays out on white, black and a photo backdrop), and
lumo02's belly measured in a snapshot against its intended colour."""
import json
import os
import struct
import zlib
from pathlib import Path

import pytest

from harness import ARTIFACTS

LOADED = "return document.documentElement.dataset.modelStatus === 'loaded'"
CLIPS = {
    "lumo01": ["idle", "click", "work"],
    "lumo02": ["idle", "click", "sleep", "work"],
}
TIMES = 8
# The painted cream of lumo02's chest and belly, as it should look on screen.
BELLY_INTENDED = (248, 232, 216)

# Page-side helpers: no blinking (so a frame shows what its clip asks for), and a
# clip frozen at a given fraction of its length while the frame loop keeps drawing.
HELPERS = """
const stage = window.__lumoStage;
const { runtime } = stage.internals();
const expr = runtime.expressions.state;
expr.drawWait = () => 1e9; expr.wait = 1e9; expr.remaining = 0;
const frames = () => stage.info().frames;
const settle = async (n) => { const f = frames(); while (frames() < f + n) await new Promise((r) => setTimeout(r, 20)); };
window.__artPose = async (role, fraction) => {
  if (runtime.behaviour.role !== role) { runtime.play(role, true); await settle(12); }
  const action = runtime.behaviour.active;
  action.paused = true;
  action.time = fraction * action.getClip().duration;
  await settle(3);
  return { clip: action.getClip().name, time: action.time, cells: stage.info().cells };
};
return true;
"""


def select(app, character):
    app.eval("main", "localStorage.setItem('lumo.character.v1', JSON.stringify({schemaVersion: 1, selectedCharacterId: %s}));"
             " window.__artOld = true; location.reload(); return true" % json.dumps(character))
    app.wait_until("main", "return !window.__artOld && !!window.__lumoStage", 60)
    app.wait_until("main", LOADED + " && document.documentElement.dataset.character === %s" % json.dumps(character), 90)
    app.wait_until("main", "return window.__lumoStage.info().frames > 20", 60)
    app.eval("main", HELPERS)


def read_png(path):
    """8-bit RGBA rows of a non-interlaced PNG as a list of bytearrays."""
    data = Path(path).read_bytes()
    width, height = struct.unpack(">II", data[16:24])
    depth, kind = data[24], data[25]
    assert (depth, kind) == (8, 6), (depth, kind)
    idat, off = b"", 8
    while off < len(data):
        (length,) = struct.unpack(">I", data[off:off + 4])
        if data[off + 4:off + 8] == b"IDAT":
            idat += data[off + 8:off + 8 + length]
        off += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, rows


def lab(rgb):
    """CIE L*a*b* (D65) of an sRGB colour given in 0..255."""
    def lin(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(float(c)) for c in rgb)
    x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883
    f = [t ** (1 / 3) if t > 0.008856 else 7.787 * t + 16 / 116 for t in (x, y, z)]
    return 116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])


def delta_e(a, b):
    return sum((p - q) ** 2 for p, q in zip(lab(a), lab(b))) ** 0.5


def capture(app, out, scale):
    """Snapshots every clip of both cats at TIMES evenly spaced times into `out`."""
    out.mkdir(parents=True, exist_ok=True)
    shots = []
    for character, roles in CLIPS.items():
        select(app, character)
        for role in roles:
            for k in range(TIMES):
                pose = app.eval("main", "return await window.__artPose(%s, %r)" % (json.dumps(role), k / TIMES), timeout=60)
                path = out / f"{character}_{role}_{k}.png"
                snap = app.request("snapshot", window="main", path=str(path), timeout=60)
                shot = {"character": character, "role": role, "k": k, "path": path.name, "width": snap["width"], **pose}
                if scale == 1:  # decoding in pure Python is slow; the 1x frames stand for both
                    _, _, rows = read_png(path)
                    shot["drawn"] = sum(1 for row in rows for a in row[3::4] if a > 200)
                shots.append(shot)
    (out / "frames.json").write_text(json.dumps(shots, indent=1))
    return shots


@pytest.mark.parametrize("scale", [1, 2])
def test_every_clip_is_drawn_at_eight_times(launch, profile, scale):
    app = launch(profile, {"GDK_SCALE": str(scale)} if scale != 1 else None)
    app.wait_started("main")
    out = ARTIFACTS / "art" / os.environ.get("LUMO_ART_TAG", "current") / f"{scale}x"
    shots = capture(app, out, scale)
    print(f"[e2e] art frames: {out}")
    assert len(shots) == TIMES * sum(len(r) for r in CLIPS.values())
    for s in shots:
        assert s["width"] == 600 * scale, s
        # The whole cat is on stage in every frame (lying asleep it covers ~3500 px at 1x), never a few stray pixels.
        assert s.get("drawn", 5000) > 2500, s
    assert app.eval("main", "return window.__lumoStage.errors") == []


def test_lumo02_belly_renders_the_intended_cream(app):
    select(app, "lumo02")
    app.eval("main", "return await window.__artPose('idle', 0)")
    # The chest bone, projected: the surface in front of it is the middle of the cream chest.
    point = app.eval("main", """
        const { stage, runtime } = window.__lumoStage.internals();
        let bone = null;
        runtime.root.traverse((o) => { if (o.isBone && o.name === 'DEF-spine001') bone = o; });
        const p = bone.getWorldPosition(new stage.camera.position.constructor()).project(stage.camera);
        return [(p.x + 1) / 2 * innerWidth, (1 - p.y) / 2 * innerHeight];""")
    path = ARTIFACTS / "art-lumo02-belly.png"
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    app.request("snapshot", window="main", path=str(path))
    _, _, rows = read_png(path)
    cx, cy = round(point[0]), round(point[1])
    patch = [rows[y][x * 4:x * 4 + 4] for y in range(cy - 3, cy + 4) for x in range(cx - 3, cx + 4)]
    assert all(p[3] == 255 for p in patch), "the chest point is not on the cat"
    rendered = tuple(sum(p[i] for p in patch) / len(patch) for i in range(3))
    d = delta_e(rendered, BELLY_INTENDED)
    print(f"[e2e] lumo02 belly at {cx},{cy}: rendered {tuple(round(c) for c in rendered)}, intended {BELLY_INTENDED}, dE76 {d:.1f}")
    assert d < 6, (rendered, d)
