// Node names as the glTF loader gives them to scene objects: whitespace becomes "_"
// and the characters [ ] . : / are dropped (they are reserved by animation paths).

/** Normalises a glTF node name the way the glTF loader names scene objects. */
export function normalizeNodeName(name) {
  return String(name).replace(/\s/g, '_').replace(/[[\].:/]/g, '');
}
