#!/usr/bin/env bash
# Builds every target and makes every package into build/packages/: the .deb (linux preset,
# CPack DEB) and the Windows zip and NSIS installer, which carry both Windows executables (made
# by the win64 preset's CPack, with the win32 preset's velkor.exe as velkor32.exe).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
out=$PWD/build/packages
rm -rf "$out"
mkdir -p "$out"
scripts/build.sh win32
for preset in linux win64; do
  scripts/build.sh "$preset"
  cpack --config "build/$preset/CPackConfig.cmake" -B "$out"
done
rm -rf "$out/_CPack_Packages"
ls -l "$out"
