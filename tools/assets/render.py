"""Preview renders (not shipped): blender -b -P render.py -- <work dir> <out dir> [engine]

Turnarounds of both cats and key poses of every clip, with the face patches
showing the atlas cells the expression tracks ask for at that moment.
"""
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, 'lib'))

import bpy  # noqa: E402
import numpy  # noqa: E402
from mathutils import Vector  # noqa: E402

# Blender 3.4's glTF importer still uses numpy.bool (removed in numpy 1.24)
if not hasattr(numpy, 'bool'):
    numpy.bool = bool
ASSETS = os.path.join(os.path.dirname(os.path.dirname(HERE)), 'assets')
FACE = {
    'lumo01': ('cell', 'characters/lumo01/Lumo_Eyes_Atlas_v1.png', 'characters/lumo01/Lumo_Mouth_Atlas_v1.png'),
    'lumo02': ('atlas-first-cell', 'characters/lumo02/表情图集-单眼-1.png', 'characters/lumo02/表情图集-嘴巴.png'),
}
# what the page does to lumo01's purple materials, so the previews match the screen
PURPLE = ('MAT_Lumo_Accent_Purple', 'MAT_Lumo_Tail_Purple')


def soft_purple(c):
    luma = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]
    return tuple((luma * 0.55 + c[i] * 0.45) * 1.85 for i in range(3)) + (1.0,)


def face_material(name, image_path, uv_space):
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    mat.blend_method = 'BLEND'
    mat.shadow_method = 'NONE'
    nt = mat.node_tree
    nt.nodes.clear()
    out = nt.nodes.new('ShaderNodeOutputMaterial')
    uv = nt.nodes.new('ShaderNodeUVMap')
    mapping = nt.nodes.new('ShaderNodeMapping')
    mapping.name = 'cell'
    tex = nt.nodes.new('ShaderNodeTexImage')
    tex.image = bpy.data.images.load(image_path)
    tex.extension = 'CLIP'
    tex.interpolation = 'Linear'
    if uv_space == 'cell':
        mapping.inputs['Scale'].default_value = (1 / 3, 0.5, 1)
    emit = nt.nodes.new('ShaderNodeEmission')
    transp = nt.nodes.new('ShaderNodeBsdfTransparent')
    mix = nt.nodes.new('ShaderNodeMixShader')
    nt.links.new(uv.outputs['UV'], mapping.inputs['Vector'])
    nt.links.new(mapping.outputs['Vector'], tex.inputs['Vector'])
    nt.links.new(tex.outputs['Color'], emit.inputs['Color'])
    nt.links.new(tex.outputs['Alpha'], mix.inputs['Fac'])
    nt.links.new(transp.outputs[0], mix.inputs[1])
    nt.links.new(emit.outputs[0], mix.inputs[2])
    nt.links.new(mix.outputs[0], out.inputs['Surface'])
    return mat


def set_cell(mat, uv_space, cell):
    col, row = cell % 3, cell // 3
    m = mat.node_tree.nodes['cell']
    if uv_space == 'cell':
        m.inputs['Location'].default_value = (col / 3, 0.5 - row / 2, 0)
    else:
        m.inputs['Location'].default_value = (col / 3, -row / 2, 0)


def sample(track, t):
    cell = 0
    for et, c in track:
        if et <= t + 1e-9:
            cell = c
    return cell


def dress_face(cid, eye_cell, mouth_cell):
    """Swaps the exported face patch materials for atlas previews and applies
    the page's purple correction; returns the eye and mouth materials."""
    uv_space, eyes, mouth = FACE[cid]
    eye_mat = face_material('eye_preview', os.path.join(ASSETS, eyes), uv_space)
    mouth_mat = face_material('mouth_preview', os.path.join(ASSETS, mouth), uv_space)
    for o in bpy.data.objects:
        if o.name.startswith('Lumo_Eye_Expression'):
            o.data.materials[0] = eye_mat
        elif o.name == 'Lumo_Mouth_Expression':
            o.data.materials[0] = mouth_mat
    for m in bpy.data.materials:
        if m.name in PURPLE:
            bsdf = m.node_tree.nodes['Principled BSDF']
            bsdf.inputs['Base Color'].default_value = soft_purple(bsdf.inputs['Base Color'].default_value)
    set_cell(eye_mat, uv_space, eye_cell)
    set_cell(mouth_mat, uv_space, mouth_cell)
    return eye_mat, mouth_mat


def setup_scene(engine):
    sc = bpy.context.scene
    sc.render.engine = engine
    sc.render.resolution_x = 320
    sc.render.resolution_y = 320
    sc.render.film_transparent = False
    if engine == 'CYCLES':
        sc.cycles.samples = 24
        sc.cycles.use_denoising = False
    else:
        sc.eevee.taa_render_samples = 8
        sc.eevee.use_gtao = True
        sc.eevee.gtao_distance = 0.2
    sc.view_settings.view_transform = 'Standard'
    world = bpy.data.worlds.new('bg') if not sc.world else sc.world
    sc.world = world
    world.use_nodes = True
    world.node_tree.nodes['Background'].inputs['Color'].default_value = (0.62, 0.66, 0.72, 1)
    world.node_tree.nodes['Background'].inputs['Strength'].default_value = 0.9
    for name, rot, energy in (('key', (50, 10, 35), 3.2), ('fill', (60, -10, -60), 1.2), ('rim', (60, 0, 180), 1.8)):
        ld = bpy.data.lights.new(name, 'SUN')
        ld.energy = energy
        ld.angle = math.radians(15)
        lo = bpy.data.objects.new(name, ld)
        lo.rotation_euler = [math.radians(a) for a in rot]
        sc.collection.objects.link(lo)
    # ground disc
    bpy.ops.mesh.primitive_circle_add(vertices=64, radius=1.2, fill_type='NGON')
    g = bpy.context.active_object
    g.name = 'ground'
    gm = bpy.data.materials.new('ground')
    gm.use_nodes = True
    gm.node_tree.nodes['Principled BSDF'].inputs['Base Color'].default_value = (0.80, 0.82, 0.85, 1)
    g.data.materials.append(gm)
    cam = bpy.data.objects.new('cam', bpy.data.cameras.new('cam'))
    cam.data.lens = 60
    sc.collection.objects.link(cam)
    sc.camera = cam
    return cam


def aim(cam, yaw_deg, target, dist, pitch_deg=8):
    yaw = math.radians(yaw_deg)
    pitch = math.radians(pitch_deg)
    # yaw 0 looks at the cat's face (the cat faces -Y)
    offset = Vector((math.sin(yaw) * math.cos(pitch), -math.cos(yaw) * math.cos(pitch), math.sin(pitch))) * dist
    cam.location = Vector(target) + offset
    direction = Vector(target) - cam.location
    cam.rotation_euler = direction.to_track_quat('-Z', 'Y').to_euler()


def main(work_dir, out_dir, engine='BLENDER_EEVEE', only=None):
    os.makedirs(out_dir, exist_ok=True)
    for cid in ('lumo01', 'lumo02'):
        if only and cid != only:
            continue
        bpy.ops.wm.open_mainfile(filepath=os.path.join(work_dir, cid + '.blend'))
        cam = setup_scene(engine)
        uv_space = FACE[cid][0]
        with open(os.path.join(ASSETS, 'characters', cid, 'Lumo_GameRig_Expressions.json'), encoding='utf-8') as f:
            expr = json.load(f)
        eye_mat, mouth_mat = dress_face(cid, 0, 0)
        rig = bpy.data.objects['Lumo_Rig']
        sc = bpy.context.scene
        target = (0, 0, 0.36)
        # turnaround in the rest pose
        rig.animation_data.action = None
        set_cell(eye_mat, uv_space, 0)
        set_cell(mouth_mat, uv_space, 0)
        for label, yaw in (('front', 0), ('threequarter', 35), ('side', 90), ('back', 180)):
            aim(cam, yaw, target, 2.3)
            sc.render.filepath = os.path.join(out_dir, '%s_turn_%s.png' % (cid, label))
            bpy.ops.render.render(write_still=True)
        # key poses of every clip (lumo02 works at its desk scene)
        for clip_name, clip in expr['clips'].items():
            if cid == 'lumo02' and clip_name == 'Baked_Lumo_Work':
                bpy.ops.import_scene.gltf(filepath=os.path.join(ASSETS, 'models', 'accessories', 'SP_Lumo02_Work.glb'))
            action = bpy.data.actions[clip_name]
            rig.animation_data.action = action
            last = round(clip['duration'] * 24)
            frames = KEYS.get(clip_name, [0, last // 3, (2 * last) // 3])
            for fr in frames:
                if fr > last:
                    continue
                sc.frame_set(fr)
                t = fr / 24
                set_cell(eye_mat, uv_space, sample(clip['tracks']['Eye_L'], t))
                set_cell(mouth_mat, uv_space, sample(clip['tracks']['Mouth'], t))
                yaw = -45 if (cid == 'lumo02' and 'Work' in clip_name) else 20
                aim(cam, yaw, target, 2.6)
                sc.render.filepath = os.path.join(out_dir, '%s_%s_f%03d.png' % (cid, clip_name, fr))
                bpy.ops.render.render(write_still=True)


KEYS = {'Baked_Lumo_Jump': [0, 5, 14, 22, 60, 120], 'Baked_LuMo_Jump': [0, 5, 14, 24, 58, 95],
        'Baked_Lumo_Work': [0, 6, 12]}

if __name__ == '__main__':
    args = sys.argv[sys.argv.index('--') + 1:]
    main(*args)
