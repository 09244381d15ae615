"""Character-card thumbnails: blender -b -P thumbnail.py -- <assets dir> <work dir>

A 256 x 256 three-quarter portrait on a transparent background for each cat.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import bpy  # noqa: E402

import render  # noqa: E402


def main(assets, work_dir):
    for cid in ('lumo01', 'lumo02'):
        bpy.ops.wm.open_mainfile(filepath=os.path.join(work_dir, cid + '.blend'))
        cam = render.setup_scene('BLENDER_EEVEE')
        render.dress_face(cid, 0, 0)
        sc = bpy.context.scene
        sc.render.resolution_x = sc.render.resolution_y = 256
        sc.render.film_transparent = True
        sc.render.image_settings.color_mode = 'RGBA'
        bpy.data.objects['ground'].hide_render = True
        render.aim(cam, 25, (0, 0, 0.40), 1.75, pitch_deg=6)
        sc.render.filepath = os.path.join(assets, 'characters', cid, 'thumbnail.png')
        bpy.ops.render.render(write_still=True)


if __name__ == '__main__':
    main(*sys.argv[sys.argv.index('--') + 1:])
