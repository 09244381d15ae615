"""Writes the expression files (face tracks bound to the body clips) and timelines.json.

python3 expressions.py <assets dir>

Tracks are [time in seconds, atlas cell] step events; times are frame / 24 so
they line up with the baked body clips (see lib/clips.py for the motion).
"""
import json
import os
import sys

FPS = 24


def t(frame):
    return frame / FPS


def clip(action, last, role, auto_blink, eyes, mouth, loop):
    return {
        'duration': t(last),
        'loop': loop,
        'autoBlink': auto_blink,
        'interpolation': 'STEP',
        'sourceAction': action,
        'sourceStartFrame': 0,
        'sourceEndFrame': last,
        'role': role,
        'tracks': {
            'Eye_L': [[t(f), c] for f, c in eyes],
            'Eye_R': [[t(f), c] for f, c in eyes],
            'Mouth': [[t(f), c] for f, c in mouth],
        },
    }


EXPRESSIONS = {
    'lumo01': {
        # excited eyes and an open mouth from the take-off, a happy grin after landing
        'Baked_Lumo_Idle': clip('Lumo01_Idle', 60, 'idle', True, [(0, 0)], [(0, 0)], True),
        'Baked_Lumo_Jump': clip('Lumo01_Jump', 137, 'jump', False, [(0, 0), (3, 3), (44, 0)],
                                [(0, 0), (3, 2), (44, 4), (104, 0)], False),
        # a grunt on every stroke
        'Baked_Lumo_Work': clip('Lumo01_Work', 23, 'other', False, [(0, 0)],
                                [(0, 0), (2, 1), (5, 2), (14, 0)], True),
    },
    'lumo02': {
        'Baked_Lumo_Idle': clip('Lumo02_Idle', 47, 'idle', True, [(0, 0)], [(0, 0)], True),
        'Baked_LuMo_Jump': clip('Lumo02_Jump', 149, 'jump', False, [(0, 0), (4, 2), (35, 0)],
                                [(0, 0), (4, 1), (35, 0)], False),
        'Baked_Lumo_Sleep': clip('Lumo02_Sleep', 48, 'other', False, [(0, 4)], [(0, 0)], True),
        'Baked_Lumo_Work': clip('Lumo02_Work', 47, 'other', False, [(0, 5)], [(0, 5)], True),
    },
}

# free-standing expression timelines (cells per channel over time); not bound to clips
TIMELINES = {
    'schemaVersion': 1,
    'fps': FPS,
    'timelines': {
        'surprise': {'duration': 1.0, 'tracks': {'Eye_L': [[0, 2], [0.75, 0]], 'Eye_R': [[0, 2], [0.75, 0]],
                                                 'Mouth': [[0, 3], [0.75, 0]]}},
        'giggle': {'duration': 1.5, 'tracks': {'Eye_L': [[0, 4], [1.25, 0]], 'Eye_R': [[0, 4], [1.25, 0]],
                                               'Mouth': [[0, 4], [0.25, 1], [0.5, 4], [0.75, 1], [1.25, 0]]}},
        'love': {'duration': 2.0, 'tracks': {'Eye_L': [[0, 5], [1.75, 0]], 'Eye_R': [[0, 5], [1.75, 0]],
                                             'Mouth': [[0, 4], [1.75, 0]]}},
        'pout': {'duration': 1.5, 'tracks': {'Eye_L': [[0, 0]], 'Eye_R': [[0, 0]], 'Mouth': [[0, 5], [1.25, 0]]}},
    },
}


def document(char_id):
    return {
        'schemaVersion': 1,
        'fps': FPS,
        'timeOrigin': '(frame - sourceStartFrame) / fps',
        'character': char_id,
        'clips': EXPRESSIONS[char_id],
    }


def dump(path, doc):
    with open(path, 'w', encoding='utf-8') as f:
        json.dump(doc, f, ensure_ascii=False, indent=2)
        f.write('\n')


def main(assets):
    for cid in EXPRESSIONS:
        folder = os.path.join(assets, 'characters', cid)
        os.makedirs(folder, exist_ok=True)
        dump(os.path.join(folder, 'Lumo_GameRig_Expressions.json'), document(cid))
    os.makedirs(os.path.join(assets, 'expressions'), exist_ok=True)
    dump(os.path.join(assets, 'expressions', 'timelines.json'), TIMELINES)


if __name__ == '__main__':
    main(sys.argv[1])
