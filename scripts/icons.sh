#!/usr/bin/env bash
# Renders the installed program's PNG icons (launcher/resources/icons/NxN.png) from the editor's
# own icon: 16 and 32 are the bitmaps of velkor.ico as they are, the other sizes the drawing
# velkor.svg. Run after changing either; needs librsvg2-bin and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/../launcher/resources"
for i in 0 1; do
  size=$(identify -format '%w' "velkor.ico[$i]")
  convert "velkor.ico[$i]" -strip "icons/${size}x${size}.png"
done
for size in 22 24 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" icons/velkor.svg -o "icons/${size}x${size}.png"
done
ls icons
