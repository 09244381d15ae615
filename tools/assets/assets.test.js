// Loads every shipped art asset the way the pet stage does and checks the
// contracts between models, expression files and face textures.
import { describe, it, expect, beforeAll } from 'vitest';
import { readFileSync, existsSync, statSync, readdirSync } from 'node:fs';
import { inflateSync } from 'node:zlib';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { LoadingManager, Texture, Box3, Vector3 } from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';

globalThis.self ??= globalThis; // the glTF loader reads self.URL

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../../assets');
const DURATION_TOLERANCE = 0.0001;

const PATCHES = { Eye_L: 'Lumo_Eye_Expression.L', Eye_R: 'Lumo_Eye_Expression.R', Mouth: 'Lumo_Mouth_Expression' };
const CHARACTERS = {
  lumo01: {
    model: 'characters/lumo01/Lumo_GameRig.glb',
    expressions: 'characters/lumo01/Lumo_GameRig_Expressions.json',
    atlases: ['characters/lumo01/Lumo_Eyes_Atlas_v1.png', 'characters/lumo01/Lumo_Mouth_Atlas_v1.png'],
    neutral: ['characters/lumo01/Lumo_Eye.png', 'characters/lumo01/Lumo_Mouth.png'],
    clips: { idle: 'Baked_Lumo_Idle', click: 'Baked_Lumo_Jump', work: 'Baked_Lumo_Work', companion: 'Baked_Lumo_Jump' },
    headBone: 'DEF-head',
    mounts: ['DEF-head', 'DEF-hand.R', 'DEF-spine.002', 'DEF-tail.03'],
    uvRect: [0, 0, 1, 1],
    durations: { Baked_Lumo_Idle: 2.5, Baked_Lumo_Jump: 5.708333333333333, Baked_Lumo_Work: 0.9583333333333334 },
  },
  lumo02: {
    model: 'characters/lumo02/Lumo_GameRig.glb',
    expressions: 'characters/lumo02/Lumo_GameRig_Expressions.json',
    atlases: ['characters/lumo02/表情图集-单眼-1.png', 'characters/lumo02/表情图集-嘴巴.png'],
    neutral: [],
    clips: { idle: 'Baked_Lumo_Idle', click: 'Baked_LuMo_Jump', work: 'Baked_Lumo_Work', companion: 'Baked_LuMo_Jump', sleep: 'Baked_Lumo_Sleep' },
    headBone: 'DEF-head',
    mounts: ['DEF-head', 'DEF-hand.R', 'DEF-spine.002'],
    uvRect: [0, 0, 1 / 3, 1 / 2],
    durations: {
      Baked_Lumo_Idle: 1.9583333333333333, Baked_LuMo_Jump: 6.208333333333333,
      Baked_Lumo_Sleep: 2.0, Baked_Lumo_Work: 1.9583333333333333,
    },
  },
};

// ---------------------------------------------------------------- helpers

const normalise = (name) => String(name).replace(/\s/g, '_').replace(/[[\].:/]/g, '');

function readGlb(path) {
  const buf = readFileSync(path);
  if (buf.length < 12 || buf.readUInt32LE(0) !== 0x46546c67) throw new Error(`${path}: not a GLB`);
  let off = 12;
  let json = null;
  let bin = null;
  while (off < buf.length) {
    const len = buf.readUInt32LE(off);
    const type = buf.readUInt32LE(off + 4);
    const chunk = buf.subarray(off + 8, off + 8 + len);
    if (type === 0x4e4f534a) json = JSON.parse(chunk.toString('utf8'));
    else if (type === 0x004e4942) bin = chunk;
    off += 8 + len;
  }
  return { json, bin, bytes: buf };
}

function accessorArray({ json, bin }, index) {
  const acc = json.accessors[index];
  const view = json.bufferViews[acc.bufferView];
  const comps = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4 }[acc.type];
  const Ctor = { 5121: Uint8Array, 5123: Uint16Array, 5125: Uint32Array, 5126: Float32Array }[acc.componentType];
  const start = bin.byteOffset + (view.byteOffset || 0) + (acc.byteOffset || 0);
  expect(view.byteStride ?? Ctor.BYTES_PER_ELEMENT * comps).toBe(Ctor.BYTES_PER_ELEMENT * comps);
  return { data: new Ctor(bin.buffer.slice(start, start + acc.count * comps * Ctor.BYTES_PER_ELEMENT)), comps, count: acc.count };
}

function pngSize(path) {
  const b = readFileSync(path);
  expect(b.subarray(1, 4).toString('latin1')).toBe('PNG');
  return { width: b.readUInt32BE(16), height: b.readUInt32BE(20) };
}

// Decodes the 8-bit RGBA, non-interlaced PNGs our painter writes.
function decodePng(path) {
  const b = readFileSync(path);
  const { width, height } = pngSize(path);
  expect([b[24], b[25], b[28]]).toEqual([8, 6, 0]);
  const parts = [];
  for (let off = 8; off < b.length;) {
    const len = b.readUInt32BE(off);
    if (b.toString('latin1', off + 4, off + 8) === 'IDAT') parts.push(b.subarray(off + 8, off + 8 + len));
    off += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(parts));
  const stride = width * 4;
  const out = new Uint8Array(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= 4 ? out[y * stride + x - 4] : 0;
      const up = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y > 0 ? out[(y - 1) * stride + x - 4] : 0;
      let p;
      if (filter === 0) p = 0;
      else if (filter === 1) p = a;
      else if (filter === 2) p = up;
      else if (filter === 3) p = (a + up) >> 1;
      else {
        const pa = Math.abs(up - c); const pb = Math.abs(a - c); const pc = Math.abs(a + up - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? up : c;
      }
      out[y * stride + x] = (v + p) & 255;
    }
  }
  return { width, height, rgba: out };
}

// The stage's checks on an expression file; returns the first problem or null.
function expressionProblem(doc) {
  if (!doc || typeof doc !== 'object' || doc.schemaVersion !== 1 || !(Number.isFinite(doc.fps) && doc.fps > 0)) return 'schema';
  if (!doc.clips || typeof doc.clips !== 'object' || Object.keys(doc.clips).length === 0) return 'clips';
  for (const [name, clip] of Object.entries(doc.clips)) {
    if (!name.trim() || !clip || typeof clip !== 'object' || !(Number.isFinite(clip.duration) && clip.duration > 0)) return `${name}: clip`;
    if (typeof clip.loop !== 'boolean' || typeof clip.autoBlink !== 'boolean' || clip.interpolation !== 'STEP') return `${name}: flags`;
    const keys = clip.tracks && typeof clip.tracks === 'object' ? Object.keys(clip.tracks) : [];
    if (keys.length !== 3) return `${name}: tracks`;
    for (const channel of ['Eye_L', 'Eye_R', 'Mouth']) {
      const track = clip.tracks[channel];
      if (!Array.isArray(track) || track.length === 0) return `${name}/${channel}: missing`;
      let prev = -Infinity;
      for (const [i, ev] of track.entries()) {
        if (!Array.isArray(ev) || ev.length !== 2) return `${name}/${channel}: event`;
        const [t, cell] = ev;
        if (!Number.isFinite(t) || t < 0 || t > clip.duration || t <= prev || (i === 0 && t !== 0)) return `${name}/${channel}: time`;
        if (!Number.isInteger(cell) || cell < 0 || cell > 5) return `${name}/${channel}: cell`;
        prev = t;
      }
    }
  }
  return null;
}

function sampleTrack(track, time) {
  let cell = 0;
  for (const [t, c] of track) if (t <= time) cell = c;
  return cell;
}

// Parses a GLB like the stage: external resources resolve next to the model,
// every resource error is collected. PNG files are checked on disk and stand
// in as textures (Node has no image decoder).
async function loadModel(relPath) {
  const abs = join(ROOT, relPath);
  const errors = [];
  const manager = new LoadingManager();
  manager.onError = (url) => errors.push(url);
  const externals = [];
  manager.addHandler(/\.png$/i, {
    load(url, onLoad, _progress, onError) {
      const file = decodeURIComponent(url);
      externals.push(file);
      try {
        const { width, height } = pngSize(file);
        const tex = new Texture();
        tex.image = { width, height };
        onLoad(tex);
      } catch (e) {
        errors.push(file);
        onError(e);
      }
    },
  });
  const loader = new GLTFLoader(manager);
  const bytes = readFileSync(abs);
  const gltf = await loader.parseAsync(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length), dirname(abs) + '/');
  return { gltf, errors, externals, raw: readGlb(abs) };
}

function collect(root) {
  const meshes = [];
  const bones = [];
  root.traverse((o) => {
    if (o.isMesh) meshes.push(o);
    if (o.isBone) bones.push(o);
  });
  return { meshes, bones };
}

// ---------------------------------------------------------------- characters

describe.each(Object.entries(CHARACTERS))('character %s', (id, p) => {
  let model;
  let expr;
  beforeAll(async () => {
    expr = JSON.parse(readFileSync(join(ROOT, p.expressions), 'utf8'));
    model = await loadModel(p.model);
  });

  it('ships a valid expression file with the expected clips and durations', () => {
    expect(expressionProblem(expr)).toBeNull();
    expect(expr.fps).toBe(24);
    expect(Object.fromEntries(Object.entries(expr.clips).map(([n, c]) => [n, c.duration]))).toEqual(p.durations);
  });

  it('loads without resource errors and matches its expression file clip for clip', () => {
    const { gltf, errors, raw } = model;
    expect(errors).toEqual([]);
    const jsonNames = raw.json.animations.map((a) => a.name);
    const parsedNames = gltf.animations.map((a) => a.name);
    for (const names of [jsonNames, parsedNames]) {
      expect(names.every((n) => typeof n === 'string' && n.length > 0)).toBe(true);
      expect(new Set(names).size).toBe(names.length);
    }
    for (const clip of Object.values(p.clips)) expect(parsedNames).toContain(clip);
    expect([...parsedNames].sort()).toEqual(Object.keys(expr.clips).sort());
    for (const clip of gltf.animations) {
      expect(Math.abs(clip.duration - expr.clips[clip.name].duration)).toBeLessThanOrEqual(DURATION_TOLERANCE);
    }
  });

  it('has exactly one face patch mesh per channel, skinned to the head only', () => {
    const { meshes } = collect(model.gltf.scene);
    const targets = Object.values(PATCHES).map(normalise);
    expect(new Set(targets).size).toBe(3);
    for (const name of targets) {
      const found = meshes.filter((m) => m.name === name);
      expect(found, name).toHaveLength(1);
      const mesh = found[0];
      expect(mesh.isSkinnedMesh).toBe(true);
      const joints = mesh.geometry.getAttribute('skinIndex');
      const weights = mesh.geometry.getAttribute('skinWeight');
      const head = mesh.skeleton.bones.findIndex((b) => b.name === normalise(p.headBone));
      for (let i = 0; i < joints.count; i++) {
        for (let k = 0; k < 4; k++) {
          if (weights.getComponent(i, k) > 0) expect(joints.getComponent(i, k)).toBe(head);
        }
      }
    }
  });

  it('maps each face patch onto exactly its atlas cell', () => {
    const [u0, v0, u1, v1] = p.uvRect;
    const { meshes } = collect(model.gltf.scene);
    for (const name of Object.values(PATCHES).map(normalise)) {
      const uv = meshes.find((m) => m.name === name).geometry.getAttribute('uv');
      let minU = Infinity; let minV = Infinity; let maxU = -Infinity; let maxV = -Infinity;
      for (let i = 0; i < uv.count; i++) {
        minU = Math.min(minU, uv.getX(i)); maxU = Math.max(maxU, uv.getX(i));
        minV = Math.min(minV, uv.getY(i)); maxV = Math.max(maxV, uv.getY(i));
      }
      expect([minU, minV, maxU, maxV].map((x) => +x.toFixed(4)), name).toEqual([u0, v0, u1, v1].map((x) => +x.toFixed(4)));
    }
  });

  it('draws one side only of closed, outward-facing shells (the outline inward)', () => {
    const { json } = model.raw;
    const single = json.meshes.filter((m) => m.primitives.every((pr) => !json.materials[pr.material].doubleSided));
    expect(single.map((m) => m.name).sort()).toEqual(['Lumo_Body', 'Lumo_Nose', 'Lumo_Outline']);
    for (const mesh of single) {
      const at = new Map();
      const points = [];
      const directed = new Map();
      let volume = 0;
      for (const pr of mesh.primitives) {
        const pos = accessorArray(model.raw, pr.attributes.POSITION).data;
        const idx = accessorArray(model.raw, pr.indices).data;
        // Vertices split at colour or UV borders are one point of the surface.
        const id = (v) => {
          const key = `${pos[v * 3].toFixed(5)},${pos[v * 3 + 1].toFixed(5)},${pos[v * 3 + 2].toFixed(5)}`;
          if (!at.has(key)) { at.set(key, points.length); points.push([pos[v * 3], pos[v * 3 + 1], pos[v * 3 + 2]]); }
          return at.get(key);
        };
        for (let t = 0; t < idx.length; t += 3) {
          const tri = [id(idx[t]), id(idx[t + 1]), id(idx[t + 2])];
          for (let k = 0; k < 3; k++) {
            const edge = `${tri[k]}>${tri[(k + 1) % 3]}`;
            directed.set(edge, (directed.get(edge) ?? 0) + 1);
          }
          const [a, b, c] = tri.map((i) => points[i]);
          volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
        }
      }
      // Closed: no edge is the rim of an opening (used by an odd number of faces).
      const rims = [...directed].filter(([edge, n]) => {
        const [a, b] = edge.split('>');
        return (n + (directed.get(`${b}>${a}`) ?? 0)) % 2 === 1;
      });
      expect(rims.length, `${mesh.name}: edges on the rim of an opening`).toBe(0);
      // Wound outward (the outline, an inside-out shell, inward): the signed volume.
      if (mesh.name === 'Lumo_Outline') expect(volume, mesh.name).toBeLessThan(0);
      else expect(volume, mesh.name).toBeGreaterThan(0);
    }
  });

  it('has the head bone and every mount bone exactly once', () => {
    const { bones } = collect(model.gltf.scene);
    const names = bones.map((b) => b.name);
    for (const bone of [p.headBone, ...p.mounts]) {
      expect(names.filter((n) => n.toLowerCase() === normalise(bone).toLowerCase()), bone).toHaveLength(1);
    }
  });

  it('stands upright at a sensible size with real skinning on the body', () => {
    const { gltf } = model;
    gltf.scene.updateMatrixWorld(true);
    const box = new Box3().setFromObject(gltf.scene, true);
    const size = box.getSize(new Vector3());
    expect(size.y).toBeGreaterThan(0.6);
    expect(size.y).toBeLessThan(0.9);
    expect(box.min.y).toBeGreaterThan(-0.02);
    const body = collect(gltf.scene).meshes.filter((m) => m.isSkinnedMesh && m.geometry.getAttribute('position').count > 1000);
    expect(body.length).toBeGreaterThan(0);
    const used = new Set();
    for (const m of body) {
      const joints = m.geometry.getAttribute('skinIndex');
      const weights = m.geometry.getAttribute('skinWeight');
      for (let i = 0; i < joints.count; i++) {
        for (let k = 0; k < 4; k++) if (weights.getComponent(i, k) > 0.05) used.add(m.skeleton.bones[joints.getComponent(i, k)].name);
      }
    }
    for (const bone of ['DEF-head', 'DEF-spine001', 'DEF-handR', 'DEF-handL', 'DEF-thighR', 'DEF-tail03']) expect(used).toContain(bone);
  });

  it('ships face atlases of 3 x 2 square cells', () => {
    for (const rel of p.atlases) {
      const { width, height } = pngSize(join(ROOT, rel));
      expect([width, height], rel).toEqual([1536, 1024]);
      expect(width % 3 === 0 && height % 2 === 0 && width / 3 === height / 2).toBe(true);
    }
  });

  it('draws something in every atlas cell the face tracks use', () => {
    const [eyes, mouth] = p.atlases.map((rel) => decodePng(join(ROOT, rel)));
    const cellInk = (img, cell) => {
      const size = img.height / 2;
      const x0 = (cell % 3) * size; const y0 = Math.floor(cell / 3) * size;
      let ink = 0;
      for (let y = y0; y < y0 + size; y += 2) for (let x = x0; x < x0 + size; x += 2) if (img.rgba[(y * img.width + x) * 4 + 3] > 128) ink++;
      return ink;
    };
    for (let cell = 0; cell < 6; cell++) {
      expect(cellInk(eyes, cell), `eye cell ${cell}`).toBeGreaterThan(200);
      expect(cellInk(mouth, cell), `mouth cell ${cell}`).toBeGreaterThan(100);
    }
  });
});

describe('character details', () => {
  it('lumo01 body uses eight influences through JOINTS_1/WEIGHTS_1 and the colour-corrected materials', () => {
    const raw = readGlb(join(ROOT, CHARACTERS.lumo01.model));
    const body = raw.json.meshes.find((m) => m.name === 'Lumo_Body');
    const materials = body.primitives.map((prim) => raw.json.materials[prim.material].name);
    expect(materials.sort()).toEqual(['MAT_Lumo_Accent_Purple', 'MAT_Lumo_Body_Game', 'MAT_Lumo_Tail_Purple']);
    let beyondFour = 0;
    for (const prim of body.primitives) {
      expect(prim.attributes).toHaveProperty('JOINTS_1');
      expect(prim.attributes).toHaveProperty('WEIGHTS_1');
      const w0 = accessorArray(raw, prim.attributes.WEIGHTS_0);
      const w1 = accessorArray(raw, prim.attributes.WEIGHTS_1);
      for (let i = 0; i < w0.count; i++) {
        let extra = 0; let sum = 0;
        for (let k = 0; k < 4; k++) { extra += w1.data[i * 4 + k]; sum += w0.data[i * 4 + k] + w1.data[i * 4 + k]; }
        expect(Math.abs(sum - 1)).toBeLessThan(0.01);
        if (extra > 0.001) beyondFour++;
      }
      for (const m of raw.json.materials) expect(m.pbrMetallicRoughness?.metallicFactor ?? 1).toBe(0);
    }
    expect(beyondFour).toBeGreaterThan(50);
  }, 30000); // one expect per vertex: slow on a busy machine

  it('lumo02 references its body texture as an external file that exists', async () => {
    const { raw, externals, errors } = await loadModel(CHARACTERS.lumo02.model);
    expect(errors).toEqual([]);
    expect(raw.json.images.map((i) => i.uri)).toEqual(['Textures/Lumo_GameRig/Cat-Body_c9556037__slot00__BaseColor.png']);
    expect(raw.json.images.every((i) => i.bufferView === undefined)).toBe(true);
    expect(externals).toEqual([join(ROOT, 'characters/lumo02/Textures/Lumo_GameRig/Cat-Body_c9556037__slot00__BaseColor.png')]);
  });

  it('lumo01 neutral eye keeps its outline for the page (green above red) and leaves the inside to the iris', () => {
    const img = decodePng(join(ROOT, CHARACTERS.lumo01.neutral[0]));
    let line = 0; let inside = 0;
    for (let i = 0; i < img.width * img.height; i++) {
      const [r, g, b, a] = img.rgba.subarray(i * 4, i * 4 + 4);
      if (a < 250) continue;
      if (r + g + b < 300) { expect(g - r).toBeGreaterThan(0.002 * 255); line++; } else if (g - r <= 0) inside++;
    }
    expect(line).toBeGreaterThan(1000);
    expect(inside).toBeGreaterThan(10000);
    // the painted iris sits inside the eye white: its centre pixel (0.49, 0.425 from the top) is opaque and not line
    const at = (x, y) => img.rgba.subarray((Math.floor(y * img.height) * img.width + Math.floor(x * img.width)) * 4);
    expect(at(0.49, 0.425)[3]).toBe(255);
    expect(at(0.49, 0.425)[1] - at(0.49, 0.425)[0]).toBeLessThanOrEqual(0);
    const mouth = pngSize(join(ROOT, CHARACTERS.lumo01.neutral[1]));
    expect(mouth.width).toBeGreaterThan(0);
  }, 30000); // one expect per outline pixel: slow on a busy machine

  it.each([
    ['lumo01', 'Baked_Lumo_Jump', 0.125, { eyes: 3, mouth: 2 }],
    ['lumo01', 'Baked_Lumo_Idle', 1.0, { eyes: 0, mouth: 0 }],
    ['lumo02', 'Baked_LuMo_Jump', 0.2, { eyes: 2, mouth: 1 }],
    ['lumo02', 'Baked_Lumo_Sleep', 1.0, { eyes: 4, mouth: 0 }],
    ['lumo02', 'Baked_Lumo_Work', 1.0, { eyes: 5, mouth: 5 }],
  ])('%s %s at %ss shows the expected face', (id, clip, time, want) => {
    const expr = JSON.parse(readFileSync(join(ROOT, CHARACTERS[id].expressions), 'utf8'));
    const tracks = expr.clips[clip].tracks;
    expect(sampleTrack(tracks.Eye_L, time)).toBe(want.eyes);
    expect(sampleTrack(tracks.Eye_R, time)).toBe(want.eyes);
    expect(sampleTrack(tracks.Mouth, time)).toBe(want.mouth);
  });

  it('the jump leaves the ground and comes back down', async () => {
    for (const [id, name] of [['lumo01', 'Baked_Lumo_Jump'], ['lumo02', 'Baked_LuMo_Jump']]) {
      const { gltf } = await loadModel(CHARACTERS[id].model);
      const clip = gltf.animations.find((a) => a.name === name);
      const track = clip.tracks.find((t) => t.name === 'root.position');
      expect(track, id).toBeDefined();
      const ys = [];
      for (let i = 1; i < track.values.length; i += 3) ys.push(track.values[i]);
      const rest = ys[0];
      expect(Math.max(...ys) - rest).toBeGreaterThan(0.15);
      expect(Math.abs(ys[ys.length - 1] - rest)).toBeLessThan(1e-4);
    }
  });
});

describe('expression file checks reject broken files', () => {
  const base = () => JSON.parse(readFileSync(join(ROOT, CHARACTERS.lumo01.expressions), 'utf8'));
  it.each([
    ['a track that starts late', (d) => { d.clips.Baked_Lumo_Idle.tracks.Mouth = [[0.1, 0]]; }, 'Baked_Lumo_Idle/Mouth: time'],
    ['two events at the same time', (d) => { d.clips.Baked_Lumo_Work.tracks.Mouth.splice(1, 0, [0, 1]); }, 'Baked_Lumo_Work/Mouth: time'],
    ['cell 6', (d) => { d.clips.Baked_Lumo_Idle.tracks.Eye_L = [[0, 6]]; }, 'Baked_Lumo_Idle/Eye_L: cell'],
    ['cell 2.5', (d) => { d.clips.Baked_Lumo_Idle.tracks.Eye_R = [[0, 2.5]]; }, 'Baked_Lumo_Idle/Eye_R: cell'],
    ['a fourth track', (d) => { d.clips.Baked_Lumo_Idle.tracks.Nose = [[0, 0]]; }, 'Baked_Lumo_Idle: tracks'],
    ['linear interpolation', (d) => { d.clips.Baked_Lumo_Idle.interpolation = 'LINEAR'; }, 'Baked_Lumo_Idle: flags'],
    ['schema 2', (d) => { d.schemaVersion = 2; }, 'schema'],
  ])('%s', (_label, mutate, problem) => {
    const doc = base();
    expect(expressionProblem(doc)).toBeNull();
    mutate(doc);
    expect(expressionProblem(doc)).toBe(problem);
  });
});

// ---------------------------------------------------------------- props and shared copies

describe('accessory models', () => {
  it.each([
    ['Hat.glb', ['Hat'], 0],
    ['Hoe.glb', ['Hoe'], 0],
    ['Stone.glb', ['Stone'], 1],
    ['SP_Lumo02_Work.glb', ['Chair', 'Desk', 'Keyboard', 'Monitor'], 0],
  ])('%s loads with a measurable width', async (file, nodes, minClips) => {
    const { gltf, errors } = await loadModel(`models/accessories/${file}`);
    expect(errors).toEqual([]);
    const names = [];
    gltf.scene.traverse((o) => names.push(o.name));
    for (const n of nodes) expect(names).toContain(n);
    const box = new Box3().setFromObject(gltf.scene);
    expect(box.max.x - box.min.x).toBeGreaterThan(0);
    expect(gltf.animations.length).toBeGreaterThanOrEqual(minClips);
    for (const clip of gltf.animations) {
      expect(clip.duration).toBeGreaterThan(0);
      // looping clips end where they start
      for (const t of clip.tracks) {
        const n = t.getValueSize();
        const first = t.values.slice(0, n); const last = t.values.slice(-n);
        first.forEach((v, i) => expect(Math.abs(v - last[i])).toBeLessThan(1e-4));
      }
    }
  });

  it('the work scene fits lumo02: seat under its hips, keys under its paws', async () => {
    const { gltf } = await loadModel('models/accessories/SP_Lumo02_Work.glb');
    const boxOf = (name) => new Box3().setFromObject(gltf.scene.getObjectByName(name));
    const seat = boxOf('Chair_Cushion'); const desk = boxOf('Desk'); const keys = boxOf('Keyboard');
    expect(seat.containsPoint(new Vector3(0, seat.max.y - 0.005, 0))).toBe(true);
    expect(seat.max.y).toBeGreaterThan(0.08);
    expect(desk.max.y).toBeGreaterThan(seat.max.y + 0.1);
    expect(keys.min.y).toBeGreaterThanOrEqual(desk.max.y - 0.005);
    expect(keys.getCenter(new Vector3()).z).toBeGreaterThan(0.05);
  });
});

describe('shared copies and budget', () => {
  it.each([
    ['expressions/Lumo_GameRig_Expressions.json', 'characters/lumo01/Lumo_GameRig_Expressions.json'],
    ['expressions/Lumo_Eyes_Atlas_v1.png', 'characters/lumo01/Lumo_Eyes_Atlas_v1.png'],
    ['expressions/Lumo_Mouth_Atlas_v1.png', 'characters/lumo01/Lumo_Mouth_Atlas_v1.png'],
    ['expressions/Lumo_Eye.png', 'characters/lumo01/Lumo_Eye.png'],
    ['expressions/Lumo_Mouth.png', 'characters/lumo01/Lumo_Mouth.png'],
    ['models/Lumo_GameRig.glb', 'characters/lumo01/Lumo_GameRig.glb'],
  ])('%s is a copy of %s', (copy, source) => {
    expect(readFileSync(join(ROOT, copy)).equals(readFileSync(join(ROOT, source)))).toBe(true);
  });

  it('timelines.json names its timelines with valid step tracks', () => {
    const doc = JSON.parse(readFileSync(join(ROOT, 'expressions/timelines.json'), 'utf8'));
    expect(Object.keys(doc.timelines).length).toBeGreaterThan(0);
    for (const tl of Object.values(doc.timelines)) {
      const clip = { duration: tl.duration, loop: false, autoBlink: false, interpolation: 'STEP', tracks: tl.tracks };
      expect(expressionProblem({ schemaVersion: 1, fps: 24, clips: { t: clip } })).toBeNull();
    }
  });

  it('stays within the size budget', () => {
    let total = 0;
    const walk = (dir) => {
      for (const e of readdirSync(dir, { withFileTypes: true })) {
        const p = join(dir, e.name);
        if (e.isDirectory()) walk(p); else total += statSync(p).size;
      }
    };
    walk(ROOT);
    for (const c of Object.values(CHARACTERS)) expect(statSync(join(ROOT, c.model)).size).toBeLessThanOrEqual(3 * 1024 * 1024);
    expect(total).toBeLessThanOrEqual(12 * 1024 * 1024);
    expect(existsSync(join(ROOT, 'characters/lumo01/thumbnail.png'))).toBe(true);
    expect(existsSync(join(ROOT, 'characters/lumo02/thumbnail.png'))).toBe(true);
  });
});
