#!/usr/bin/env bash
# Renders the program's icons from its own drawings: velkor.ico keeps its 32 and 16 bitmaps
# (hand drawn) and gets 48 (a bitmap) and 256 (PNG-compressed, as Windows expects at that size)
# rendered from velkor.svg; the installed program's PNG icons (launcher/resources/icons/NxN.png)
# are 16 and 32 from velkor.ico as they are, the other sizes rendered from velkor.svg. Run after
# changing either drawing; needs librsvg2-bin, imagemagick and python3.
set -euo pipefail
cd "$(dirname "$0")/../launcher/resources"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for size in 22 24 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" icons/velkor.svg -o "icons/${size}x${size}.png"
done
convert icons/48x48.png -define icon:auto-resize=48 "$scratch/48.ico"
python3 - velkor.ico "$scratch/48.ico" icons/256x256.png <<'PY'
import struct, sys
def entries(path):
    d = open(path, "rb").read()
    out = {}
    for i in range(struct.unpack("<H", d[4:6])[0]):
        w, h, colors, _, planes, bits, size, off = struct.unpack("<BBBBHHII", d[6 + 16 * i:22 + 16 * i])
        out[w or 256] = (colors, planes, bits, d[off:off + size])
    return out
ico, small, png = entries(sys.argv[1]), entries(sys.argv[2]), open(sys.argv[3], "rb").read()
chosen = [(32, ico[32]), (16, ico[16]), (48, small[48]), (256, (0, 1, 32, png))]
head = struct.pack("<HHH", 0, 1, len(chosen))
offset, dirs, data = 6 + 16 * len(chosen), b"", b""
for size, (colors, planes, bits, bytes_) in chosen:
    dirs += struct.pack("<BBBBHHII", size % 256, size % 256, colors, 0, planes, bits, len(bytes_), offset + len(data))
    data += bytes_
open(sys.argv[1], "wb").write(head + dirs + data)
PY
for size in 16 32; do
  convert "velkor.ico[$(identify -format '%w\n' velkor.ico | grep -nx "$size" | cut -d: -f1 | head -1 | awk '{print $1-1}')]" \
    -strip "icons/${size}x${size}.png"
done
ls icons
