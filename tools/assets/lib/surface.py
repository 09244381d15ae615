"""Per-face colour regions: materials for lumo01, texture coordinates for lumo02."""
import math

import numpy as np

import cat
from texlayout import CYL_V0, CYL_VH, CYL_ZMAX, SWATCH, TAIL_V


def face_data(verts, faces):
    P = verts[faces]                      # (F, 4, 3)
    centers = P.mean(axis=1)
    n = np.cross(P[:, 2] - P[:, 0], P[:, 3] - P[:, 1])
    n /= np.maximum(np.linalg.norm(n, axis=1, keepdims=True), 1e-12)
    return centers, n


def face_groups(shape, centers):
    names, W = cat.memberships(shape, centers)
    return np.array(names)[np.argmax(W, axis=1)]


def ear_inner(d, centers, normals, labels):
    a, b, ra, rb, flat, _ = d['ear']
    inner = np.zeros(len(centers), bool)
    for side, s in cat.SIDES:
        sel = labels == 'ear.' + side
        A, B = np.array(cat._m(s, a)), np.array(cat._m(s, b))
        ba = B - A
        ax = cat.ear_axis(s)
        q = centers - A
        t = (q @ ba) / (ba @ ba)
        lat = q - np.outer(t, ba)
        thick = lat @ ax
        side_dir = np.cross(ba / np.linalg.norm(ba), ax)
        w = lat @ side_dir
        r = ra + (rb - ra) * np.clip(t, 0, 1)
        front = (normals @ -ax) > 0.45
        inner |= sel & front & (thick < 0) & (np.abs(w) < 0.62 * r) & (t > 0.02) & (t < 0.82)
    return inner


def _ear_coords(d, p, s):
    a, b, ra, rb, flat, _ = d['ear']
    A, B = np.array(cat._m(s, a)), np.array(cat._m(s, b))
    ba = B - A
    ax = cat.ear_axis(s)
    q = p - A
    t = (q @ ba) / (ba @ ba)
    lat = q - np.outer(t, ba)
    w = lat @ np.cross(ba / np.linalg.norm(ba), ax)
    r = ra + (rb - ra) * np.clip(t, 0, 1)
    return t, w, r, np.linalg.norm(ba)


def ear_inner_fn(d):
    def g(p):
        out = np.empty(len(p))
        for side, s in cat.SIDES:
            sel = (p[:, 0] * s) > 0
            t, w, r, length = _ear_coords(d, p[sel], s)
            out[sel] = np.maximum.reduce([np.abs(w) - 0.62 * r, (t - 0.82) * length, (0.02 - t) * length])
        return out
    return g


def belly_fn(d):
    (bx, bz), (rx, rz) = d['belly']
    return lambda p: (np.sqrt(((p[:, 0] - bx) / rx) ** 2 + ((p[:, 2] - bz) / rz) ** 2) - 1) * min(rx, rz)


def tail_tip_fn(d, start):
    return lambda p: (start - cat.tail_param(d, p)) * 0.3


def paw_fn(d):
    pc, pr, _ = d['paw']

    def g(p):
        c = np.array(pc) * np.where(p[:, 0] >= 0, 1.0, -1.0)[:, None] * np.array([1, 0, 0]) + np.array([0, pc[1], pc[2]])
        return (np.linalg.norm((p - c) / (np.array(pr) * 1.25), axis=1) - 1) * 0.04
    return g


def foot_fn(d):
    fc, fr, _ = d['foot']
    return lambda p: p[:, 2] - (fc[2] + fr[2] * 0.7)


def regions(char_id, d, shape, verts, faces, labels=None):
    """Per-face region ids and the boundary function of each coloured region.

    lumo01: 0 body, 1 inner ear, 2 belly, 3 tail tip.
    lumo02: 0 body (cylindrical map), 1 tail strip, 2 inner ear, 3 paws, 4 feet.
    """
    centers, normals = face_data(verts, faces)
    if labels is None:
        labels = face_groups(shape, centers)
    rid = np.zeros(len(faces), int)
    inner = ear_inner(d, centers, normals, labels)
    if char_id == 'lumo01':
        rid[inner] = 1
        belly = (labels == 'torso') & (centers[:, 1] < -0.02) & (belly_fn(d)(centers) < 0)
        rid[belly] = 2
        rid[(labels == 'tail') & (cat.tail_param(d, centers) > 0.62)] = 3
        return rid, {1: ear_inner_fn(d), 2: belly_fn(d), 3: tail_tip_fn(d, 0.62)}
    rid[labels == 'tail'] = 1
    rid[inner] = 2
    for side, s in cat.SIDES:
        rid[(labels == 'arm.' + side) & (paw_fn(d)(centers) < 0)] = 3
        rid[(labels == 'leg.' + side) & (foot_fn(d)(centers) < 0)] = 4
    return rid, {2: ear_inner_fn(d), 3: paw_fn(d), 4: foot_fn(d)}


def snap_boundaries(verts, faces, rid, fns, shape, grid):
    """Moves vertices on region borders onto the exact border curve, so colour
    edges run smoothly instead of following the mesh's staircase."""
    nv = len(verts)
    vmin = np.full(nv, 1 << 30)
    vmax = np.full(nv, -1)
    corner_r = np.repeat(rid, faces.shape[1])
    np.minimum.at(vmin, faces.reshape(-1), corner_r)
    np.maximum.at(vmax, faces.reshape(-1), corner_r)
    verts = verts.copy()
    for r, g in fns.items():
        sel = np.nonzero((vmin != vmax) & (vmax == r))[0]
        if len(sel) == 0:
            continue
        p = verts[sel]
        for _ in range(6):
            val = g(p)
            grad = np.stack([(g(p + e) - g(p - e)) / 2e-4 for e in np.eye(3) * 1e-4], axis=1)
            step = (val / np.maximum((grad * grad).sum(1), 1e-12))[:, None] * grad
            n = np.linalg.norm(step, axis=1, keepdims=True)
            step *= np.minimum(1, 0.6 * grid / np.maximum(n, 1e-12))
            p = p - step
            for _ in range(2):
                f = shape(p)
                fg = np.stack([(shape(p + e) - shape(p - e)) / 2e-4 for e in np.eye(3) * 1e-4], axis=1)
                p = p - (f / np.maximum((fg * fg).sum(1), 1e-12))[:, None] * fg
        verts[sel] = p
    return verts


def lumo01_material_index(rid):
    """Material slots: 0 body, 1 purple accent (inner ears, belly), 2 purple tail."""
    return np.array([0, 1, 1, 2])[rid]


def theta_of(p):
    return np.arctan2(p[:, 0], -p[:, 1])


def lumo02_uvs(d, rid, verts, faces):
    """Per-corner UVs (F, 4, 2) into the painted body texture."""
    P = verts[faces].reshape(-1, 3)
    th = theta_of(P)
    u = 0.5 + th / (2 * math.pi)
    v = CYL_V0 + CYL_VH * np.clip(P[:, 2], 0, CYL_ZMAX) / CYL_ZMAX
    uv = np.stack([u, v], axis=1).reshape(len(faces), 4, 2)
    # faces straddling the seam at the back: unwrap past 1 (the sampler repeats)
    span = uv[:, :, 0].max(1) - uv[:, :, 0].min(1)
    seam = span > 0.5
    fix = uv[seam]
    fix[:, :, 0] = np.where(fix[:, :, 0] < 0.5, fix[:, :, 0] + 1.0, fix[:, :, 0])
    uv[seam] = fix
    # the tail gets its own strip, painted with rings along its length
    tail = rid == 1
    t = cat.tail_param(d, verts[faces[tail]].reshape(-1, 3)).reshape(-1, 4)
    uv[tail, :, 0] = 0.02 + 0.96 * t
    uv[tail, :, 1] = TAIL_V
    # solid swatches: pink inner ears, white mittens and socks
    uv[rid == 2] = SWATCH['pink']
    uv[(rid == 3) | (rid == 4)] = SWATCH['white']
    return uv
