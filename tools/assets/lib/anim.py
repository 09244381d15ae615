"""Clip authoring: poses are written in armature axes and baked into actions.

A pose maps bone name -> dict with optional
  rot   (degrees about the armature X, Y, Z axes, applied in the bone's rest frame)
  loc   (offset in armature units and axes)
  scale (per armature axis)
  along (a slide along the bone's own length, in armature units)
  stretch (lengthens the bone along itself and thins it to keep its volume; children
           that continue in the same direction stretch with it)
X points to the cat's left, Y to its back, Z up. Positive X rotation tips a
bone that points up toward the front; negative X rotation lifts a hanging arm
forward; positive Y rotation lifts the right arm sideways (negative for the left).
"""
import math

import bpy
import numpy as np
from mathutils import Euler, Matrix, Quaternion, Vector

TAU = 2 * math.pi

# clip name -> last frame (clips start at frame 0 and run at 24 fps)
CLIPS = {
    'lumo01': {'Baked_Lumo_Idle': 60, 'Baked_Lumo_Jump': 137, 'Baked_Lumo_Work': 23},
    'lumo02': {'Baked_Lumo_Idle': 47, 'Baked_LuMo_Jump': 149, 'Baked_Lumo_Sleep': 48, 'Baked_Lumo_Work': 47},
}


# ------------------------------------------------------------------ curves

class Track:
    """Catmull-Rom curve through (frame, value) keys; values are floats or tuples."""

    def __init__(self, keys):
        self.f = np.array([k[0] for k in keys], float)
        self.v = np.array([np.atleast_1d(np.asarray(k[1], float)) for k in keys])
        self.scalar = np.ndim(keys[0][1]) == 0

    def __call__(self, frame):
        f, v = self.f, self.v
        if frame <= f[0]:
            out = v[0]
        elif frame >= f[-1]:
            out = v[-1]
        else:
            i = int(np.searchsorted(f, frame, side='right') - 1)
            t = (frame - f[i]) / (f[i + 1] - f[i])
            p0 = v[i - 1] if i > 0 else v[i]
            p1, p2 = v[i], v[i + 1]
            p3 = v[i + 2] if i + 2 < len(v) else v[i + 1]
            # tangents scaled by neighbouring spans keep uneven spacing smooth
            m1 = (p2 - p0) / 2 if i > 0 else (p2 - p1)
            m2 = (p3 - p1) / 2 if i + 2 < len(v) else (p2 - p1)
            if np.allclose(p1, p2):
                m1 = m2 = np.zeros_like(p1)
            t2, t3 = t * t, t * t * t
            out = (2 * t3 - 3 * t2 + 1) * p1 + (t3 - 2 * t2 + t) * m1 + (-2 * t3 + 3 * t2) * p2 + (t3 - t2) * m2
        return float(out[0]) if self.scalar else tuple(out)


def pulse(frame, start, peak, end):
    """0 -> 1 -> 0 bump with smooth ends."""
    if frame <= start or frame >= end:
        return 0.0
    if frame < peak:
        x = (frame - start) / (peak - start)
    else:
        x = (end - frame) / (end - peak)
    return x * x * (3 - 2 * x)


def ramp(frame, start, end):
    if frame <= start:
        return 0.0
    if frame >= end:
        return 1.0
    x = (frame - start) / (end - start)
    return x * x * (3 - 2 * x)


def hop(frame, start, end, height):
    if frame <= start or frame >= end:
        return 0.0
    x = (frame - start) / (end - start)
    return 4 * height * x * (1 - x)


class Pose(dict):
    def rot(self, bone, x=0.0, y=0.0, z=0.0):
        r = self.setdefault(bone, {}).setdefault('rot', [0.0, 0.0, 0.0])
        r[0] += x
        r[1] += y
        r[2] += z
        return self

    def loc(self, bone, x=0.0, y=0.0, z=0.0):
        r = self.setdefault(bone, {}).setdefault('loc', [0.0, 0.0, 0.0])
        r[0] += x
        r[1] += y
        r[2] += z
        return self

    def scale(self, bone, x=1.0, y=1.0, z=1.0):
        r = self.setdefault(bone, {}).setdefault('scale', [1.0, 1.0, 1.0])
        r[0] *= x
        r[1] *= y
        r[2] *= z
        return self

    def along(self, bone, amount):
        b = self.setdefault(bone, {})
        b['along'] = b.get('along', 0.0) + amount
        return self

    def stretch(self, bone, k):
        b = self.setdefault(bone, {})
        b['stretch'] = b.get('stretch', 1.0) * k
        return self

    def sym(self, bone, x=0.0, y=0.0, z=0.0):
        """Mirrored rotation on the .L/.R pair (values given for the right side)."""
        self.rot(bone + '.R', x, y, z)
        self.rot(bone + '.L', x, -y, -z)
        return self


# ------------------------------------------------------------------ baking

def bake(arm_obj, name, last_frame, pose_fn):
    bones = arm_obj.data.bones
    rest = {b.name: b.matrix_local.to_3x3() for b in bones}
    action = bpy.data.actions.new(name)
    action.use_fake_user = True
    action.id_root = 'OBJECT'
    arm_obj.animation_data.action = action
    frames = range(0, last_frame + 1)
    samples = {b.name: {'rotation_quaternion': [], 'location': [], 'scale': []} for b in bones}
    prev_q = {}
    for f in frames:
        pose = pose_fn(f)
        for b in bones:
            spec = pose.get(b.name, {})
            R = rest[b.name]
            Ri = R.inverted()
            rx, ry, rz = spec.get('rot', (0, 0, 0))
            qw = Euler((math.radians(rx), math.radians(ry), math.radians(rz)), 'XYZ').to_matrix()
            q = (Ri @ qw @ R).to_quaternion()
            if b.name in prev_q:
                q.make_compatible(prev_q[b.name])
            prev_q[b.name] = q
            loc = Ri @ Vector(spec.get('loc', (0, 0, 0))) + Vector((0, spec.get('along', 0.0), 0))
            sw = spec.get('scale', (1, 1, 1))
            # scale per local axis, weighted by how each local axis lines up with the armature axes
            sl = [sum((R[j][i] ** 2) * sw[j] for j in range(3)) for i in range(3)]
            k = spec.get('stretch', 1.0)
            sl = [sl[0] / math.sqrt(k), sl[1] * k, sl[2] / math.sqrt(k)]
            s = samples[b.name]
            s['rotation_quaternion'].append(tuple(q))
            s['location'].append(tuple(loc))
            s['scale'].append(tuple(sl))
    for bname, chans in samples.items():
        for prop, vals in chans.items():
            vals = np.array(vals)
            for idx in range(vals.shape[1]):
                fc = action.fcurves.new('pose.bones["%s"].%s' % (bname, prop), index=idx, action_group=bname)
                fc.keyframe_points.add(len(frames))
                co = np.empty(2 * len(frames))
                co[0::2] = list(frames)
                co[1::2] = vals[:, idx]
                fc.keyframe_points.foreach_set('co', co)
                fc.keyframe_points.foreach_set('interpolation', [1] * len(frames))  # LINEAR
                fc.update()
    return action


def author_clips(char_id, arm_obj, layout):
    import clips
    arm_obj.animation_data_create()
    made = {}
    for name, last in CLIPS[char_id].items():
        fn = clips.POSES[char_id][name]
        made[name] = bake(arm_obj, name, last, fn)
    arm_obj.animation_data.action = None
    for pb in arm_obj.pose.bones:
        pb.rotation_quaternion = (1, 0, 0, 0)
        pb.location = (0, 0, 0)
        pb.scale = (1, 1, 1)
    return made
