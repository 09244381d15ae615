"""Builds a rigged, skinned cat character in the current Blender scene."""
import math

import bpy
import numpy as np
from mathutils import Matrix, Vector
from mathutils.bvhtree import BVHTree

import sdf

GROUP_BONES = {
    'torso': ['DEF-spine', 'DEF-spine.001', 'DEF-spine.002'],
    'head': ['DEF-head'],
    'ear.L': ['DEF-ear.L'], 'ear.R': ['DEF-ear.R'],
    'arm.L': ['DEF-upper_arm.L', 'DEF-forearm.L', 'DEF-hand.L'],
    'arm.R': ['DEF-upper_arm.R', 'DEF-forearm.R', 'DEF-hand.R'],
    'leg.L': ['DEF-thigh.L', 'DEF-shin.L', 'DEF-foot.L'],
    'leg.R': ['DEF-thigh.R', 'DEF-shin.R', 'DEF-foot.R'],
    'tail': ['DEF-tail.01', 'DEF-tail.02', 'DEF-tail.03', 'DEF-tail.04', 'DEF-tail.05'],
}
SIDES = (('L', 1.0), ('R', -1.0))


def _v(p):
    return np.asarray(p, float)


def _m(s, p):
    return (p[0] * s, p[1], p[2])


def ear_axis(s):
    a = np.array([0.3 * s, 1.0, 0.12])
    return a / np.linalg.norm(a)


def build_shape(d, arms=True):
    """The cat as one signed-distance model; arms=False leaves the arms out (they are
    meshed on their own, see arm_shape)."""
    m = sdf.Model()
    m.add('hips', 'torso', sdf.ellipsoid(*d['hips']))
    c, r, k = d['chest']
    m.add('chest', 'torso', sdf.ellipsoid(c, r), k)
    c, r, k = d['head']
    m.add('head', 'head', sdf.ellipsoid(c, r), k)
    for side, s in SIDES:
        c, r, k = d['cheek']
        m.add('cheek.' + side, 'head', sdf.ellipsoid(_m(s, c), r), k)
        c, r, k = d['muzzle']
        m.add('muzzle.' + side, 'head', sdf.ellipsoid(_m(s, c), r), k)
    c, r, k = d['chin']
    m.add('chin', 'head', sdf.ellipsoid(c, r), k)
    for side, s in SIDES:
        a, b, ra, rb, flat, k = d['ear']
        m.add('ear.' + side, 'ear.' + side,
              sdf.round_cone(_m(s, a), _m(s, b), ra, rb, squash=(ear_axis(s), flat)), k)
        if arms:
            add_arm(m, d, side, s)
        a, b, ra, rb, k = d['leg']
        m.add('leg.' + side, 'leg.' + side, sdf.round_cone(_m(s, a), _m(s, b), ra, rb), k)
        c, r, k = d['foot']
        m.add('foot.' + side, 'leg.' + side, sdf.ellipsoid(_m(s, c), r), k)
    pts, radii, k = d['tail']
    m.add('tail', 'tail', sdf.tube(pts, radii), k)
    return m


def add_arm(m, d, side, s):
    a, b, ra, rb, k = d['arm']
    m.add('arm.' + side, 'arm.' + side, sdf.round_cone(_m(s, a), _m(s, b), ra, rb), k)
    c, r, k = d['paw']
    m.add('paw.' + side, 'arm.' + side, sdf.ellipsoid(_m(s, c), r), k)


def arm_shape(d, side):
    """One arm on its own: a round-ended tube from the shoulder joint (so the shoulder
    end stays a ball turning in place) to the wrist, and the paw."""
    m = sdf.Model()
    add_arm(m, d, side, dict(SIDES)[side])
    return m


def arm_bounds(d, side, margin=0.03):
    s = dict(SIDES)[side]
    a, b, ra, rb, _ = d['arm']
    pc, pr, _ = d['paw']
    pts = np.array([_m(s, a), _m(s, b), _m(s, pc)])
    r = max(ra, rb, max(pr)) + margin
    return tuple(pts.min(0) - r), tuple(pts.max(0) + r)


def union(*shapes):
    """Hard union of separately meshed parts (for projecting points onto whichever is nearest)."""
    return lambda p: np.minimum.reduce([f(p) for f in shapes])


def cat_mesh(d):
    """Body and two separate arms as one vertex/face set.

    Returns verts, faces, the per-face group label, the list of
    (shape, vertex slice) parts for skinning, and the hard union of the parts.
    """
    body = build_shape(d, arms=False)
    parts = [(body, None) + mesh_from_shape(d, body)]
    for side, _ in SIDES:
        arm = arm_shape(d, side)
        lo, hi = arm_bounds(d, side)
        v, f = sdf.surface_nets(arm, lo, hi, d['grid'] * 0.75)
        v = sdf.relax(v, f, arm, iterations=2, amount=0.5)
        parts.append((arm, 'arm.' + side, v, f))
    verts, faces, labels, skin = [], [], [], []
    base = 0
    for shape, label, v, f in parts:
        verts.append(v)
        faces.append(f + base)
        if label is None:
            names, W = memberships(shape, v[f].mean(axis=1))
            labels.append(np.array(names)[np.argmax(W, axis=1)])
        else:
            labels.append(np.full(len(f), label))
        skin.append((shape, slice(base, base + len(v))))
        base += len(v)
    verts = np.concatenate(verts)
    return verts, np.concatenate(faces), np.concatenate(labels), skin, union(*[p[0] for p in parts])


def outline_shell(d, parts, thickness, coarse=1.6):
    """An inflated copy of every part with its faces turned inside out: drawn with
    back faces culled, only the rim beyond the silhouette shows, as a dark outline
    that keeps the cat readable on light, dark and busy desktops. Meshed coarser
    than the body (the rim is thin, its detail is never seen).

    Returns verts, faces and the (shape, vertex slice) parts for skinning."""
    verts, faces, skin = [], [], []
    base = 0
    for shape, _ in parts:
        grown = lambda p, f=shape: f(p) - thickness
        lo, hi = np.array(d['bounds'][0]) - 2 * thickness, np.array(d['bounds'][1]) + 2 * thickness
        v, f = sdf.surface_nets(grown, lo, hi, d['grid'] * coarse)
        v = sdf.relax(v, f, grown, iterations=1, amount=0.5)
        verts.append(v)
        faces.append(f[:, ::-1] + base)
        skin.append((shape, slice(base, base + len(v))))
        base += len(v)
    return np.concatenate(verts), np.concatenate(faces), skin


# ------------------------------------------------------------------ skeleton

def bone_layout(d):
    """name -> (head, tail, parent) in Blender space."""
    hc, hr, _ = d['head']
    neck_z = hc[2] - hr[2] * 0.95
    hips_z = d['hips'][0][2]
    chest_z = d['chest'][0][2]
    b = {
        'root': ((0, 0, 0), (0, 0, 0.07), None),
        'DEF-spine': ((0, 0.01, hips_z - 0.03), (0, 0.005, chest_z - 0.03), 'root'),
        'DEF-spine.001': ((0, 0.005, chest_z - 0.03), (0, 0.0, chest_z + 0.05), 'DEF-spine'),
        'DEF-spine.002': ((0, 0.0, chest_z + 0.05), (0, 0.0, neck_z), 'DEF-spine.001'),
        'DEF-head': ((0, 0.0, neck_z), (0, 0.0, hc[2] + hr[2]), 'DEF-spine.002'),
    }
    for side, s in SIDES:
        a, e, *_ = d['ear']
        b['DEF-ear.' + side] = (_m(s, a), _m(s, e), 'DEF-head')
        a, e, *_ = d['arm']
        mid = tuple((_v(a) + _v(e)) / 2)
        pc, pr, _ = d['paw']
        b['DEF-upper_arm.' + side] = (_m(s, a), _m(s, mid), 'DEF-spine.002')
        b['DEF-forearm.' + side] = (_m(s, mid), _m(s, e), 'DEF-upper_arm.' + side)
        b['DEF-hand.' + side] = (_m(s, e), _m(s, (pc[0], pc[1] - 0.01, pc[2] - pr[2])), 'DEF-forearm.' + side)
        a, e, *_ = d['leg']
        mid = tuple((_v(a) + _v(e)) / 2)
        fc, fr, _ = d['foot']
        b['DEF-thigh.' + side] = (_m(s, a), _m(s, mid), 'DEF-spine')
        b['DEF-shin.' + side] = (_m(s, mid), _m(s, e), 'DEF-thigh.' + side)
        b['DEF-foot.' + side] = (_m(s, e), _m(s, (fc[0], fc[1] - fr[1], fc[2])), 'DEF-shin.' + side)
    pts = tail_points(d, 6)
    parent = 'DEF-spine'
    for i in range(5):
        name = 'DEF-tail.%02d' % (i + 1)
        b[name] = (tuple(pts[i]), tuple(pts[i + 1]), parent)
        parent = name
    return b


def tail_points(d, count):
    pts = np.array(d['tail'][0], float)
    seg = np.linalg.norm(np.diff(pts, axis=0), axis=1)
    acc = np.concatenate([[0], np.cumsum(seg)])
    out = []
    for t in np.linspace(0, acc[-1], count):
        i = min(np.searchsorted(acc, t, side='right') - 1, len(seg) - 1)
        f = (t - acc[i]) / seg[i]
        out.append(pts[i] * (1 - f) + pts[i + 1] * f)
    return np.array(out)


def tail_param(d, p):
    """Normalised arc-length position along the tail of the nearest point."""
    pts = np.array(d['tail'][0], float)
    seg = np.linalg.norm(np.diff(pts, axis=0), axis=1)
    acc = np.concatenate([[0], np.cumsum(seg)])
    best = np.full(len(p), np.inf)
    param = np.zeros(len(p))
    for i in range(len(seg)):
        a, ba = pts[i], pts[i + 1] - pts[i]
        t = np.clip(((p - a) @ ba) / (ba @ ba), 0, 1)
        dist = np.linalg.norm(p - a - np.outer(t, ba), axis=1)
        upd = dist < best
        best[upd] = dist[upd]
        param[upd] = (acc[i] + t[upd] * seg[i]) / acc[-1]
    return param


def build_armature(d, name='Armature'):
    arm = bpy.data.armatures.new(name)
    obj = bpy.data.objects.new(name, arm)
    bpy.context.scene.collection.objects.link(obj)
    bpy.context.view_layer.objects.active = obj
    obj.select_set(True)
    bpy.ops.object.mode_set(mode='EDIT')
    layout = bone_layout(d)
    for bname, (h, t, parent) in layout.items():
        eb = arm.edit_bones.new(bname)
        eb.head = Vector(h)
        eb.tail = Vector(t)
        eb.roll = 0.0
        eb.use_deform = bname != 'root'
    for bname, (h, t, parent) in layout.items():
        if parent:
            eb = arm.edit_bones[bname]
            eb.parent = arm.edit_bones[parent]
            eb.use_connect = False
    bpy.ops.object.mode_set(mode='OBJECT')
    for pb in obj.pose.bones:
        pb.rotation_mode = 'QUATERNION'
    return obj, layout


# ------------------------------------------------------------------ mesh

def mesh_from_shape(d, shape):
    lo, hi = d['bounds']
    verts, quads = sdf.surface_nets(shape, lo, hi, d['grid'])
    verts = sdf.relax(verts, quads, shape, iterations=2, amount=0.5)
    return verts, quads


def memberships(shape, p, tau=0.011):
    gd = shape.group_distances(p)
    names = list(gd.keys())
    D = np.stack([gd[n] for n in names], axis=1)
    D = D - D.min(axis=1, keepdims=True)
    W = np.exp(-D / tau)
    W[W < 0.02] = 0
    W /= W.sum(axis=1, keepdims=True)
    return names, W


def _segment_dist(p, a, b):
    a = _v(a)
    ba = _v(b) - a
    t = np.clip(((p - a) @ ba) / (ba @ ba), 0, 1)
    return np.linalg.norm(p - a - np.outer(t, ba), axis=1)


def skin_parts(parts, layout, p, max_influences):
    """Weights of separately meshed parts: each part only gets its own groups' bones,
    so an arm moves free of the torso and the torso never follows an arm."""
    out = None
    for shape, sl in parts:
        bones, w, _, _ = skin_weights(shape, layout, p[sl], max_influences)
        if out is None:
            out = np.zeros((len(p), len(bones)))
        out[sl] = w
    return bones, out


def skin_weights(shape, layout, p, max_influences):
    names, W = memberships(shape, p)
    bones = [b for b in layout if b != 'root']
    out = np.zeros((len(p), len(bones)))
    for gi, g in enumerate(names):
        gb = GROUP_BONES[g]
        dist = np.stack([_segment_dist(p, layout[b][0], layout[b][1]) for b in gb], axis=1)
        inv = 1.0 / (dist + 0.012) ** 4
        if len(gb) > 3:
            # only the three nearest bones of a long chain
            cut = np.sort(inv, axis=1)[:, -3][:, None]
            inv[inv < cut] = 0
        inv /= inv.sum(axis=1, keepdims=True)
        for bi, b in enumerate(gb):
            out[:, bones.index(b)] += W[:, gi] * inv[:, bi]
    out[out < 0.01] = 0
    if max_influences:
        order = np.argsort(-out, axis=1)
        keep = np.zeros_like(out, bool)
        np.put_along_axis(keep, order[:, :max_influences], True, axis=1)
        out[~keep] = 0
    out /= out.sum(axis=1, keepdims=True)
    return bones, out, names, W


def make_mesh_object(name, verts, faces):
    me = bpy.data.meshes.new(name)
    me.from_pydata([tuple(v) for v in verts], [], [tuple(int(i) for i in f) for f in faces])
    me.update()
    for poly in me.polygons:
        poly.use_smooth = True
    obj = bpy.data.objects.new(name, me)
    bpy.context.scene.collection.objects.link(obj)
    return obj


def bind(obj, arm_obj, bones, weights):
    for bi, b in enumerate(bones):
        col = weights[:, bi]
        idx = np.nonzero(col > 0)[0]
        if len(idx) == 0:
            continue
        vg = obj.vertex_groups.new(name=b)
        for i in idx:
            vg.add([int(i)], float(col[i]), 'REPLACE')
    obj.parent = arm_obj
    mod = obj.modifiers.new('Armature', 'ARMATURE')
    mod.object = arm_obj


def decimate(obj, keep, fixed=()):
    """Collapses edges until `keep` of the mesh's triangles are left, ahead of its
    armature modifier, so UVs, material slots and skin weights go through the
    collapse with the mesh. The mesher is fine everywhere because the ear tips need
    it; most of the body is gently curved and covers a few screen pixels, so the
    collapse takes its triangles from there. Vertices listed in `fixed` (the colour
    borders, already snapped onto their exact curves) are held in place."""
    if len(fixed):
        vg = obj.vertex_groups.new(name='_fixed')
        vg.add([int(i) for i in fixed], 1.0, 'REPLACE')
    mod = obj.modifiers.new('Decimate', 'DECIMATE')
    mod.decimate_type = 'COLLAPSE'
    mod.ratio = keep
    mod.use_collapse_triangulate = True
    mod.use_symmetry = True     # the cats are mirror images left to right; keep them so
    mod.symmetry_axis = 'X'
    if len(fixed):
        # Blender treats weight 0 as "do not collapse"; the inverted group gives the
        # border vertices weight 0 and everything else 1.
        mod.vertex_group = '_fixed'
        mod.invert_vertex_group = True
        mod.vertex_group_factor = 1000.0
    bpy.context.view_layer.objects.active = obj
    with bpy.context.temp_override(object=obj, active_object=obj):
        bpy.ops.object.modifier_move_to_index(modifier='Decimate', index=0)
        bpy.ops.object.modifier_apply(modifier='Decimate')
    if len(fixed):
        obj.vertex_groups.remove(obj.vertex_groups['_fixed'])
    return len(obj.data.polygons)


def border_vertices(faces, region, rings=1):
    """Vertices shared by faces of different regions, and those within `rings` faces
    of them (so the triangles either side of a border keep their shape too)."""
    faces = np.asarray(faces)
    n = int(faces.max()) + 1
    lo = np.full(n, np.iinfo(np.int64).max)
    hi = np.full(n, np.iinfo(np.int64).min)
    r = np.repeat(np.asarray(region, np.int64), faces.shape[1])
    np.minimum.at(lo, faces.reshape(-1), r)
    np.maximum.at(hi, faces.reshape(-1), r)
    on = (lo != hi) & (hi >= lo)
    for _ in range(rings):
        touched = on[faces].any(axis=1)
        on[faces[touched].reshape(-1)] = True
    return np.nonzero(on)[0]


def principled(name, color, roughness=0.7, image=None, alpha=None):
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    bsdf = mat.node_tree.nodes['Principled BSDF']
    bsdf.inputs['Base Color'].default_value = color
    bsdf.inputs['Roughness'].default_value = roughness
    bsdf.inputs['Metallic'].default_value = 0.0
    bsdf.inputs['Specular'].default_value = 0.35
    if image is not None:
        tex = mat.node_tree.nodes.new('ShaderNodeTexImage')
        tex.image = image
        mat.node_tree.links.new(tex.outputs['Color'], bsdf.inputs['Base Color'])
    if alpha is not None:
        bsdf.inputs['Alpha'].default_value = alpha
        mat.blend_method = 'BLEND'
    return mat


# ------------------------------------------------------------------ face

def surface_bvh(verts, faces):
    return BVHTree.FromPolygons([tuple(v) for v in verts], [tuple(int(i) for i in f) for f in faces])


def face_patch(name, bvh, center_xz, size, uv_rect, mirror_u, arm_obj, offset=0.0035, res=10):
    """A curved square patch projected onto the face from the front."""
    cx, cz = center_xz
    verts, uvs, faces = [], [], []
    for j in range(res + 1):
        for i in range(res + 1):
            fu, fv = i / res, j / res
            x = cx + (fu - 0.5) * size
            z = cz + (fv - 0.5) * size
            hit, normal, _, _ = bvh.ray_cast(Vector((x, -1.0, z)), Vector((0, 1, 0)))
            if hit is None:
                raise RuntimeError('face patch %s misses the head at %.3f %.3f' % (name, x, z))
            p = hit + normal * offset
            verts.append(p)
            u = 1 - fu if mirror_u else fu
            uvs.append((uv_rect[0] + u * (uv_rect[2] - uv_rect[0]), uv_rect[1] + fv * (uv_rect[3] - uv_rect[1])))
    for j in range(res):
        for i in range(res):
            a = j * (res + 1) + i
            faces.append((a, a + 1, a + res + 2, a + res + 1))
    me = bpy.data.meshes.new(name)
    me.from_pydata(verts, [], faces)
    uvl = me.uv_layers.new(name='UVMap')
    for poly in me.polygons:
        poly.use_smooth = True
        for li in poly.loop_indices:
            uvl.data[li].uv = uvs[me.loops[li].vertex_index]
    obj = bpy.data.objects.new(name, me)
    bpy.context.scene.collection.objects.link(obj)
    bind(obj, arm_obj, ['DEF-head'], np.ones((len(verts), 1)))
    return obj


def ellipsoid_mesh(radii, u_segments=20, v_segments=12):
    """A closed latitude-longitude ellipsoid about the origin: a ring of quads per
    band and triangle fans at the poles, vertices and faces in a fixed order."""
    rx, ry, rz = radii
    verts = [(0.0, 0.0, rz)]
    for j in range(1, v_segments):
        th = math.pi * j / v_segments
        for i in range(u_segments):
            ph = 2.0 * math.pi * i / u_segments
            verts.append((rx * math.sin(th) * math.cos(ph), ry * math.sin(th) * math.sin(ph), rz * math.cos(th)))
    verts.append((0.0, 0.0, -rz))
    south = len(verts) - 1

    def ring(j, i):
        return 1 + (j - 1) * u_segments + i % u_segments

    faces = [(0, ring(1, i), ring(1, i + 1)) for i in range(u_segments)]
    for j in range(1, v_segments - 1):
        faces += [(ring(j, i), ring(j + 1, i), ring(j + 1, i + 1), ring(j, i + 1)) for i in range(u_segments)]
    faces += [(south, ring(v_segments - 1, i + 1), ring(v_segments - 1, i)) for i in range(u_segments)]
    return np.array(verts), faces


def nose(name, bvh, d, arm_obj, mat):
    x, z, r = d['nose']
    hit, normal, _, _ = bvh.ray_cast(Vector((x, -1.0, z)), Vector((0, 1, 0)))
    verts, faces = ellipsoid_mesh(r)
    # rounded triangle: wider on top, pointing down
    verts[:, 0] *= 1.0 - 0.35 * np.maximum(0.0, -verts[:, 2] / r[2])
    verts += np.array(hit) + np.array((0.0, -0.2 * r[1], 0.0))
    obj = make_mesh_object(name, verts, faces)
    obj.data.materials.append(mat)
    bind(obj, arm_obj, ['DEF-head'], np.ones((len(verts), 1)))
    return obj


def clear_scene():
    for o in list(bpy.data.objects):
        bpy.data.objects.remove(o, do_unlink=True)
    for coll in (bpy.data.meshes, bpy.data.materials, bpy.data.armatures, bpy.data.actions,
                 bpy.data.images, bpy.data.cameras, bpy.data.lights):
        for item in list(coll):
            coll.remove(item)
    sc = bpy.context.scene
    sc.render.fps = 24
    sc.render.fps_base = 1.0
