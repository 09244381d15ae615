"""Anti-aliased 2D drawing on numpy RGBA canvases, and a deterministic PNG writer."""
import struct
import zlib

import numpy as np


def write_png(path, rgba):
    """rgba: float array (H, W, 4) in 0..1 (sRGB-encoded colour, straight alpha)."""
    img = np.clip(np.round(rgba * 255), 0, 255).astype(np.uint8)
    h, w, _ = img.shape
    raw = b''.join(b'\0' + img[y].tobytes() for y in range(h))

    def chunk(kind, data):
        c = struct.pack('>I', len(data)) + kind + data
        return c + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def hexc(s, a=1.0):
    s = s.lstrip('#')
    return tuple(int(s[i:i + 2], 16) / 255 for i in (0, 2, 4)) + (a,)


class Canvas:
    """Draws in normalised coordinates (x right, y down, 0..1 across the canvas).

    yscale lets a canvas be drawn in another space: a pixel at image y maps to
    drawing y = (y - 0.5) / yscale + 0.5 (used for the stretched neutral images).
    """

    def __init__(self, w, h, yscale=1.0, background=(0, 0, 0, 0)):
        self.w, self.h = w, h
        ys = (np.arange(h) + 0.5) / h
        xs = (np.arange(w) + 0.5) / w
        self.X, self.Y = np.meshgrid(xs, (ys - 0.5) / yscale + 0.5)
        self.px = max(1.0 / w, 1.0 / (h * yscale))
        self.img = np.zeros((h, w, 4))
        self.img[:] = background

    def cov(self, d, soft=1.0):
        return np.clip(0.5 - d / (self.px * soft), 0, 1)

    def paint(self, d, color, soft=1.0, mask=None):
        a = self.cov(d, soft) * color[3]
        if mask is not None:
            a = a * mask
        self.over(a, color)

    def over(self, a, color):
        dst = self.img
        da = dst[..., 3]
        out_a = a + da * (1 - a)
        for i in range(3):
            num = color[i] * a + dst[..., i] * da * (1 - a)
            dst[..., i] = np.where(out_a > 1e-6, num / np.maximum(out_a, 1e-6), color[i])
        dst[..., 3] = out_a

    # --- signed distances in drawing space
    def ellipse(self, cx, cy, rx, ry, rot=0.0):
        x, y = self.X - cx, self.Y - cy
        if rot:
            c, s = np.cos(rot), np.sin(rot)
            x, y = c * x + s * y, -s * x + c * y
        k0 = np.sqrt((x / rx) ** 2 + (y / ry) ** 2)
        k1 = np.sqrt((x / rx ** 2) ** 2 + (y / ry ** 2) ** 2)
        return k0 * (k0 - 1) / np.maximum(k1, 1e-9)

    def segment(self, ax, ay, bx, by):
        px, py = self.X - ax, self.Y - ay
        dx, dy = bx - ax, by - ay
        t = np.clip((px * dx + py * dy) / (dx * dx + dy * dy + 1e-12), 0, 1)
        return np.hypot(px - t * dx, py - t * dy)

    def polyline(self, pts, width):
        d = np.full(self.X.shape, np.inf)
        for (ax, ay), (bx, by) in zip(pts[:-1], pts[1:]):
            d = np.minimum(d, self.segment(ax, ay, bx, by))
        return d - width / 2

    def taper_line(self, pts, w0, w1):
        """Stroke whose width runs from w0 to w1 along the polyline."""
        d = np.full(self.X.shape, np.inf)
        n = len(pts) - 1
        for i, ((ax, ay), (bx, by)) in enumerate(zip(pts[:-1], pts[1:])):
            px, py = self.X - ax, self.Y - ay
            dx, dy = bx - ax, by - ay
            t = np.clip((px * dx + py * dy) / (dx * dx + dy * dy + 1e-12), 0, 1)
            w = w0 + (w1 - w0) * (i + t) / n
            d = np.minimum(d, np.hypot(px - t * dx, py - t * dy) - w / 2)
        return d

    def star(self, cx, cy, r, thin=0.18):
        a = self.ellipse(cx, cy, r, r * thin)
        b = self.ellipse(cx, cy, r * thin, r)
        return np.minimum(a, b)

    def heart(self, cx, cy, size):
        # two lobes and a point
        x = np.abs(self.X - cx) / size
        y = (self.Y - cy) / size
        lobe = np.hypot(x - 0.42, y + 0.18) - 0.45
        point = np.maximum(-y - 0.2, (x * 0.9 + y * 0.55) - 0.47)
        return np.minimum(lobe, point) * size


def arc(cx, cy, rx, ry, a0, a1, n=40):
    """Points of an elliptic arc (angles in radians, y down)."""
    t = np.linspace(a0, a1, n)
    return list(zip(cx + rx * np.cos(t), cy + ry * np.sin(t)))
