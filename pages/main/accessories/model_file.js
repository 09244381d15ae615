// What a prop's model must be before it goes on stage: a glTF file the loader can read
// (a user's file gets a plain refusal instead of the loader's own message) and a
// triangle count a desktop pet can draw every frame.
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

export const TRIANGLE_LIMIT = 500000;
export const NOT_A_MODEL = '文件不是 GLB 模型，请选择 .glb 文件';
export const UNREADABLE_MODEL = '模型文件无法读取，请确认它是完整的 .glb 文件';
export const tooManyTriangles = (count) => `模型有 ${count} 个三角面，超过 ${TRIANGLE_LIMIT} 个的上限，请减面后再导入`;

const GLB_MAGIC = 0x46546c67; // "glTF"

/** Whether the bytes are a binary glTF, or text that opens like a JSON glTF. */
function looksLikeGltf(bytes) {
  const view = new DataView(bytes);
  if (bytes.byteLength >= 12 && view.getUint32(0, true) === GLB_MAGIC) return true;
  const head = new TextDecoder().decode(new Uint8Array(bytes, 0, Math.min(bytes.byteLength, 64)));
  return head.trimStart().startsWith('{');
}

/** Parses a user's model file; fails with a plain text, the loader's own reason going to the log. */
export async function parseModel(bytes) {
  if (!looksLikeGltf(bytes)) throw new Error(NOT_A_MODEL);
  try {
    return await new GLTFLoader().parseAsync(bytes, '');
  } catch (error) {
    console.warn('[Lumo] 模型解析失败', error);
    throw new Error(UNREADABLE_MODEL);
  }
}

/** Triangles drawn for a loaded scene: each mesh (and each instance) counts. */
export function triangleCount(scene) {
  let count = 0;
  scene.traverse((o) => {
    if (!o.isMesh || !o.geometry) return;
    const { index, attributes } = o.geometry;
    const vertices = index ? index.count : (attributes.position?.count ?? 0);
    count += Math.floor(vertices / 3) * (o.isInstancedMesh ? o.count : 1);
  });
  return count;
}

/** Refuses a scene with too many triangles. */
export function checkTriangles(scene) {
  const count = triangleCount(scene);
  if (count >= TRIANGLE_LIMIT) throw new Error(tooManyTriangles(count));
}
