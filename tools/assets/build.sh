#!/bin/sh
# Regenerates every file under assets/ from the scripts in this folder.
#   tools/assets/build.sh            build the assets
#   tools/assets/build.sh --render   also write preview renders and a contact sheet to $LUMO_RENDERS
#   tools/assets/build.sh --twice    build the models a second time and fail unless every GLB is byte-identical
# Needs Debian's blender (3.4), python3-numpy and imagemagick.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
ASSETS=$(cd "$HERE/../.." && pwd)/assets
WORK=${LUMO_WORK:-$HERE/.build}
RENDERS=${LUMO_RENDERS:-/tmp/lumo-renders}
PY=/usr/bin/python3
# Byte-identical GLBs: a fixed hash seed (the glTF exporter walks sets of names,
# whose order would otherwise change from run to run) and one thread (normals
# summed by several threads come out a bit different from run to run).
export PYTHONHASHSEED=0
BLENDER="blender -b -t 1 --factory-startup --python-use-system-env --python-exit-code 1"
mkdir -p "$WORK" "$ASSETS"

echo "faces, textures and expression files"
$PY "$HERE/paint.py" "$ASSETS"
$PY "$HERE/expressions.py" "$ASSETS"
for id in lumo01 lumo02; do
  echo "character $id"
  $BLENDER -P "$HERE/build_character.py" -- "$id" "$ASSETS" "$WORK" >"$WORK/$id.log" 2>&1 || { tail -20 "$WORK/$id.log" >&2; exit 1; }
done
echo "props"
$BLENDER -P "$HERE/build_props.py" -- "$ASSETS" "$WORK" >"$WORK/props.log" 2>&1 || { tail -20 "$WORK/props.log" >&2; exit 1; }
echo "thumbnails"
$BLENDER -P "$HERE/thumbnail.py" -- "$ASSETS" "$WORK" >"$WORK/thumbnails.log" 2>&1 || { tail -20 "$WORK/thumbnails.log" >&2; exit 1; }

echo "shared copies of lumo01"
mkdir -p "$ASSETS/expressions" "$ASSETS/models"
for f in Lumo_GameRig_Expressions.json Lumo_Eyes_Atlas_v1.png Lumo_Mouth_Atlas_v1.png Lumo_Eye.png Lumo_Mouth.png; do
  cp "$ASSETS/characters/lumo01/$f" "$ASSETS/expressions/$f"
done
cp "$ASSETS/characters/lumo01/Lumo_GameRig.glb" "$ASSETS/models/Lumo_GameRig.glb"

if [ "${1:-}" = "--twice" ]; then
  echo "second build: the models must come out byte for byte the same"
  AGAIN=$WORK/again
  rm -rf "$AGAIN" && mkdir -p "$AGAIN/work" && cp -r "$ASSETS" "$AGAIN/assets"
  for id in lumo01 lumo02; do
    $BLENDER -P "$HERE/build_character.py" -- "$id" "$AGAIN/assets" "$AGAIN/work" >"$AGAIN/$id.log" 2>&1 || { tail -20 "$AGAIN/$id.log" >&2; exit 1; }
  done
  $BLENDER -P "$HERE/build_props.py" -- "$AGAIN/assets" "$AGAIN/work" >"$AGAIN/props.log" 2>&1 || { tail -20 "$AGAIN/props.log" >&2; exit 1; }
  for f in characters/lumo01/Lumo_GameRig.glb characters/lumo02/Lumo_GameRig.glb models/accessories/Hat.glb \
           models/accessories/Hoe.glb models/accessories/Stone.glb models/accessories/SP_Lumo02_Work.glb; do
    cmp "$ASSETS/$f" "$AGAIN/assets/$f" || { echo "not reproducible: $f" >&2; exit 1; }
  done
  echo "all GLBs byte-identical"
fi

if [ "${1:-}" = "--render" ]; then
  echo "preview renders in $RENDERS"
  rm -rf "$RENDERS" && mkdir -p "$RENDERS"
  $BLENDER -P "$HERE/render.py" -- "$WORK" "$RENDERS" >"$WORK/render.log" 2>&1 || { tail -20 "$WORK/render.log" >&2; exit 1; }
  "$HERE/contact_sheet.sh" "$RENDERS"
fi
echo done
