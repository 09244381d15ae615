// Loads a character's expression file, model and face textures, and cross-checks
// them against each other and against the profile. Nothing partial is returned:
// any failure releases what was already loaded.
import { LinearFilter, LoadingManager, SRGBColorSpace, TextureLoader } from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { assetUrl, faceTextureList } from '../../shared/characters.js';
import { validateExpressionFile } from '../face/expression_data.js';
import { characterError, checkAtlasSize, checkClips, checkGlbMagic, checkNodes } from './asset_checks.js';

async function fetchOk(url, fetchImpl) {
  const response = await fetchImpl(url);
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response;
}

function parseGlb(buffer, folder) {
  const errors = [];
  const manager = new LoadingManager();
  manager.onError = (url) => errors.push(url);
  const loader = new GLTFLoader(manager);
  return new Promise((resolve, reject) => {
    loader.parse(buffer, folder, (gltf) => resolve({ gltf, errors }), reject);
  });
}

/** A read started now and awaited later: `value()` gives its result or throws its
 * error, `ended` settles either way; a failure nobody awaits is not reported as unhandled. */
function settled(promise) {
  const ended = promise.then(() => {}, () => {});
  return { value: () => promise, ended };
}

function loadTexture(url) {
  return new Promise((resolve, reject) => {
    new TextureLoader().load(url, resolve, undefined, () => reject(new Error('资源读取或图片解码失败')));
  });
}

function releaser(state) {
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const seen = new Set();
    const once = (thing) => {
      if (!thing || seen.has(thing)) return false;
      seen.add(thing);
      return true;
    };
    const disposeTexture = (texture) => {
      if (!once(texture)) return;
      const image = texture.image;
      if (image && typeof image.close === 'function') image.close();
      texture.dispose();
    };
    state.gltf?.scene.traverse((object) => {
      if (object.geometry && once(object.geometry)) object.geometry.dispose();
      const materials = Array.isArray(object.material) ? object.material : [object.material];
      for (const material of materials) {
        if (!once(material)) continue;
        for (const value of Object.values(material)) if (value?.isTexture) disposeTexture(value);
        material.dispose();
      }
      if (object.skeleton && once(object.skeleton)) object.skeleton.dispose();
    });
    for (const texture of state.textures.values()) disposeTexture(texture);
  };
}

/** The scene's nodes with their glTF node names, for the name checks. */
function sceneNodes(gltf) {
  const nodes = [];
  const jsonNodes = gltf.parser.json.nodes ?? [];
  gltf.scene.traverse((object) => {
    const index = gltf.parser.associations.get(object)?.nodes;
    const name = index !== undefined && jsonNodes[index]?.name !== undefined ? jsonNodes[index].name : object.name;
    nodes.push({ name, isMesh: Boolean(object.isMesh), isBone: Boolean(object.isBone) });
  });
  return nodes;
}

/**
 * Loads and checks a character's assets: {profile, gltf, expressions, textures (URL path
 * → texture), dispose()}. Errors start with "[<characterId>]".
 */
export async function loadCharacterAssets(profile, { fetchImpl = globalThis.fetch.bind(globalThis), base = '/' } = {}) {
  const state = { gltf: null, textures: new Map() };
  const dispose = releaser(state);
  // Every file is asked for at once, so that reading and decoding overlap the model's
  // parse; each is still taken in turn, so a failure names the first file that failed.
  const modelUrl = assetUrl(profile.modelUrl, base);
  const expressionsRead = settled(fetchOk(assetUrl(profile.expressionsUrl, base), fetchImpl).then((r) => r.json()));
  const modelRead = settled(fetchOk(modelUrl, fetchImpl).then((r) => r.arrayBuffer()));
  const textureReads = faceTextureList(profile).map((path) => [path, settled(loadTexture(assetUrl(path, base)).then((texture) => {
    state.textures.set(path, texture);
    return texture;
  }))]);
  let current = profile.expressionsUrl;
  try {
    const expressions = validateExpressionFile(profile, await expressionsRead.value());

    current = profile.modelUrl;
    const buffer = await modelRead.value();
    performance.mark('lumo:model-read'); // start-up timeline, read by bench/stage/model_start.py
    checkGlbMagic(buffer);
    const { gltf, errors } = await parseGlb(buffer, modelUrl.slice(0, modelUrl.lastIndexOf('/') + 1));
    performance.mark('lumo:model-parsed'); // start-up timeline, read by bench/stage/model_start.py
    state.gltf = gltf;
    if (errors.length > 0) throw new Error(`GLB 内部资源加载失败：${errors.join(', ')}`);
    const jsonClipNames = (gltf.parser.json.animations ?? []).map((a) => a.name);
    checkClips(profile, jsonClipNames, gltf.animations, expressions);
    checkNodes(profile, sceneNodes(gltf));

    const atlases = new Set([profile.expressions.eyesUrl, profile.expressions.mouthUrl]);
    for (const [path, read] of textureReads) {
      current = path;
      const texture = await read.value();
      texture.flipY = false;
      texture.colorSpace = SRGBColorSpace;
      texture.generateMipmaps = false;
      texture.minFilter = LinearFilter;
      texture.magFilter = LinearFilter;
      texture.needsUpdate = true;
      if (atlases.has(path)) checkAtlasSize(texture.image.width, texture.image.height);
    }
    return { profile, gltf, expressions, textures: state.textures, dispose };
  } catch (error) {
    // Released once every read has ended, so a texture that arrives late is released too.
    await Promise.all(textureReads.map(([, read]) => read.ended));
    dispose();
    throw characterError(profile.id, current, error);
  }
}
