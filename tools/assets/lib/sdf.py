"""Signed-distance modelling and surface-nets meshing (numpy only).

Shapes are functions p -> distance for p of shape (N, 3); negative inside.
The mesher samples a shape on a regular grid, places one vertex per cell the
surface crosses, joins the cells around every crossed grid edge into a quad and
finally projects the vertices onto the exact iso-surface. The result is a clean,
watertight, quad-dominant mesh suited to smooth shading and skinning.
"""
import numpy as np


# ---------------------------------------------------------------- primitives

def ellipsoid(center, radii):
    c = np.asarray(center, float)
    r = np.asarray(radii, float)

    def f(p):
        q = p - c
        k0 = np.linalg.norm(q / r, axis=1)
        k1 = np.linalg.norm(q / (r * r), axis=1)
        return k0 * (k0 - 1.0) / np.maximum(k1, 1e-9)
    return f


def round_cone(a, b, ra, rb, squash=None):
    """Capsule with linearly varying radius from a (ra) to b (rb).

    squash: optional (axis, factor) flattening the cone across a unit axis,
    used for ears and flat paws.
    """
    a = np.asarray(a, float)
    b = np.asarray(b, float)
    ba = b - a
    l2 = float(ba @ ba)
    axis = None if squash is None else np.asarray(squash[0], float) / np.linalg.norm(squash[0])
    fac = 1.0 if squash is None else float(squash[1])

    def f(p):
        q = p - a
        if axis is not None:
            # stretch the thin direction so the cone becomes flat along it
            along = q @ axis
            q = q + np.outer(along * (1.0 / fac - 1.0), axis)
        t = np.clip((q @ ba) / l2, 0.0, 1.0)
        closest = np.outer(t, ba)
        d = np.linalg.norm(q - closest, axis=1)
        r = ra + (rb - ra) * t
        return (d - r) * (fac if axis is not None else 1.0)
    return f


def tube(points, radii):
    """Union of round cones along a polyline (tails)."""
    segs = [round_cone(points[i], points[i + 1], radii[i], radii[i + 1]) for i in range(len(points) - 1)]

    def f(p):
        d = segs[0](p)
        for s in segs[1:]:
            d = np.minimum(d, s(p))
        return d
    return f


def smin(a, b, k):
    if k <= 0:
        return np.minimum(a, b)
    h = np.clip(0.5 + 0.5 * (b - a) / k, 0.0, 1.0)
    return b * (1 - h) + a * h - k * h * (1 - h)


def smax(a, b, k):
    return -smin(-a, -b, k)


class Model:
    """Named parts combined with smooth unions (and optional carves)."""

    def __init__(self):
        self.parts = []   # (name, group, fn, k)
        self.carves = []  # (fn, k)

    def add(self, name, group, fn, k=0.0):
        self.parts.append((name, group, fn, k))

    def carve(self, fn, k=0.0):
        self.carves.append((fn, k))

    def __call__(self, p):
        d = None
        for _, _, fn, k in self.parts:
            v = fn(p)
            d = v if d is None else smin(d, v, k)
        for fn, k in self.carves:
            d = smax(d, -fn(p), k)
        return d

    def group_distances(self, p):
        groups = {}
        for _, g, fn, _ in self.parts:
            v = fn(p)
            groups[g] = v if g not in groups else np.minimum(groups[g], v)
        return groups


# ---------------------------------------------------------------- meshing

def _gradient(fn, p, eps=1e-4):
    g = np.empty_like(p)
    for i in range(3):
        o = np.zeros(3)
        o[i] = eps
        g[:, i] = (fn(p + o) - fn(p - o)) / (2 * eps)
    return g


def surface_nets(fn, lo, hi, h, project_steps=3):
    lo = np.asarray(lo, float)
    n = np.ceil((np.asarray(hi, float) - lo) / h).astype(int) + 1
    xs = [lo[i] + h * np.arange(n[i]) for i in range(3)]
    X, Y, Z = np.meshgrid(*xs, indexing='ij')
    pts = np.stack([X.ravel(), Y.ravel(), Z.ravel()], axis=1)
    F = fn(pts).reshape(n)
    F[F == 0] = 1e-9
    inside = F < 0
    nc = n - 1
    cell_sum = np.zeros((nc[0] * nc[1] * nc[2], 3))
    cell_cnt = np.zeros(nc[0] * nc[1] * nc[2])

    def cid(i, j, k):
        return (i * nc[1] + j) * nc[2] + k

    quads = []
    normals = []
    for axis in range(3):
        sl0 = [slice(None)] * 3
        sl1 = [slice(None)] * 3
        sl0[axis] = slice(0, -1)
        sl1[axis] = slice(1, None)
        f0 = F[tuple(sl0)]
        f1 = F[tuple(sl1)]
        mask = inside[tuple(sl0)] != inside[tuple(sl1)]
        idx = np.nonzero(mask)
        t = f0[idx] / (f0[idx] - f1[idx])
        pos = np.stack([xs[0][idx[0]], xs[1][idx[1]], xs[2][idx[2]]], axis=1)
        pos[:, axis] += t * h
        u, v = [a for a in range(3) if a != axis]
        ring = [(-1, -1), (0, -1), (0, 0), (-1, 0)]
        ids = []
        valid_all = np.ones(len(t), bool)
        for du, dv in ring:
            c = [idx[0].copy(), idx[1].copy(), idx[2].copy()]
            c[u] = c[u] + du
            c[v] = c[v] + dv
            ok = (c[u] >= 0) & (c[u] < nc[u]) & (c[v] >= 0) & (c[v] < nc[v]) & (c[axis] < nc[axis])
            cc = cid(*[np.where(ok, ci, 0) for ci in c])
            np.add.at(cell_sum, cc[ok], pos[ok])
            np.add.at(cell_cnt, cc[ok], 1)
            valid_all &= ok
            ids.append(cc)
        q = np.stack(ids, axis=1)[valid_all]
        outward = np.where(inside[tuple(sl0)][idx][valid_all], 1.0, -1.0)
        nrm = np.zeros((len(q), 3))
        nrm[:, axis] = outward
        quads.append(q)
        normals.append(nrm)
    quads = np.concatenate(quads)
    want = np.concatenate(normals)
    used = np.nonzero(cell_cnt > 0)[0]
    remap = -np.ones(len(cell_cnt), int)
    remap[used] = np.arange(len(used))
    verts = cell_sum[used] / cell_cnt[used][:, None]
    faces = remap[quads]
    for _ in range(project_steps):
        d = fn(verts)
        g = _gradient(fn, verts)
        gg = np.maximum((g * g).sum(1), 1e-12)
        step = (d / gg)[:, None] * g
        # keep projection local so thin features do not collapse
        step = np.clip(step, -h, h)
        verts = verts - step
    # orient quads so their normal follows the crossed edge direction
    a, b, c, d4 = (verts[faces[:, i]] for i in range(4))
    nq = np.cross(c - a, d4 - b)
    flip = (nq * want).sum(1) < 0
    faces[flip] = faces[flip][:, ::-1]
    return verts, faces


def relax(verts, faces, fn, iterations=2, amount=0.5):
    """Laplacian relaxation followed by re-projection onto the surface."""
    nv = len(verts)
    edges = np.concatenate([faces[:, [0, 1]], faces[:, [1, 2]], faces[:, [2, 3]], faces[:, [3, 0]]])
    for _ in range(iterations):
        acc = np.zeros_like(verts)
        cnt = np.zeros(nv)
        np.add.at(acc, edges[:, 0], verts[edges[:, 1]])
        np.add.at(acc, edges[:, 1], verts[edges[:, 0]])
        np.add.at(cnt, edges[:, 0], 1)
        np.add.at(cnt, edges[:, 1], 1)
        avg = acc / np.maximum(cnt, 1)[:, None]
        verts = verts + amount * (avg - verts)
        for _ in range(2):
            d = fn(verts)
            g = _gradient(fn, verts)
            gg = np.maximum((g * g).sum(1), 1e-12)
            verts = verts - (d / gg)[:, None] * g
    return verts
