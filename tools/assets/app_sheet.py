"""Contact sheets of the cats as the app draws them.

    /usr/bin/python3 tools/assets/app_sheet.py <frames dir> <out dir>

<frames dir> holds the snapshots tests/e2e/test_art.py writes (1x/ and 2x/, each
with frames.json): every clip of both cats at eight evenly spaced times, on the
transparent stage. Each frame is laid over a white, a black and a photo-like
desktop the way the desktop shows the transparent window, and written as one
sheet per scale, background and cat (rows: clips, columns: times), plus the
faces of the first idle frame at 1x enlarged four times (nearest neighbour).
"""
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, 'lib'))

import numpy as np  # noqa: E402

from raster import write_png  # noqa: E402

# the part of the 600 x 600 window the pet can reach (jumps and stretches included)
CROP = (170, 110, 430, 480)


def read_png(path):
    import gi
    gi.require_version('GdkPixbuf', '2.0')
    from gi.repository import GdkPixbuf
    pb = GdkPixbuf.Pixbuf.new_from_file(path)
    w, h, stride, n = pb.get_width(), pb.get_height(), pb.get_rowstride(), pb.get_n_channels()
    raw = np.frombuffer(pb.get_pixels(), np.uint8)
    img = np.stack([raw[y * stride: y * stride + w * n] for y in range(h)]).reshape(h, w, n).astype(float) / 255
    if n == 3:
        img = np.concatenate([img, np.ones((h, w, 1))], axis=2)
    return img


def photo(w, h):
    """A made-up outdoor photo: sky, hills, a lake, trees, sun glare, out-of-focus
    lights and grain: busy, with light and dark patches of many hues."""
    y, x = np.mgrid[0:h, 0:w] / max(w, h)
    rng = np.random.default_rng(22)
    sky = np.stack([0.45 + 0.35 * y, 0.62 + 0.25 * y, 0.92 - 0.1 * y], -1)
    img = sky.copy()
    horizon = 0.42 + 0.05 * np.sin(9 * x + 1) + 0.03 * np.sin(23 * x + 2)
    hills = y > horizon
    green = np.stack([0.18 + 0.2 * np.sin(40 * x) ** 2, 0.42 + 0.15 * np.sin(17 * x + 30 * y), 0.16 + 0.05 * y], -1)
    img[hills] = green[hills]
    lake = (y > 0.62) & (y < 0.8 + 0.03 * np.sin(7 * x))
    water = np.stack([0.2 + 0.15 * np.sin(60 * y) ** 2, 0.38 + 0.1 * np.sin(45 * y + 3 * x), 0.58 + 0.1 * x], -1)
    img[lake] = water[lake]
    for _ in range(30):  # trees: dark rounded crowns
        cx, cy, r = rng.uniform(0, 1), rng.uniform(0.35, 0.7), rng.uniform(0.03, 0.08)
        d = np.hypot((x - cx) * 1.0, (y - cy) * 0.8) / r
        tone = rng.uniform(0.05, 0.25)
        img = np.where((d < 1)[..., None], np.array([tone * 0.6, tone + 0.1, tone * 0.5]), img)
    for _ in range(14):  # flowers and roofs: saturated specks
        cx, cy, r = rng.uniform(0, 1), rng.uniform(0.78, 1.0), rng.uniform(0.01, 0.04)
        col = rng.uniform(0.3, 1.0, 3)
        img = np.where((np.hypot(x - cx, y - cy) < r)[..., None], col, img)
    for _ in range(10):  # out-of-focus lights
        cx, cy, r = rng.uniform(0, 1), rng.uniform(0, 0.5), rng.uniform(0.02, 0.07)
        a = np.clip(1 - np.hypot(x - cx, y - cy) / r, 0, 1) ** 0.5 * 0.5
        img = img * (1 - a[..., None]) + np.array([1.0, 0.95, 0.8]) * a[..., None]
    sun = np.exp(-np.hypot(x - 0.8, y - 0.12) * 6)[..., None]
    img = img + sun * np.array([0.5, 0.4, 0.2])
    img = img + rng.normal(0, 0.025, img.shape)
    out = np.ones((h, w, 4))
    out[..., :3] = np.clip(img, 0, 1)
    return out


def over(fg, bg):
    a = fg[..., 3:4]
    out = bg.copy()
    out[..., :3] = fg[..., :3] * a + bg[..., :3] * (1 - a)
    return out


def grid(tiles, cols, gap, fill):
    th, tw = tiles[0].shape[:2]
    rows = math.ceil(len(tiles) / cols)
    out = np.ones((rows * th + (rows + 1) * gap, cols * tw + (cols + 1) * gap, 4))
    out[..., :3] = fill
    for i, t in enumerate(tiles):
        r, c = divmod(i, cols)
        y, x = gap + r * (th + gap), gap + c * (tw + gap)
        out[y:y + th, x:x + tw] = t
    return out


def main(frames_dir, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    tag = os.path.basename(os.path.normpath(frames_dir))
    written = []
    for scale_dir in sorted(os.listdir(frames_dir)):
        meta = os.path.join(frames_dir, scale_dir, 'frames.json')
        if not os.path.exists(meta):
            continue
        scale = int(scale_dir.rstrip('x'))
        shots = json.load(open(meta))
        x0, y0, x1, y1 = (v * scale for v in CROP)
        backgrounds = {'white': None, 'black': None, 'photo': None}
        for character in sorted({s['character'] for s in shots}):
            mine = [s for s in shots if s['character'] == character]
            frames = [read_png(os.path.join(frames_dir, scale_dir, s['path'])) for s in mine]
            h, w = frames[0].shape[:2]
            backgrounds = {'white': np.ones((h, w, 4)), 'black': np.concatenate([np.zeros((h, w, 3)), np.ones((h, w, 1))], 2),
                           'photo': photo(w, h)}
            for name, bg in backgrounds.items():
                tiles = [over(f, bg)[y0:y1, x0:x1] for f in frames]
                sheet = grid(tiles, 8, 4 * scale, (0.5, 0.5, 0.5))
                path = os.path.join(out_dir, f'{tag}_{character}_{scale}x_{name}.png')
                write_png(path, sheet)
                written.append(path)
            if scale == 1:
                # the face of the first idle frame, enlarged 4x without smoothing
                f = frames[0]
                ys, xs = np.nonzero(f[..., 3] > 0.5)
                top, cx = ys.min(), int(round(xs.mean()))
                crop = (slice(top + 18, top + 78), slice(cx - 45, cx + 45))
                faces = [np.repeat(np.repeat(over(f, bg)[crop], 4, 0), 4, 1) for bg in backgrounds.values()]
                path = os.path.join(out_dir, f'{tag}_{character}_face_1x_zoom4.png')
                write_png(path, grid(faces, 3, 8, (0.5, 0.5, 0.5)))
                written.append(path)
    for p in written:
        print(p)


if __name__ == '__main__':
    main(*sys.argv[1:3])
