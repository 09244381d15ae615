"""The motion of every clip, as functions frame -> Pose."""
import math

import numpy as np

from anim import TAU, Pose, Track, hop, pulse, ramp

TAILS = ['DEF-tail.01', 'DEF-tail.02', 'DEF-tail.03', 'DEF-tail.04', 'DEF-tail.05']


def tail_wave(p, frame, period, amp, lift=0.0, phase=0.0, lag=0.55):
    for i, b in enumerate(TAILS):
        w = math.sin(TAU * frame / period + phase - lag * i)
        p.rot(b, x=-lift * (1 if i < 2 else 0.3), z=amp * w * (0.6 + 0.2 * i))


def breathe(p, s, amount=0.025):
    k = 1 + amount * s
    p.scale('DEF-spine.001', k, k, 1 + 0.3 * amount * s)
    p.scale('DEF-head', 1 / k, 1 / k, 1 / (1 + 0.3 * amount * s))


def rotation_x(deg):
    a = math.radians(deg)
    return np.array([[1, 0, 0], [0, math.cos(a), -math.sin(a)], [0, math.sin(a), math.cos(a)]])


def turn(u, v):
    """The shortest rotation (matrix) taking direction u to direction v."""
    u = np.asarray(u, float) / np.linalg.norm(u)
    v = np.asarray(v, float) / np.linalg.norm(v)
    w = np.cross(u, v)
    c = float(u @ v)
    k = np.array([[0, -w[2], w[1]], [w[2], 0, -w[0]], [-w[1], w[0], 0]])
    return np.eye(3) + k + k @ k / (1 + c)


def euler_xyz(m):
    """Degrees about X, Y, Z (applied in that order) of a rotation matrix."""
    return (math.degrees(math.atan2(m[2, 1], m[2, 2])), math.degrees(-math.asin(max(-1, min(1, m[2, 0])))),
            math.degrees(math.atan2(m[1, 0], m[0, 0])))


def tail_rest_dirs(char_id):
    import cat
    from designs import DESIGNS
    pts = cat.tail_points(DESIGNS[char_id], 6)
    return np.diff(pts, axis=0)


def aim_chain(p, bones, rest_dirs, parent_turn, targets):
    """Rotates a chain so that each bone points along its target (armature axes of the
    posed parent of the chain, given by parent_turn): each bone's own rotation is what
    is left after its parents' turns."""
    acc = parent_turn
    for bone, rest, target in zip(bones, rest_dirs, targets):
        local = acc.T @ (np.asarray(target, float) / np.linalg.norm(target))
        q = turn(rest, local)
        x, y, z = euler_xyz(q)
        p.rot(bone, x=x, y=y, z=z)
        acc = acc @ q


# ================================================================== lumo01

def l1_idle(f):
    N = 60
    ph = TAU * f / N
    p = Pose()
    breathe(p, math.sin(ph))
    p.rot('root', y=1.8 * math.sin(ph))
    p.loc('root', z=0.0025 * (1 - math.cos(2 * ph)))
    p.rot('DEF-spine.002', y=-0.9 * math.sin(ph), x=1.0 * math.sin(2 * ph))
    p.rot('DEF-head', y=-3.5 * math.sin(ph + 0.6), x=-2.0 * math.sin(2 * ph + 0.4), z=2.5 * math.sin(ph))
    p.sym('DEF-upper_arm', x=-4 * math.sin(ph), y=3 + 2 * math.sin(2 * ph))
    p.sym('DEF-forearm', x=-4 * math.sin(ph + 0.5))
    # an ear flick once per loop
    p.rot('DEF-ear.L', x=-18 * pulse(f, 36, 39, 45), y=-6 * pulse(f, 36, 39, 45))
    p.rot('DEF-ear.R', x=-6 * pulse(f, 38, 41, 47))
    tail_wave(p, f, N, 12, lift=4 * math.sin(ph))
    return p


def l1_jump(f):
    p = Pose()
    take_off, land = 8, 22
    # anticipation crouch, flight, landing squash, a little bounce, happy wiggle
    crouch = pulse(f, 0, 6, 9)
    p.loc('root', z=hop(f, take_off, land, 0.24) + hop(f, 31, 41, 0.06))
    sq = Track([(0, 0), (6, 1.0), (8, -0.9), (12, -0.2), (17, 0), (21, -0.3), (22, 1.25), (25, -0.35),
                (28, 0.1), (31, 0.5), (32, -0.3), (36, 0), (40, -0.1), (41, 0.8), (44, -0.15), (47, 0),
                (137, 0)])(f)
    p.scale('root', 1 + 0.13 * sq, 1 + 0.13 * sq, 1 - 0.2 * sq)
    p.rot('root', x=4 * crouch - 6 * pulse(f, 8, 13, 20))
    p.rot('DEF-spine.001', x=10 * crouch - 8 * pulse(f, 8, 13, 20))
    p.rot('DEF-head', x=8 * crouch - 14 * pulse(f, 8, 14, 24) + 6 * pulse(f, 22, 25, 30))
    # arms: back in the crouch, flung out wide in the air (level with the shoulders: the
    # big head leaves no room above them), out on landing
    up = pulse(f, 6, 12, 22)
    p.sym('DEF-upper_arm', x=25 * crouch - 20 * up, y=72 * up + 20 * pulse(f, 20, 24, 32))
    p.sym('DEF-forearm', y=18 * up)
    tuck = pulse(f, 8, 13, 21)
    p.sym('DEF-thigh', x=-35 * tuck + 12 * crouch)
    p.sym('DEF-shin', x=40 * tuck - 10 * crouch)
    p.sym('DEF-ear', x=22 * pulse(f, 8, 14, 22) - 10 * pulse(f, 22, 26, 32))
    # happy phase: waving the right paw and swaying the head
    happy = ramp(f, 44, 54) * (1 - ramp(f, 100, 118))
    wave = math.sin(TAU * (f - 44) / 14)
    p.rot('DEF-upper_arm.R', x=-25 * happy, y=70 * happy)
    p.rot('DEF-forearm.R', y=(12 + 14 * wave) * happy)
    p.rot('DEF-hand.R', y=18 * happy * wave)
    p.rot('DEF-upper_arm.L', y=-18 * happy)
    sway = math.sin(TAU * (f - 44) / 28)
    p.rot('DEF-head', y=9 * happy * sway, x=-4 * happy)
    p.rot('root', y=3 * happy * sway)
    p.rot('DEF-spine.002', y=-3 * happy * sway)
    p.sym('DEF-ear', x=-8 * happy)
    tail_wave(p, f, 16, 10 + 18 * happy, lift=25 * up + 10 * happy)
    # settle into the idle pose for the last second
    breathe(p, math.sin(TAU * f / 60) * ramp(f, 110, 137))
    return p


def l1_work(f):
    # a rhythmic stroke with the right paw (it holds the hoe while working)
    N = 23
    raise_ = Track([(0, 1.0), (3, 1.05), (6, -0.1), (8, 0.0), (11, 0.1), (23, 1.0)])(f)
    strike = pulse(f, 3, 6, 12)
    p = Pose()
    # the raised paw stays out to the side, clear of the big cheeks
    p.rot('DEF-upper_arm.R', x=-70 * raise_ + 6, y=30)
    p.rot('DEF-forearm.R', x=-25 * raise_)
    p.rot('DEF-hand.R', x=-10 * raise_)
    p.rot('DEF-upper_arm.L', x=-30 + 12 * strike, y=-8)
    p.rot('DEF-forearm.L', x=-25)
    p.rot('DEF-spine.001', x=9 * strike - 4 * raise_)
    p.rot('DEF-head', x=8 * strike - 6 * raise_, y=-3 * raise_)
    p.rot('root', y=2.5 * raise_ - 1, x=2 * strike)
    p.scale('root', 1 + 0.035 * strike, 1 + 0.035 * strike, 1 - 0.05 * strike)
    p.sym('DEF-ear', x=10 * strike)
    tail_wave(p, f, N, 10, lift=8)
    return p


# ================================================================== lumo02

def l2_idle(f):
    N = 47
    ph = TAU * f / N
    p = Pose()
    breathe(p, math.sin(ph), 0.022)
    p.rot('root', x=1.2 * math.sin(ph), y=-1.5 * math.sin(ph + 0.3))
    p.rot('DEF-spine.001', y=1.2 * math.sin(ph))
    p.rot('DEF-head', y=5 * math.sin(ph + 0.9), z=-4 * math.sin(ph + 0.4), x=1.5 * math.sin(2 * ph))
    p.sym('DEF-upper_arm', x=-3 * math.sin(ph + 0.3), y=2)
    p.rot('DEF-ear.R', x=-16 * pulse(f, 20, 23, 29), z=-10 * pulse(f, 20, 23, 29))
    tail_wave(p, f, N, 20, lift=6 + 3 * math.sin(ph), phase=0.7, lag=0.7)
    return p


def l2_jump(f):
    p = Pose()
    crouch = pulse(f, 0, 5, 7)
    p.loc('root', z=hop(f, 6, 24, 0.30))
    sq = Track([(0, 0), (5, 1.0), (6, -1.0), (10, -0.2), (15, 0), (23, -0.3), (24, 1.2), (27, -0.3),
                (31, 0.08), (35, 0), (149, 0)])(f)
    p.scale('root', 1 + 0.12 * sq, 1 + 0.12 * sq, 1 - 0.19 * sq)
    # a full spin in the air
    spin = ramp(f, 7, 22)
    p.rot('root', z=360 * spin, x=5 * crouch)
    p.rot('DEF-spine.001', x=12 * crouch - 10 * pulse(f, 7, 14, 22))
    p.rot('DEF-head', x=10 * crouch - 12 * pulse(f, 7, 14, 24) + 8 * pulse(f, 23, 27, 33))
    up = pulse(f, 5, 11, 24)
    p.sym('DEF-upper_arm', x=30 * crouch, y=95 * up)
    p.sym('DEF-forearm', y=25 * up)
    tuck = pulse(f, 7, 13, 23)
    p.sym('DEF-thigh', x=-40 * tuck + 14 * crouch)
    p.sym('DEF-shin', x=45 * tuck - 12 * crouch)
    p.sym('DEF-ear', x=25 * pulse(f, 6, 13, 24))
    # after landing: a proud stretch, chin up, both arms reaching up in a wide V and
    # stretching cartoon-long so the paws rise above the head
    stretch = pulse(f, 38, 58, 84)
    p.sym('DEF-upper_arm', x=-2 * stretch, y=115 * stretch)
    for side in ('L', 'R'):
        p.stretch('DEF-upper_arm.' + side, 1 + 1.4 * stretch * stretch)
    p.rot('DEF-spine.001', x=-8 * stretch)
    p.rot('DEF-head', x=-30 * stretch)
    p.scale('root', 1 - 0.03 * stretch, 1 - 0.03 * stretch, 1 + 0.05 * stretch)
    look = pulse(f, 86, 104, 140)
    p.rot('DEF-head', z=22 * math.sin(TAU * (f - 86) / 54) * look, y=6 * look)
    tail_wave(p, f, 18, 14 + 12 * ramp(f, 28, 40) * (1 - ramp(f, 120, 149)), lift=30 * up + 8)
    breathe(p, math.sin(TAU * f / 47) * ramp(f, 120, 149), 0.022)
    return p


def l2_sleep(f):
    N = 48
    s = math.sin(TAU * f / N)
    p = Pose()
    # lying on its front like a loaf, chin on its paws, tail wrapped round the side
    p.rot('root', x=80)
    p.loc('root', y=0.22, z=0.065 + 0.002 * s)
    p.rot('DEF-spine.001', x=-6 + 1.2 * s)
    p.rot('DEF-spine.002', x=-8)
    # the chest and neck lift the head (bending at the head alone would push the
    # back of the head down into the shoulders); paws out forward either side of the chin
    p.rot('DEF-spine.002', x=-34)
    p.rot('DEF-head', x=-36 - 2 * s, y=4, z=2)
    p.sym('DEF-upper_arm', x=-120, y=34)
    p.sym('DEF-forearm', x=10)
    p.sym('DEF-thigh', x=10)
    p.sym('DEF-ear', x=14, y=6)
    # the tail drops from the rump to the floor and curls forward along the left flank
    wrap = [(0.25, 0.55, -0.8), (0.8, 0.2, -0.55), (0.7, -0.7, -0.1), (0.2, -0.98, 0.0),
            (-0.25 + 0.06 * s, -0.97, 0.0)]
    aim_chain(p, TAILS, tail_rest_dirs('lumo02'), rotation_x(80), wrap)
    breathe(p, s, 0.035)
    return p


WORK_SEAT_LIFT = 0.082


def l2_work(f):
    N = 47
    ph = TAU * f / N
    p = Pose()
    p.loc('root', y=0.02, z=WORK_SEAT_LIFT)
    p.sym('DEF-thigh', x=-84)
    p.sym('DEF-shin', x=80 + 6 * math.sin(ph))
    p.rot('DEF-spine.001', x=6 + 1.0 * math.sin(2 * ph))
    p.rot('DEF-head', x=10 + 2.5 * math.sin(2 * ph), y=2 * math.sin(ph))
    # both paws on the keys, tapping in turn
    taps = TAU * 6 * f / N
    p.rot('DEF-upper_arm.R', x=-62, y=-6, z=6)
    p.rot('DEF-upper_arm.L', x=-62, y=6, z=-6)
    p.rot('DEF-forearm.R', x=-24 + 7 * max(0.0, math.sin(taps)))
    p.rot('DEF-forearm.L', x=-24 + 7 * max(0.0, -math.sin(taps)))
    p.sym('DEF-hand', x=10)
    breathe(p, math.sin(ph), 0.02)
    tail_wave(p, f, N, 10, lift=-30, phase=0.3)
    return p


POSES = {
    'lumo01': {'Baked_Lumo_Idle': l1_idle, 'Baked_Lumo_Jump': l1_jump, 'Baked_Lumo_Work': l1_work},
    'lumo02': {'Baked_Lumo_Idle': l2_idle, 'Baked_LuMo_Jump': l2_jump,
               'Baked_Lumo_Sleep': l2_sleep, 'Baked_Lumo_Work': l2_work},
}
