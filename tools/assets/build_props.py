"""Builds the accessory models: blender -b --factory-startup -P build_props.py -- <assets dir> <work dir>

Hat.glb      wide-brimmed hat, origin at the bottom of the crown
Hoe.glb      modelled in lumo01's right-hand bone frame (mounted at the bone origin)
Stone.glb    a mossy stone with a sprout and its own looping clip, origin on the ground
SP_Lumo02_Work.glb  chair, desk, keyboard and monitor fitted to lumo02's work pose
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, 'lib'))

import bmesh  # noqa: E402
import bpy  # noqa: E402
import numpy as np  # noqa: E402
from mathutils import Matrix, Quaternion, Vector  # noqa: E402

import cat  # noqa: E402
import glb  # noqa: E402
import sdf  # noqa: E402
from designs import LUMO02  # noqa: E402

EXPORT = dict(export_format='GLB', export_yup=True, export_apply=True, export_cameras=False,
              export_lights=False, export_extras=False, export_colors=False, export_skins=False,
              export_morph=False, export_animations=True, export_frame_range=False,
              export_force_sampling=True, export_current_frame=False)


def link(obj):
    bpy.context.scene.collection.objects.link(obj)
    return obj


def mesh_obj(name, bm, mat, smooth=True):
    me = bpy.data.meshes.new(name)
    bm.to_mesh(me)
    bm.free()
    for p in me.polygons:
        p.use_smooth = smooth
    me.materials.append(mat)
    return link(bpy.data.objects.new(name, me))


def applied(obj, name=None):
    """Bakes the object's modifiers into a new mesh object."""
    dg = bpy.context.evaluated_depsgraph_get()
    me = bpy.data.meshes.new_from_object(obj.evaluated_get(dg))
    new = link(bpy.data.objects.new(name or obj.name, me))
    new.matrix_world = obj.matrix_world
    bpy.data.objects.remove(obj, do_unlink=True)
    if name:
        new.name = name
    return new


def rounded_box(name, size, center, mat, bevel=0.006, segments=3):
    bm = bmesh.new()
    bmesh.ops.create_cube(bm, size=1.0)
    for v in bm.verts:
        v.co = Vector((v.co.x * size[0], v.co.y * size[1], v.co.z * size[2])) + Vector(center)
    obj = mesh_obj(name + '_tmp', bm, mat, smooth=True)
    mod = obj.modifiers.new('bevel', 'BEVEL')
    mod.width = bevel
    mod.segments = segments
    mod.limit_method = 'NONE'
    return applied(obj, name)


def cylinder(name, a, b, r, mat, segments=16):
    a, b = Vector(a), Vector(b)
    bm = bmesh.new()
    bmesh.ops.create_cone(bm, cap_ends=True, segments=segments, radius1=r, radius2=r, depth=(b - a).length)
    rot = (b - a).to_track_quat('Z', 'Y').to_matrix().to_4x4()
    bmesh.ops.transform(bm, matrix=Matrix.Translation((a + b) / 2) @ rot, verts=bm.verts)
    return mesh_obj(name, bm, mat)


def lathe(name, profile, mat, segments=48):
    """Revolves a closed (r, z) profile around Z."""
    bm = bmesh.new()
    rings = []
    for i in range(segments):
        a = 2 * math.pi * i / segments
        rings.append([bm.verts.new((r * math.cos(a), r * math.sin(a), z)) for r, z in profile])
    n = len(profile)
    for i in range(segments):
        r0, r1 = rings[i], rings[(i + 1) % segments]
        for j in range(n - 1):
            bm.faces.new((r0[j], r1[j], r1[j + 1], r0[j + 1]))
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    return mesh_obj(name, bm, mat)


def export(path, objects):
    for o in bpy.data.objects:
        o.select_set(o in objects)
    bpy.ops.export_scene.gltf(filepath=path, use_selection=True, **EXPORT)


# ------------------------------------------------------------------ hat

def build_hat(out):
    cat.clear_scene()
    straw = cat.principled('MAT_Hat_Straw', (0.80, 0.60, 0.32, 1), 0.8)
    band = cat.principled('MAT_Hat_Band', (0.20, 0.08, 0.40, 1), 0.65)
    # brim sweeps up a little at the edge; the crown is a soft dome
    profile = [(0.001, 0.105), (0.04, 0.104), (0.07, 0.095), (0.085, 0.075), (0.088, 0.03), (0.092, 0.012),
               (0.13, 0.008), (0.17, 0.012), (0.19, 0.022), (0.192, 0.016), (0.17, 0.002), (0.13, -0.002),
               (0.092, 0.0), (0.08, 0.0), (0.001, 0.0)]
    hat = lathe('Hat', profile, straw)
    sub = hat.modifiers.new('sub', 'SUBSURF')
    sub.levels = 1
    hat = applied(hat, 'Hat')
    ribbon = lathe('Hat_Band', [(0.0905, 0.012), (0.0915, 0.035), (0.0895, 0.036), (0.0885, 0.012)], band)
    ribbon.parent = hat
    export(os.path.join(out, 'Hat.glb'), [hat, ribbon])


# ------------------------------------------------------------------ hoe

def node_world(doc, name):
    """Rest-pose world matrix (glTF space) of a named node."""
    nodes = doc['nodes']
    parent = {}
    for i, n in enumerate(nodes):
        for c in n.get('children', []):
            parent[c] = i
    idx = next(i for i, n in enumerate(nodes) if n.get('name') == name)
    m = Matrix.Identity(4)
    while idx is not None:
        n = nodes[idx]
        t = Vector(n.get('translation', (0, 0, 0)))
        x, y, z, w = n.get('rotation', (0, 0, 0, 1))
        s = n.get('scale', (1, 1, 1))
        local = Matrix.Translation(t) @ Quaternion((w, x, y, z)).to_matrix().to_4x4() @ Matrix.Diagonal((*s, 1))
        m = local @ m
        idx = parent.get(idx)
    return m


def build_hoe(out, assets):
    cat.clear_scene()
    doc, _ = glb.read_glb(os.path.join(assets, 'characters', 'lumo01', 'Lumo_GameRig.glb'))
    hand = node_world(doc, 'DEF-hand.R')
    to_local = hand.inverted()
    # pet height in model units, as the page measures it
    lo = np.min([doc['accessors'][p['attributes']['POSITION']]['min'] for m in doc['meshes'] for p in m['primitives']], axis=0)
    hi = np.max([doc['accessors'][p['attributes']['POSITION']]['max'] for m in doc['meshes'] for p in m['primitives']], axis=0)
    pet_h = hi[1] - lo[1]
    wrist = hand.translation
    grip = wrist + (hand.to_3x3() @ Vector((0, 1, 0))) * 0.03
    wood = cat.principled('MAT_Hoe_Wood', (0.42, 0.24, 0.11, 1), 0.7)
    iron = cat.principled('MAT_Hoe_Blade', (0.50, 0.53, 0.58, 1), 0.45)

    def parts(tilt):
        # glTF space (Y up, Z forward); the handle leans outward to the cat's right
        d = Vector((-math.sin(tilt), math.cos(tilt), -0.25)).normalized()
        bottom = grip - d * (grip.y / d.y - 0.03)
        top = grip + d * 0.30
        return d, bottom, top

    def local_width(tilt):
        d, bottom, top = parts(tilt)
        pts = [to_local @ p for p in (bottom, top, bottom + Vector((0.035, 0, 0.06)), bottom + Vector((-0.035, 0, 0.06)))]
        xs = [p.x for p in pts]
        return max(xs) - min(xs)
    # choose the lean so the page's width fitting keeps the designed size
    want = 0.28 * pet_h
    lo_t, hi_t = 0.0, math.radians(70)
    for _ in range(40):
        mid = (lo_t + hi_t) / 2
        if local_width(mid) < want:
            lo_t = mid
        else:
            hi_t = mid
    d, bottom, top = parts((lo_t + hi_t) / 2)

    def g2b(v):  # glTF -> Blender axes
        return Vector((v.x, -v.z, v.y))
    M = Matrix(((1, 0, 0, 0), (0, 0, -1, 0), (0, 1, 0, 0), (0, 0, 0, 1)))   # Blender <- glTF
    L = M @ to_local @ M.inverted()                                         # Blender-space model -> hand local
    handle = cylinder('Hoe', g2b(bottom), g2b(top), 0.0085, wood)
    cap = cylinder('Hoe_Cap', g2b(top - d * 0.004), g2b(top + d * 0.004), 0.0105, wood)
    # blade: a curved plate reaching forward from the foot of the handle
    bm = bmesh.new()
    bmesh.ops.create_cube(bm, size=1.0)
    fwd = Vector((0, -1, 0))
    for v in bm.verts:
        x, y, z = v.co.x * 0.07, v.co.y * 0.055, v.co.z * 0.006
        bend = 0.15 * (y / 0.055 + 0.5) ** 2 * 0.04
        v.co = g2b(bottom) + Vector((x, -0.03 + y, z - bend)) + fwd * 0.0
    blade = mesh_obj('Hoe_Blade', bm, iron)
    bev = blade.modifiers.new('bevel', 'BEVEL')
    bev.width = 0.0025
    bev.segments = 2
    blade = applied(blade, 'Hoe_Blade')
    neck = cylinder('Hoe_Neck', g2b(bottom - d * 0.01), g2b(bottom + Vector((0, 0, 0.03)) - d * 0.0), 0.006, iron)
    for o in (handle, cap, blade, neck):
        o.data.transform(L @ o.matrix_world)
        o.matrix_world = Matrix.Identity(4)
    for o in (cap, blade, neck):
        o.parent = handle
    export(os.path.join(out, 'Hoe.glb'), [handle, cap, blade, neck])


# ------------------------------------------------------------------ stone

def build_stone(out):
    cat.clear_scene()
    m = sdf.Model()
    base = sdf.ellipsoid((0, 0, 0.055), (0.1, 0.085, 0.062))
    bump = sdf.ellipsoid((0.035, -0.01, 0.085), (0.06, 0.055, 0.045))

    def shape(p):
        d = sdf.smin(base(p), bump(p), 0.03)
        d = d + 0.004 * np.sin(37 * p[:, 0] + 11 * p[:, 2]) * np.sin(29 * p[:, 1] + 3) 
        return np.maximum(d, -p[:, 2] + 0.004)
    verts, quads = sdf.surface_nets(shape, (-0.13, -0.12, -0.01), (0.13, 0.12, 0.16), 0.006)
    grey = cat.principled('MAT_Stone', (0.36, 0.38, 0.42, 1), 0.8)
    moss = cat.principled('MAT_Stone_Moss', (0.22, 0.42, 0.12, 1), 0.85)
    stone = cat.make_mesh_object('Stone', verts, quads)
    stone.data.materials.append(grey)
    stone.data.materials.append(moss)
    centers = verts[quads].mean(axis=1)
    mossy = (centers[:, 2] > 0.095) & (centers[:, 0] + 0.3 * centers[:, 1] < 0.05)
    stone.data.polygons.foreach_set('material_index', mossy.astype(np.int32))
    top = Vector((0.01, 0.0, float(shape(np.array([[0.01, 0.0, 0.2]]))[0] * 0 + 0.128)))
    leaf_m = cat.principled('MAT_Stone_Sprout', (0.30, 0.62, 0.16, 1), 0.7)
    stem = cylinder('Sprout_Stem', top - Vector((0, 0, 0.01)), top + Vector((0, 0, 0.035)), 0.003, leaf_m, 8)
    leaves = []
    for s in (1, -1):
        v, f = cat.ellipsoid_mesh((1.0, 1.0, 1.0), 12, 8)
        v = np.stack([v[:, 0] * 0.018 + s * 0.016, v[:, 1] * 0.009, v[:, 2] * 0.004 + 0.004 * v[:, 0] * s], axis=1)
        v = v @ np.array(Matrix.Rotation(s * 0.35, 3, 'Y')).T + np.array(top + Vector((0, 0, 0.035)))
        leaf = cat.make_mesh_object('Sprout_Leaf_%s' % ('R' if s > 0 else 'L'), v, f)
        leaf.data.materials.append(leaf_m)
        leaves.append(leaf)
    for o in [stem] + leaves:
        o.parent = stone
    # a gentle breathing wobble, 2 s loop
    act = bpy.data.actions.new('Stone_Idle')
    stone.animation_data_create()
    stone.animation_data.action = act
    stone.rotation_mode = 'XYZ'
    for f in range(0, 49):
        ph = 2 * math.pi * f / 48
        stone.scale = (1 + 0.03 * math.sin(ph), 1 + 0.03 * math.sin(ph), 1 - 0.04 * math.sin(ph))
        stone.rotation_euler = (0, math.radians(3 * math.sin(ph + 0.5)), math.radians(4 * math.sin(ph)))
        stone.keyframe_insert('scale', frame=f)
        stone.keyframe_insert('rotation_euler', frame=f)
    for fc in act.fcurves:
        for k in fc.keyframe_points:
            k.interpolation = 'LINEAR'
    bpy.context.scene.frame_set(0)
    export(os.path.join(out, 'Stone.glb'), [stone, stem] + leaves)


# ------------------------------------------------------------------ lumo02 desk scene

def work_pose(work_dir):
    """Paw and hip positions of lumo02 (Blender space) in the first frame of its work clip."""
    bpy.ops.wm.open_mainfile(filepath=os.path.join(work_dir, 'lumo02.blend'))
    rig = bpy.data.objects['Lumo_Rig']
    rig.animation_data.action = bpy.data.actions['Baked_Lumo_Work']
    bpy.context.scene.frame_set(0)
    paws = [rig.matrix_world @ rig.pose.bones['DEF-hand.' + s].tail for s in 'LR']
    knees = [rig.matrix_world @ rig.pose.bones['DEF-shin.' + s].head for s in 'LR']
    return [Vector(p) for p in paws], [Vector(k) for k in knees]


def build_work_scene(out, work_dir):
    import clips
    paws, knees = work_pose(work_dir)
    cat.clear_scene()
    d = LUMO02
    wood = cat.principled('MAT_Desk_Wood', (0.55, 0.36, 0.20, 1), 0.65)
    seat_m = cat.principled('MAT_Chair_Cushion', (0.30, 0.50, 0.62, 1), 0.8)
    plastic = cat.principled('MAT_Device', (0.85, 0.86, 0.88, 1), 0.5)
    dark = cat.principled('MAT_Device_Dark', (0.12, 0.12, 0.15, 1), 0.5)
    screen = cat.principled('MAT_Screen', (0.35, 0.62, 0.85, 1), 0.3)
    screen.node_tree.nodes['Principled BSDF'].inputs['Emission'].default_value = (0.25, 0.45, 0.65, 1)
    screen.node_tree.nodes['Principled BSDF'].inputs['Emission Strength'].default_value = 1.0

    hips_c, hips_r = d['hips']
    seat_top = hips_c[2] - hips_r[2] + clips.WORK_SEAT_LIFT
    seat_y = hips_c[1] + 0.02
    objs = []
    # chair: cushion seat on four legs, low back
    chair = rounded_box('Chair', (0.24, 0.22, 0.035), (0, seat_y, seat_top - 0.0175 - 0.012), wood, 0.008)
    cushion = rounded_box('Chair_Cushion', (0.22, 0.20, 0.024), (0, seat_y, seat_top - 0.012), seat_m, 0.01, 4)
    cushion.parent = chair
    objs += [chair, cushion]
    for i, (sx, sy) in enumerate(((1, 1), (1, -1), (-1, 1), (-1, -1))):
        leg = cylinder('Chair_Leg_%d' % i, (sx * 0.1, seat_y + sy * 0.09, 0), (sx * 0.1, seat_y + sy * 0.09, seat_top - 0.03), 0.011, wood, 12)
        leg.parent = chair
        objs.append(leg)
    back = rounded_box('Chair_Back', (0.22, 0.025, 0.12), (0, seat_y + 0.115, seat_top + 0.09), wood, 0.008)
    back.parent = chair
    for s in (1, -1):
        post = cylinder('Chair_Post_%d' % (s > 0), (s * 0.1, seat_y + 0.115, seat_top - 0.03), (s * 0.1, seat_y + 0.115, seat_top + 0.04), 0.009, wood, 12)
        post.parent = chair
        objs.append(post)
    objs.append(back)
    # keyboard under the paws, desk under the keyboard, clear of the knees
    paw_z = min(p.z for p in paws)
    paw_y = sum(p.y for p in paws) / 2
    kb_h = 0.014
    desk_top = paw_z - kb_h - 0.004
    front = max(k.y for k in knees) - 0.05
    front = min(front, paw_y + 0.03)
    desk_depth = 0.30
    desk_w = 0.56
    dy = front - desk_depth / 2
    desk = rounded_box('Desk', (desk_w, desk_depth, 0.022), (0.05, dy, desk_top - 0.011), wood, 0.006)
    objs.append(desk)
    for i, (sx, sy) in enumerate(((1, 1), (1, -1), (-1, 1), (-1, -1))):
        leg = rounded_box('Desk_Leg_%d' % i, (0.026, 0.026, desk_top - 0.022),
                          (0.05 + sx * (desk_w / 2 - 0.03), dy + sy * (desk_depth / 2 - 0.03), (desk_top - 0.022) / 2), wood, 0.004)
        leg.parent = desk
        objs.append(leg)
    kb = rounded_box('Keyboard', (0.20, 0.07, kb_h * 0.6), (0, paw_y - 0.005, desk_top + kb_h * 0.3), plastic, 0.004)
    objs.append(kb)
    for r in range(3):
        for c in range(9):
            key = rounded_box('Key_%d_%d' % (r, c), (0.016, 0.015, kb_h * 0.5),
                              (-0.08 + c * 0.02, paw_y - 0.005 - 0.02 + r * 0.02, desk_top + kb_h * 0.75), dark if (r, c) != (1, 4) else seat_m, 0.003, 2)
            key.parent = kb
            objs.append(key)
    # monitor to the cat's left-front, turned toward it
    mx, my = 0.17, dy - 0.07
    mon = rounded_box('Monitor', (0.22, 0.018, 0.15), (0, 0, 0), dark, 0.008)
    face = rounded_box('Monitor_Screen', (0.2, 0.004, 0.13), (0, 0.01, 0), screen, 0.002, 1)
    neck = cylinder('Monitor_Neck', (0, -0.01, -0.075), (0, -0.01, -0.15), 0.01, plastic, 12)
    foot = rounded_box('Monitor_Foot', (0.09, 0.06, 0.01), (0, -0.01, -0.155), plastic, 0.004)
    for o in (face, neck, foot):
        o.parent = mon
    mon.location = (mx, my, desk_top + 0.16)
    mon.rotation_euler = (0, 0, math.radians(28))
    objs += [mon, face, neck, foot]
    export(os.path.join(out, 'SP_Lumo02_Work.glb'), objs)


def main(assets, work_dir):
    out = os.path.join(assets, 'models', 'accessories')
    os.makedirs(out, exist_ok=True)
    build_hat(out)
    build_hoe(out, assets)
    build_stone(out)
    build_work_scene(out, work_dir)


if __name__ == '__main__':
    argv = sys.argv[sys.argv.index('--') + 1:]
    main(*argv)
