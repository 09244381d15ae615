#!/usr/bin/env bash
# Renders the application icon's PNG sizes from the drawn SVG (needs rsvg-convert from
# Debian's librsvg2-bin). The PNGs are committed; rerun this after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert -w "$size" -h "$size" app.lumo.Lumo.svg -o "${size}x${size}/app.lumo.Lumo.png"
done
