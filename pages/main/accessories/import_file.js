// Turning a user's model file into a new accessory record: the size limit, the name
// taken from the file, a fresh id, and the file's bytes kept as a data URL.
import { slotInfo } from './slots.js';

export const IMPORT_LIMIT_BYTES = 4194304;
export const READ_FAILED = '文件读取失败';
export const CHARACTER_SWITCHED = '角色已切换，请重新导入';
const MB = 1024 * 1024;

/** The refusal for a file over the limit, or null when it fits. */
export function sizeRefusal(size) {
  if (size <= IMPORT_LIMIT_BYTES) return null;
  return `文件 ${(size / MB).toFixed(1)} MB，超过 ${Math.floor(IMPORT_LIMIT_BYTES / MB)} MB 上限`;
}

/** The display name of an imported file: its name without a model extension. */
export function importName(fileName) {
  return String(fileName).replace(/\.(glb|gltf)$/i, '') || '新配饰';
}

export function newAccessoryId(now = Date.now(), random = Math.random()) {
  return `acc_${now.toString(36)}${Math.floor(random * 1296).toString(36)}`;
}

export function importedRecord({ fileName, slot, dataUrl, id = newAccessoryId() }) {
  return {
    id,
    name: importName(fileName),
    slot,
    enabled: true,
    origin: 'file',
    url: fileName,
    data: dataUrl,
    widthRatio: 0.25,
    anchor: [...slotInfo(slot).anchor],
    yawDeg: 0,
    pitchDeg: 0,
    rollDeg: 0,
  };
}

function base64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

/** Reads a file whole: {dataUrl, bytes}; fails with "文件读取失败". */
export async function readFileBytes(file) {
  let buffer;
  try {
    buffer = await file.arrayBuffer();
  } catch {
    throw new Error(READ_FAILED);
  }
  const type = file.type || 'application/octet-stream';
  return { dataUrl: `data:${type};base64,${base64(new Uint8Array(buffer))}`, bytes: buffer };
}

/** The bytes of a base64 data URL. */
export function dataUrlBytes(dataUrl) {
  const comma = dataUrl.indexOf(',');
  const binary = atob(dataUrl.slice(comma + 1));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}
