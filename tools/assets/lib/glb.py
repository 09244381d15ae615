"""Small glTF container helpers (pure Python)."""
import json
import struct

GLB_MAGIC = 0x46546C67
CHUNK_JSON = 0x4E4F534A
CHUNK_BIN = 0x004E4942


def _pad(data, fill):
    return data + fill * ((4 - len(data) % 4) % 4)


def write_glb(path, doc, binary):
    js = _pad(json.dumps(doc, separators=(',', ':'), ensure_ascii=False).encode('utf-8'), b' ')
    bn = _pad(binary, b'\0')
    total = 12 + 8 + len(js) + (8 + len(bn) if bn else 0)
    with open(path, 'wb') as f:
        f.write(struct.pack('<III', GLB_MAGIC, 2, total))
        f.write(struct.pack('<II', len(js), CHUNK_JSON))
        f.write(js)
        if bn:
            f.write(struct.pack('<II', len(bn), CHUNK_BIN))
            f.write(bn)


def read_glb(path):
    with open(path, 'rb') as f:
        data = f.read()
    magic, _, _ = struct.unpack_from('<III', data, 0)
    assert magic == GLB_MAGIC, path
    off = 12
    doc, binary = None, b''
    while off < len(data):
        ln, kind = struct.unpack_from('<II', data, off)
        chunk = data[off + 8: off + 8 + ln]
        if kind == CHUNK_JSON:
            doc = json.loads(chunk.decode('utf-8'))
        elif kind == CHUNK_BIN:
            binary = chunk
        off += 8 + ln
    return doc, binary


def pack_separate(gltf_path, out_path, image_uris):
    """Turns a .gltf + .bin export into one GLB whose images stay external.

    image_uris maps the exported image name to the relative URI the GLB
    should reference instead.
    """
    import os
    with open(gltf_path, encoding='utf-8') as f:
        doc = json.load(f)
    folder = os.path.dirname(gltf_path)
    assert len(doc.get('buffers', [])) == 1
    with open(os.path.join(folder, doc['buffers'][0]['uri']), 'rb') as f:
        binary = f.read()
    doc['buffers'][0] = {'byteLength': len(binary)}
    for img in doc.get('images', []):
        img['uri'] = image_uris[img['name']]
        img.pop('bufferView', None)
    doc.setdefault('asset', {})['generator'] = doc['asset'].get('generator', '') + ' + lumo pack'
    write_glb(out_path, doc, binary)
