#!/bin/sh
# Contact sheets of the preview renders: full size and at the pet's on-screen height (~130 px).
set -eu
DIR=$1
cd "$DIR"
for id in lumo01 lumo02; do
  montage -label '%t' ${id}_turn_*.png -tile 4x -geometry 256x256+4+4 -pointsize 11 "sheet_${id}_turnaround.png"
  montage -label '%t' ${id}_Baked_*.png -tile 6x -geometry 256x256+4+4 -pointsize 11 "sheet_${id}_clips.png"
  montage ${id}_turn_*.png -tile 4x -geometry 160x160+2+2 "sheet_${id}_130px.png"
done
montage sheet_lumo01_turnaround.png sheet_lumo02_turnaround.png sheet_lumo01_clips.png sheet_lumo02_clips.png \
  -tile 1x -geometry +0+6 contact_sheet.png
echo "$DIR/contact_sheet.png"
