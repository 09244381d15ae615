// The cross-checks between a character's model, its expression file, its profile
// and its face textures. Each throws an Error with the message the loader reports.
import { normalizeNodeName } from '../../shared/node_names.js';
import { CHANNELS } from '../face/expression_data.js';

export const GLB_MAGIC = 0x46546c67; // "glTF", little-endian
export const NOT_A_GLB = '响应不是有效 GLB；请检查文件路径（开发服务器可能返回了 HTML）';
export const DURATION_TOLERANCE = 0.0001;

/** Throws unless the bytes start with the GLB header magic. */
export function checkGlbMagic(buffer) {
  if (buffer.byteLength < 12 || new DataView(buffer).getUint32(0, true) !== GLB_MAGIC) throw new Error(NOT_A_GLB);
}

function namesUnique(names) {
  return names.every((n) => typeof n === 'string' && n !== '') && new Set(names).size === names.length;
}

/** The profile's clip names that must exist in the model (sleep only when given). */
export function profileClipNames(profile) {
  const a = profile.animations;
  const names = [a.idle, a.click, a.work.clip, a.companionPlaceholder];
  if (a.sleep !== undefined) names.push(a.sleep);
  return names;
}

/**
 * Checks clip names and durations: `jsonClipNames` from the model's JSON, `clips`
 * the parsed clips ({name, duration}), `expressions` the validated expression data.
 */
export function checkClips(profile, jsonClipNames, clips, expressions) {
  if (!namesUnique(jsonClipNames)) throw new Error('GLB 动画名称为空或重复');
  if (!namesUnique(clips.map((c) => c.name))) throw new Error('解析后的动画名称为空或重复');
  const byName = new Map(clips.map((c) => [c.name, c]));
  for (const name of profileClipNames(profile)) {
    if (!byName.has(name)) throw new Error(`配置指向不存在的动画 ${name}`);
  }
  const url = profile.expressionsUrl;
  for (const clip of clips) {
    const face = expressions.clips[clip.name];
    if (!Object.hasOwn(expressions.clips, clip.name)) throw new Error(`${clip.name}: ${url} 缺少对应动画`);
    if (Math.abs(face.duration - clip.duration) > DURATION_TOLERANCE) {
      throw new Error(`${clip.name}: GLB 时长 ${clip.duration} 与 ${url} 时长 ${face.duration} 不一致`);
    }
  }
  for (const name of Object.keys(expressions.clips)) {
    if (!byName.has(name)) throw new Error(`${url} 包含 GLB 不存在的动画 ${name}`);
  }
}

/** The profile's face-patch names, normalised; throws when two of them collide. */
export function patchNames(profile) {
  const names = CHANNELS.map((c) => normalizeNodeName(profile.expressions.meshes[c]));
  if (new Set(names).size !== names.length) throw new Error('三个表情通道不能映射到同一个网格');
  return names;
}

/**
 * Checks the scene's nodes: `nodes` is a list of {name (glTF node name), isMesh,
 * isBone}. Each face channel needs exactly one mesh and the head bone must exist.
 * Returns the bones by normalised name.
 */
export function checkNodes(profile, nodes) {
  const names = patchNames(profile);
  const counts = names.map(() => 0);
  const bones = new Map();
  for (const node of nodes) {
    const name = normalizeNodeName(node.name ?? '');
    if (node.isBone) bones.set(name, node);
    if (node.isMesh) {
      const i = names.indexOf(name);
      if (i >= 0) counts[i] += 1;
    }
  }
  CHANNELS.forEach((channel, i) => {
    if (counts[i] !== 1) throw new Error(`${channel}: 预期恰好一个 ${names[i]} 网格，实际 ${counts[i]}`);
  });
  const head = profile.display.headBone;
  if (!bones.has(normalizeNodeName(head))) throw new Error(`缺少头部骨骼 ${head}`);
  return bones;
}

/** Throws unless an atlas is a 3×2 grid of square cells. */
export function checkAtlasSize(width, height) {
  if (width % 3 !== 0 || height % 2 !== 0 || width / 3 !== height / 2) {
    throw new Error(`图集尺寸 ${width}×${height} 不符合 3×2 正方形格子`);
  }
}

/**
 * The loader's error form: messages that already start with "[<id>]" pass unchanged,
 * others become "[<id>] <url>: <message>"; a thrown non-error gets a fixed message.
 */
export function characterError(characterId, url, error) {
  const message = error instanceof Error ? error.message : '资源读取或图片解码失败';
  if (message.startsWith(`[${characterId}]`)) return error instanceof Error ? error : new Error(message);
  return new Error(`[${characterId}] ${url}: ${message}`);
}
