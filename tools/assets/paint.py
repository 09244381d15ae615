"""Paints the face atlases, lumo01's neutral face images and lumo02's body texture.

python3 paint.py <assets dir>
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, 'lib'))

import numpy as np  # noqa: E402

import texlayout as surface  # noqa: E402
from raster import Canvas, arc, hexc, write_png  # noqa: E402

CELL = 512
PI = math.pi
# The pet is about 130 px tall on screen, where a 512-px face cell covers 20 to 30 px:
# strokes of ~40 texels (0.08 of a cell) still draw as solid 2-px lines after linear
# filtering, thinner ones break up and shimmer as the head moves.
STROKE = 0.08

# ---------------------------------------------------------------- lumo01 face
# the page paints lumo01's open eye itself; these colours match that iris
L1_LINE = hexc('1f244d')          # outline: green above red, so the page keeps it
L1_WHITE = hexc('f3f3f8')
L1_PUPIL = hexc('1a1620')
L1_RING = hexc('9b64b2')
L1_RIM = hexc('4d3159')
L1_SHINE = hexc('f6f4ff')
L1_MOUTH = hexc('5a1a33')
L1_TONGUE = hexc('f08ba0')
L1_BLUSH = hexc('ff9ab5', 0.0)

EYE_C = (0.49, 0.48)
EYE_R = (0.27, 0.245)
IRIS_C = (0.49, 0.459)


def l1_eye_outline(c, white=True, rx=EYE_R[0], ry=EYE_R[1], cy=EYE_C[1]):
    cx = EYE_C[0]
    if white:
        c.paint(c.ellipse(cx, cy, rx, ry), hexc('ffffff'))
    # ring outline with a heavier upper lid and a lash at the outer corner; every stroke
    # is at least STROKE wide so it stays a solid line at the pet's size on screen
    d = np.abs(c.ellipse(cx, cy, rx, ry)) - STROKE / 2
    c.paint(d, L1_LINE)
    lid = c.taper_line(arc(cx, cy, rx, ry, PI * 1.05, PI * 1.97), STROKE * 1.1, STROKE * 1.35)
    c.paint(lid, L1_LINE)
    c.paint(c.taper_line([(cx + rx * 0.88, cy - ry * 0.55), (cx + rx * 1.22, cy - ry * 1.0)], STROKE * 1.3, STROKE * 0.7), L1_LINE)


def l1_iris(c, r=0.16, cx=IRIS_C[0], cy=IRIS_C[1], sparkle=False, clip=None):
    ry = r
    mask = None if clip is None else c.cov(clip)
    c.paint(c.ellipse(cx, cy, r, ry), L1_RIM, mask=mask)
    c.paint(c.ellipse(cx, cy, r * 0.87, ry * 0.87), L1_RING, mask=mask)
    c.paint(c.ellipse(cx, cy, r * 0.62, ry * 0.62), L1_PUPIL, mask=mask)
    if sparkle:
        c.paint(c.star(cx - r * 0.28, cy - r * 0.3, r * 0.55), L1_SHINE, mask=mask)
        c.paint(c.ellipse(cx + r * 0.38, cy + r * 0.4, r * 0.14, r * 0.14), L1_SHINE, mask=mask)
    else:
        c.paint(c.ellipse(cx - r * 0.3, cy - r * 0.33, r * 0.3, r * 0.3), L1_SHINE, mask=mask)
        c.paint(c.ellipse(cx + r * 0.3, cy + r * 0.35, r * 0.12, r * 0.12), L1_SHINE, mask=mask)


def l1_eye_cell(i):
    c = Canvas(CELL, CELL)
    cx, cy = EYE_C
    eye = c.ellipse(cx, cy, *EYE_R)
    if i == 0:      # open
        c.paint(eye, L1_WHITE)
        l1_iris(c, clip=eye)
        l1_eye_outline(c, white=False)
    elif i == 1:    # blink: a soft closed curve
        c.paint(c.taper_line(arc(cx, cy - 0.06, EYE_R[0] * 0.95, 0.12, PI * 0.05, PI * 0.95), STROKE * 1.1, STROKE * 1.4), L1_LINE)
        c.paint(c.taper_line([(cx + 0.25, cy - 0.02), (cx + 0.34, cy - 0.1)], STROKE, STROKE * 0.6), L1_LINE)
    elif i == 2:    # surprised: wide white, small iris
        big = c.ellipse(cx, cy, EYE_R[0] * 1.05, EYE_R[1] * 1.1)
        c.paint(big, L1_WHITE)
        l1_iris(c, r=0.095, cy=0.47, clip=big)
        l1_eye_outline(c, white=False, rx=EYE_R[0] * 1.05, ry=EYE_R[1] * 1.1)
    elif i == 3:    # excited: big sparkling iris
        c.paint(eye, L1_WHITE)
        l1_iris(c, r=0.2, cy=0.47, sparkle=True, clip=eye)
        l1_eye_outline(c, white=False)
    elif i == 4:    # happy: closed upward arcs
        c.paint(c.taper_line(arc(cx, cy + 0.08, EYE_R[0] * 0.95, 0.17, PI * 1.1, PI * 1.9), STROKE * 1.2, STROKE * 1.5), L1_LINE)
    elif i == 5:    # love: purple heart
        h = c.heart(cx, cy - 0.02, 0.26)
        c.paint(h - STROKE / 2, L1_LINE)
        c.paint(h, hexc('c46fd6'))
        c.paint(c.ellipse(cx - 0.09, cy - 0.08, 0.04, 0.03, rot=-0.6), L1_SHINE)
    return c.img


def l1_mouth(c, i):
    cx, cy = 0.5, 0.5
    if i == 0:      # cat mouth: a wide, bold 'w'
        c.paint(c.polyline(arc(cx - 0.14, cy - 0.05, 0.14, 0.13, 0.15, PI - 0.05), STROKE * 1.2), L1_LINE)
        c.paint(c.polyline(arc(cx + 0.14, cy - 0.05, 0.14, 0.13, 0.05, PI - 0.15), STROKE * 1.2), L1_LINE)
    elif i in (1, 2, 3, 4):
        size = {1: (0.16, 0.13), 2: (0.22, 0.2), 3: (0.13, 0.16), 4: (0.27, 0.21)}[i]
        rx, ry = size
        if i == 4:  # open smile: flat top, round bottom
            shape = np.maximum(c.ellipse(cx, cy - 0.04, rx, ry), (cy - 0.05) - c.Y)
        elif i == 2:
            shape = np.maximum(c.ellipse(cx, cy - 0.03, rx, ry), (cy - 0.07) - c.Y)
        else:
            shape = c.ellipse(cx, cy, rx, ry)
        c.paint(shape - STROKE * 0.6, L1_LINE)
        c.paint(shape, L1_MOUTH)
        if i in (1, 2, 4):
            c.paint(c.ellipse(cx, cy + ry * 0.75, rx * 0.6, ry * 0.45), L1_TONGUE, mask=c.cov(shape))
    elif i == 5:    # pout: small wavy line
        pts = [(cx - 0.2 + 0.4 * t, cy + 0.05 * math.sin(t * 2 * PI)) for t in np.linspace(0, 1, 30)]
        c.paint(c.polyline(pts, STROKE * 1.1), L1_LINE)


def l1_mouth_cell(i):
    c = Canvas(CELL, CELL)
    l1_mouth(c, i)
    return c.img


# ---------------------------------------------------------------- lumo02 face
L2_LINE = hexc('3a2216')
L2_IRIS_A = hexc('c9e356')
L2_IRIS_B = hexc('5f9a2c')
L2_PUPIL = hexc('17100c')
L2_WHITE = hexc('fbf6ec')
L2_SHINE = hexc('ffffff')
L2_MOUTH = hexc('6b2330')
L2_TONGUE = hexc('f28f9b')


def almond(c, cx, cy, rx, ry, tilt=0.12):
    # two arcs: flatter bottom, rounder top, tilted up at the outer corner
    top = c.ellipse(cx, cy + ry * 0.25, rx, ry * 1.2, rot=-tilt)
    bottom = c.ellipse(cx, cy - ry * 0.35, rx * 1.05, ry * 1.1, rot=-tilt)
    return np.maximum(top, bottom)


def l2_iris(c, shape, cx, cy, r, pupil_w, sparkle=False):
    m = c.cov(shape)
    g = np.clip((c.Y - (cy - r)) / (2 * r), 0, 1)[..., None]
    iris = c.ellipse(cx, cy, r, r)
    col = np.array(L2_IRIS_B[:3]) * (1 - g) + np.array(L2_IRIS_A[:3]) * g
    a = c.cov(iris) * m
    dst = c.img
    da = dst[..., 3]
    out = a + da * (1 - a)
    for k in range(3):
        dst[..., k] = np.where(out > 1e-6, (col[..., k] * a + dst[..., k] * da * (1 - a)) / np.maximum(out, 1e-6), dst[..., k])
    dst[..., 3] = out
    c.paint(np.abs(iris) - STROKE * 0.25, L2_LINE, mask=m)
    c.paint(c.ellipse(cx, cy, pupil_w, r * 0.8), L2_PUPIL, mask=m)
    if sparkle:
        c.paint(c.star(cx - r * 0.35, cy - r * 0.35, r * 0.55), L2_SHINE, mask=m)
        c.paint(c.star(cx + r * 0.4, cy + r * 0.35, r * 0.3), L2_SHINE, mask=m)
    else:
        c.paint(c.ellipse(cx - r * 0.38, cy - r * 0.38, r * 0.22, r * 0.26), L2_SHINE, mask=m)
        c.paint(c.ellipse(cx + r * 0.3, cy + r * 0.42, r * 0.09, r * 0.09), L2_SHINE, mask=m)


def l2_lid_line(c, cx, cy, rx, ry, tilt=0.12):
    pts = arc(cx, cy + ry * 0.25, rx, ry * 1.2, PI * 1.03, PI * 1.97)
    c.paint(c.taper_line(pts, STROKE * 1.2, STROKE * 1.6), L2_LINE)
    # wing at the outer corner
    c.paint(c.taper_line([(cx + rx * 0.9, cy - ry * 0.25), (cx + rx * 1.28, cy - ry * 0.8)], STROKE * 1.2, STROKE * 0.6), L2_LINE)


def l2_eye_cell(i):
    c = Canvas(CELL, CELL)
    cx, cy, rx, ry = 0.5, 0.52, 0.33, 0.25
    if i in (0, 1, 2, 3):
        if i == 3:
            shape = c.ellipse(cx, cy, rx * 0.95, ry * 1.35)
        else:
            shape = almond(c, cx, cy, rx, ry)
        if i == 1:  # half-lidded: cut the top
            shape = np.maximum(shape, (cy - 0.03) - c.Y)
        c.paint(shape, L2_WHITE)
        r = {0: 0.2, 1: 0.2, 2: 0.24, 3: 0.15}[i]
        pw = {0: 0.045, 1: 0.04, 2: 0.15, 3: 0.025}[i]
        l2_iris(c, shape, cx + 0.01, cy + 0.01, r, pw, sparkle=(i == 2))
        c.paint(np.abs(shape) - STROKE / 2, L2_LINE)
        if i == 1:
            c.paint(c.taper_line([(cx - rx * 1.0, cy - 0.03), (cx + rx * 1.0, cy - 0.03)], STROKE * 1.3, STROKE * 1.3), L2_LINE)
        elif i == 3:
            c.paint(c.taper_line(arc(cx, cy, rx * 0.95, ry * 1.35, PI * 1.1, PI * 1.9), STROKE * 1.2, STROKE * 1.5), L2_LINE)
        else:
            l2_lid_line(c, cx, cy, rx, ry)
    elif i == 4:    # asleep: drooping closed lids with lashes
        pts = arc(cx, cy - 0.06, rx * 0.95, 0.11, PI * 0.05, PI * 0.95)
        c.paint(c.taper_line(pts, STROKE * 1.2, STROKE * 1.5), L2_LINE)
        for t in (0.25, 0.5, 0.75):
            x = cx + rx * 0.95 * math.cos(PI * (1 - t))
            y = cy - 0.06 + 0.11 * math.sin(PI * (1 - t))
            c.paint(c.taper_line([(x, y), (x + (x - cx) * 0.3, y + 0.1)], STROKE * 0.8, STROKE * 0.5), L2_LINE)
    elif i == 5:    # content: closed into a smiling line
        pts = arc(cx, cy + 0.09, rx * 0.95, 0.15, PI * 1.08, PI * 1.92)
        c.paint(c.taper_line(pts, STROKE * 1.2, STROKE * 1.6), L2_LINE)
    return c.img


def l2_mouth_cell(i):
    c = Canvas(CELL, CELL)
    cx, cy = 0.5, 0.45
    w = STROKE
    if i == 0:      # a bold 'w' under a short philtrum line
        c.paint(c.polyline(arc(cx - 0.13, cy, 0.13, 0.12, 0.15, PI - 0.05), w * 1.15), L2_LINE)
        c.paint(c.polyline(arc(cx + 0.13, cy, 0.13, 0.12, 0.05, PI - 0.15), w * 1.15), L2_LINE)
        c.paint(c.polyline([(cx, cy - 0.12), (cx, cy + 0.02)], w), L2_LINE)
    elif i in (1, 2, 3, 4):
        rx, ry = {1: (0.2, 0.19), 2: (0.15, 0.12), 3: (0.26, 0.24), 4: (0.13, 0.18)}[i]
        shape = c.ellipse(cx, cy + 0.05, rx, ry)
        if i in (1, 3):
            shape = np.maximum(shape, (cy + 0.01) - c.Y)
        c.paint(shape - STROKE * 0.6, L2_LINE)
        c.paint(shape, L2_MOUTH)
        if i != 4:
            c.paint(c.ellipse(cx, cy + 0.05 + ry * 0.7, rx * 0.6, ry * 0.45), L2_TONGUE, mask=c.cov(shape))
        c.paint(c.polyline([(cx, cy - 0.12), (cx, cy + 0.01)], w), L2_LINE)
        if i in (1, 3):  # fangs
            for s in (-1, 1):
                fx = cx + s * rx * 0.45
                tooth = np.maximum(np.abs(c.X - fx) - 0.04 * (1 - (c.Y - cy - 0.01) / 0.08), -(c.Y - cy - 0.012))
                c.paint(np.maximum(tooth, c.Y - cy - 0.09), hexc('ffffff'), mask=c.cov(shape))
    elif i == 5:    # content smile
        c.paint(c.polyline(arc(cx - 0.14, cy - 0.03, 0.14, 0.13, 0.05, PI - 0.2), w * 1.15), L2_LINE)
        c.paint(c.polyline(arc(cx + 0.14, cy - 0.03, 0.14, 0.13, 0.2, PI - 0.05), w * 1.15), L2_LINE)
        c.paint(c.polyline([(cx, cy - 0.13), (cx, cy - 0.02)], w), L2_LINE)
    return c.img


def atlas(cell_fn):
    out = np.zeros((2 * CELL, 3 * CELL, 4))
    for i in range(6):
        r, col = divmod(i, 3)
        out[r * CELL:(r + 1) * CELL, col * CELL:(col + 1) * CELL] = cell_fn(i)
    return out


def finish(img, edge_color):
    """Fully transparent pixels take the line colour, so filtering leaves no light fringe."""
    img = img.copy()
    clear = img[..., 3] <= 0.0
    img[clear, :3] = edge_color[:3]
    return img


# ---------------------------------------------------------------- lumo02 body
ORANGE = np.array(hexc('e8964a')[:3])
ORANGE_LIGHT = np.array(hexc('f4b26c')[:3])
STRIPE = np.array(hexc('a8521f')[:3])
CREAM = np.array(hexc('fbeedc')[:3])
PINK = np.array(hexc('f3a3ad')[:3])
WHITE = np.array(hexc('fdf8f0')[:3])


def smooth(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0, 1)
    return t * t * (3 - 2 * t)


# How lumo02's stage (its cool-tinted lights, exposure 1.05 and the neutral tone
# curve) turns a painted colour facing the camera into a screen colour:
# screen = tone(albedo * STAGE_LIGHT), per linear channel. STAGE_LIGHT is measured:
# the chest painted (248, 232, 216) showed on screen as (229, 245, 232).
STAGE_LIGHT = np.array([1.063, 1.443, 1.498])
EXPOSURE = 1.05


def to_linear(c):
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def to_srgb(c):
    c = np.clip(c, 0, 1)
    return np.where(c <= 0.0031308, c * 12.92, 1.055 * c ** (1 / 2.4) - 0.055)


def neutral_tone(c):
    """The stage's tone curve (Khronos PBR Neutral) on linear colours (..., 3)."""
    c = c * EXPOSURE
    x = c.min(-1, keepdims=True)
    c = c - np.where(x < 0.08, x - 6.25 * x * x, 0.04)
    peak = c.max(-1, keepdims=True)
    start = 0.76
    d = 1 - start
    new_peak = 1 - d * d / (peak + d - start)
    g = 1 - 1 / (0.15 * (peak - new_peak) + 1)
    squeezed = c * new_peak / np.maximum(peak, 1e-9) * (1 - g) + new_peak * g
    return np.where(peak < start, c, squeezed)


def for_stage(rgb, light=STAGE_LIGHT, steps=40):
    """Texture colours (sRGB, 0..1) that the stage shows as `rgb`: a damped per-channel
    Newton search on the render model. Where even a full red cannot keep up with the
    cool light (near-whites), the colour is aimed a little darker instead, so that it
    keeps its hue rather than turning mint."""
    want = to_linear(rgb)

    def solve(want):
        a = np.clip(want / light, 0, 1)
        for _ in range(steps):
            got = neutral_tone(a * light)
            slope = np.stack([(neutral_tone((a + e) * light) - got)[..., i] / 1e-3
                              for i, e in enumerate(np.eye(3) * 1e-3)], -1)
            a = np.clip(a - 0.5 * (got - want) / np.maximum(slope, 0.05), 0, 1)
        return a
    a = solve(want)
    short = neutral_tone(a * light)[..., :1] / np.maximum(want[..., :1], 1e-6)
    a = solve(want * np.minimum(1, short))
    return to_srgb(a)


def body_texture(size=1024):
    v = 1 - (np.arange(size) + 0.5) / size            # Blender v (up) of each row
    u = (np.arange(size) + 0.5) / size
    U, V = np.meshgrid(u, v)
    th = (U - 0.5) * 2 * PI                             # 0 at the face, +-pi at the back
    z = (V - surface.CYL_V0) / surface.CYL_VH * surface.CYL_ZMAX
    at = np.abs(th)
    # soft fur variation (periodic in u so the back seam stays invisible)
    n = 0.5 + 0.18 * np.sin(2 * PI * 9 * U + 5 * np.sin(2 * PI * 7 * V)) + 0.14 * np.sin(2 * PI * 23 * V + 3 * np.sin(2 * PI * 4 * U)) \
        + 0.08 * np.sin(2 * PI * 37 * U + 2 * PI * 29 * V)
    base = ORANGE[None, None] * (1 - 0.35 * smooth(0.3, 1.0, z)[..., None]) + ORANGE_LIGHT[None, None] * 0.35 * smooth(0.3, 1.0, z)[..., None]
    col = base * (0.94 + 0.1 * n[..., None])
    # body stripes: tapered bands across the back and flanks
    wob = 0.012 * np.sin(3 * th) + 0.006 * np.sin(7 * th + 1.0)
    band = np.sin(2 * PI * (z + wob) / 0.052)
    width = 0.35 + 0.45 * smooth(1.0, 2.6, at)
    body = (z > 0.06) & (z < 0.37)
    s_body = smooth(width - 0.05, width + 0.05, band) * smooth(0.9, 1.4, at) * body
    # head: stripes on the back of the head, an M on the forehead, cheek lines
    head = (z > 0.44) & (z < 0.70)
    band_h = np.sin(2 * PI * (z - 0.44) / 0.045)
    s_back = smooth(0.4, 0.55, band_h) * smooth(1.5, 2.0, at) * head
    m_lines = np.zeros_like(z)
    for c0, slope in ((0.0, 0.0), (0.2, 0.15), (-0.2, -0.15)):
        x = th - c0 - slope * (z - 0.6)
        m_lines = np.maximum(m_lines, smooth(0.045, 0.025, np.abs(x)) * smooth(0.545, 0.575, z) * smooth(0.655, 0.63, z))
    cheek = np.zeros_like(z)
    for zc in (0.47, 0.495):
        cheek = np.maximum(cheek, smooth(0.008, 0.004, np.abs(z - zc - 0.04 * (at - 0.9))) * smooth(0.75, 0.85, at) * smooth(1.25, 1.1, at))
    dark = np.clip(np.maximum.reduce([s_body, s_back, m_lines, cheek]), 0, 1)
    # dorsal line down the spine
    dark = np.maximum(dark, smooth(2.85, 3.0, at) * ((z > 0.08) & (z < 0.66)) * 0.8)
    col = col * (1 - dark[..., None]) + STRIPE[None, None] * dark[..., None]
    # cream chest, belly and muzzle
    # a rounded bib from the chin down over the belly, with a soft edge all round
    # (a straight cut in angle shows as hard vertical lines down the flanks)
    bib = np.sqrt((at / 0.8) ** 2 + (np.maximum(0, z - 0.27) / 0.12) ** 2 + (np.maximum(0, 0.1 - z) / 0.1) ** 2)
    chest = smooth(1.1, 0.75, bib)
    muzzle = smooth(0.62, 0.45, at) * smooth(0.418, 0.44, z) * smooth(0.51, 0.49, z)
    chin = smooth(0.5, 0.35, at) * smooth(0.37, 0.39, z) * smooth(0.47, 0.45, z)
    cream = np.clip(np.maximum.reduce([chest, muzzle, chin]), 0, 1)
    col = col * (1 - cream[..., None]) + CREAM[None, None] * cream[..., None]
    # tail strip: orange with dark rings and a dark tip
    tail_rows = np.abs(V - surface.TAIL_V) < 0.04
    t = (U - 0.02) / 0.96
    ring = smooth(0.3, 0.45, np.sin(2 * PI * t * 7.5 - 1.2)) * smooth(0.05, 0.15, t)
    tip = smooth(0.9, 0.95, t)
    tail = ORANGE[None, None] * (0.96 + 0.08 * n[..., None])
    tail = tail * (1 - np.maximum(ring, tip)[..., None]) + STRIPE[None, None] * np.maximum(ring, tip)[..., None]
    col = np.where(tail_rows[..., None], tail, col)
    # swatches
    for name, rgb in (('pink', PINK), ('white', WHITE), ('cream', CREAM)):
        su, sv = surface.SWATCH[name]
        box = (np.abs(U - su) < 0.06) & (np.abs(V - sv) < 0.035)
        col[box] = rgb
    img = np.ones((size, size, 4))
    # each distinct 8-bit colour once (the search is costly; the file is 8-bit anyway)
    q = np.round(np.clip(col, 0, 1) * 255).astype(np.int32).reshape(-1, 3)
    keys, inverse = np.unique(q[:, 0] * 65536 + q[:, 1] * 256 + q[:, 2], return_inverse=True)
    colours = np.stack([keys // 65536, keys // 256 % 256, keys % 256], -1) / 255
    img[..., :3] = for_stage(colours)[inverse.reshape(-1)].reshape(size, size, 3)
    return img


def main(assets):
    c1 = os.path.join(assets, 'characters', 'lumo01')
    c2 = os.path.join(assets, 'characters', 'lumo02')
    tex = os.path.join(c2, 'Textures', 'Lumo_GameRig')
    for d in (c1, c2, tex):
        os.makedirs(d, exist_ok=True)
    write_png(os.path.join(c1, 'Lumo_Eyes_Atlas_v1.png'), finish(atlas(l1_eye_cell), L1_LINE))
    write_png(os.path.join(c1, 'Lumo_Mouth_Atlas_v1.png'), finish(atlas(l1_mouth_cell), L1_LINE))
    # neutral images, drawn stretched the way the page samples them
    eye = Canvas(CELL, CELL, yscale=1.84)
    # the stretched image shows drawing heights 0.23 to 0.77 only: a slightly lower,
    # shorter eye keeps the whole upper lid inside it
    l1_eye_outline(eye, white=True, ry=0.215, cy=0.5)
    write_png(os.path.join(c1, 'Lumo_Eye.png'), finish(eye.img, L1_LINE))
    mouth = Canvas(CELL, CELL, yscale=2.02)
    l1_mouth(mouth, 0)
    write_png(os.path.join(c1, 'Lumo_Mouth.png'), finish(mouth.img, L1_LINE))
    write_png(os.path.join(c2, '表情图集-单眼-1.png'), finish(atlas(l2_eye_cell), L2_LINE))
    write_png(os.path.join(c2, '表情图集-嘴巴.png'), finish(atlas(l2_mouth_cell), L2_LINE))
    write_png(os.path.join(tex, 'Cat-Body_c9556037__slot00__BaseColor.png'), body_texture())


if __name__ == '__main__':
    main(sys.argv[1])
