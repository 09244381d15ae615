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


def lumo01_material_index(d, shape, verts, faces):
    """0 body, 1 purple accent, 2 purple tail."""
    centers, normals = face_data(verts, faces)
    labels = face_groups(shape, centers)
    idx = np.zeros(len(faces), int)
    idx[ear_inner(d, centers, normals, labels)] = 1
    (bx, bz), (rx, rz) = d['belly']
    belly = (labels == 'torso') & (centers[:, 1] < -0.02) & (
        ((centers[:, 0] - bx) / rx) ** 2 + ((centers[:, 2] - bz) / rz) ** 2 < 1.0)
    idx[belly] = 1
    t = cat.tail_param(d, centers)
    idx[(labels == 'tail') & (t > 0.62)] = 2
    return idx


def theta_of(p):
    return np.arctan2(p[:, 0], -p[:, 1])


def lumo02_uvs(d, shape, verts, faces):
    """Per-corner UVs (F, 4, 2) into the painted body texture."""
    centers, normals = face_data(verts, faces)
    labels = face_groups(shape, centers)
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
    tail = labels == 'tail'
    t = cat.tail_param(d, verts[faces[tail]].reshape(-1, 3)).reshape(-1, 4)
    uv[tail, :, 0] = 0.02 + 0.96 * t
    uv[tail, :, 1] = TAIL_V
    # solid swatches: pink inner ears, white mittens and socks
    uv[ear_inner(d, centers, normals, labels)] = SWATCH['pink']
    pc, pr, _ = d['paw']
    for side, s in cat.SIDES:
        sel = labels == 'arm.' + side
        paw = np.array(cat._m(s, pc))
        near = np.linalg.norm((centers - paw) / (np.array(pr) * 1.25), axis=1) < 1.0
        uv[sel & near] = SWATCH['white']
        fc, fr, _ = d['foot']
        sel = labels == 'leg.' + side
        uv[sel & (centers[:, 2] < fc[2] + fr[2] * 0.7)] = SWATCH['white']
    return uv
