"""Builds one cat: blender -b --factory-startup -P build_character.py -- <id> <assets dir> <work dir>"""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, 'lib'))

import bpy  # noqa: E402
import numpy as np  # noqa: E402

import anim  # noqa: E402
import cat  # noqa: E402
import glb  # noqa: E402
import surface  # noqa: E402
from designs import DESIGNS  # noqa: E402

# Share of the mesher's triangles kept. A cat covers about 60 x 140 screen pixels
# at scale 1; a software rasteriser pays for every triangle it covers, however small,
# so the collapse keeps what the silhouette, the outline and the colour borders need
# at scale 2 and no more. Below about 15 % the head and paws turn visibly faceted at
# scale 2.
KEEP = 0.15
BODY_TEXTURE = 'Textures/Lumo_GameRig/Cat-Body_c9556037__slot00__BaseColor.png'


def main(char_id, assets_dir, work_dir):
    d = DESIGNS[char_id]
    out_dir = os.path.join(assets_dir, 'characters', char_id)
    os.makedirs(out_dir, exist_ok=True)
    os.makedirs(work_dir, exist_ok=True)
    cat.clear_scene()
    pal = d['palette']

    verts, faces, labels, parts, shape = cat.cat_mesh(d)
    rid, region_fns = surface.regions(char_id, d, shape, verts, faces, labels)
    verts = surface.snap_boundaries(verts, faces, rid, region_fns, shape, d['grid'])
    arm_obj, layout = cat.build_armature(d, 'Lumo_Rig')
    body = cat.make_mesh_object('Lumo_Body', verts, faces)

    if char_id == 'lumo01':
        mats = [cat.principled('MAT_Lumo_Body_Game', pal['body'], 0.72),
                cat.principled('MAT_Lumo_Accent_Purple', pal['accent'], 0.65),
                cat.principled('MAT_Lumo_Tail_Purple', pal['accent'], 0.65)]
        for m in mats:
            body.data.materials.append(m)
        idx = surface.lumo01_material_index(rid)
        body.data.polygons.foreach_set('material_index', idx.astype(np.int32))
        max_inf = 8
    else:
        tex_path = os.path.join(out_dir, BODY_TEXTURE)
        img = bpy.data.images.load(tex_path)
        img.name = 'Cat-Body_c9556037__slot00__BaseColor'
        body.data.materials.append(cat.principled('MAT_Cat_Body', (1, 1, 1, 1), 0.75, image=img))
        uv = surface.lumo02_uvs(d, rid, verts, faces)
        uvl = body.data.uv_layers.new(name='UVMap')
        uvl.data.foreach_set('uv', uv.reshape(-1).astype(np.float32))
        max_inf = 4
    # Body, arms and nose are closed shells: their back faces are never seen, and
    # drawing them doubles the rasteriser's work for nothing.
    for m in body.data.materials:
        m.use_backface_culling = True
    body.data.update()

    bones, weights = cat.skin_parts(parts, layout, verts, max_inf)
    cat.bind(body, arm_obj, bones, weights)
    body_tris = cat.decimate(body, KEEP, cat.border_vertices(faces, rid))

    pal = d['palette']
    sv, sf, sparts = cat.outline_shell(d, parts, d['outline'])
    shell = cat.make_mesh_object('Lumo_Outline', sv, sf)
    outline_mat = cat.principled('MAT_Lumo_Outline', pal['outline'], 1.0)
    outline_mat.use_backface_culling = True
    outline_mat.node_tree.nodes['Principled BSDF'].inputs['Specular'].default_value = 0.0
    shell.data.materials.append(outline_mat)
    sbones, sweights = cat.skin_parts(sparts, layout, sv, 4)
    cat.bind(shell, arm_obj, sbones, sweights)
    outline_tris = cat.decimate(shell, KEEP)

    # face patches and nose sit on the surface that is drawn
    me = body.data
    bvh = cat.surface_bvh(np.array([v.co for v in me.vertices]), [list(p.vertices) for p in me.polygons])
    (ex, ez), esize = d['eye']
    (mx, mz), msize = d['mouth']
    if char_id == 'lumo01':
        full = (0.0, 0.0, 1.0, 1.0)
        rects = (full, full)
    else:
        first = (0.0, 0.5, 1.0 / 3.0, 1.0)
        rects = (first, first)
    face_mat = cat.principled('MAT_Lumo_Face_Patch', (1, 1, 1, 1), 0.8, alpha=0.0)
    patches = [
        cat.face_patch('Lumo_Eye_Expression.L', bvh, (ex, ez), esize, rects[0], False, arm_obj),
        cat.face_patch('Lumo_Eye_Expression.R', bvh, (-ex, ez), esize, rects[0], True, arm_obj),
        cat.face_patch('Lumo_Mouth_Expression', bvh, (mx, mz), msize, rects[1], False, arm_obj, offset=0.003),
    ]
    for p in patches:
        p.data.materials.append(face_mat)
    nose_mat = cat.principled('MAT_Lumo_Nose', d['palette']['nose'], 0.45)
    nose_mat.use_backface_culling = True
    cat.nose('Lumo_Nose', bvh, d, arm_obj, nose_mat)

    anim.author_clips(char_id, arm_obj, layout)
    bpy.context.scene.frame_set(0)

    glb_path = os.path.join(out_dir, 'Lumo_GameRig.glb')
    common = dict(export_animations=True, export_frame_range=False, export_force_sampling=True,
                  export_anim_single_armature=True, export_reset_pose_bones=True,
                  export_optimize_animation_size=False, export_apply=False, export_yup=True,
                  export_cameras=False, export_lights=False, export_extras=False,
                  export_colors=False, export_skins=True, export_morph=False,
                  export_current_frame=False, export_def_bones=False,
                  export_all_influences=(char_id == 'lumo01'))
    if char_id == 'lumo01':
        bpy.ops.export_scene.gltf(filepath=glb_path, export_format='GLB', **common)
    else:
        tmp = os.path.join(work_dir, char_id + '_export')
        shutil.rmtree(tmp, ignore_errors=True)
        os.makedirs(tmp)
        gltf_path = os.path.join(tmp, 'Lumo_GameRig.gltf')
        bpy.ops.export_scene.gltf(filepath=gltf_path, export_format='GLTF_SEPARATE',
                                  export_texture_dir='tex', export_image_format='AUTO', **common)
        glb.pack_separate(gltf_path, glb_path, {img.name: BODY_TEXTURE})
    bpy.ops.wm.save_as_mainfile(filepath=os.path.join(work_dir, char_id + '.blend'))
    print('built', glb_path, os.path.getsize(glb_path), 'bytes;', body_tris, 'body triangles (of', len(faces) * 2, 'meshed);',
          outline_tris, 'outline triangles')


if __name__ == '__main__':
    argv = sys.argv[sys.argv.index('--') + 1:]
    main(*argv)
