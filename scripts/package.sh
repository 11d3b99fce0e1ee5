#!/usr/bin/env bash
# Builds every target and makes every package into build/packages/: the .deb (linux preset,
# CPack DEB), and for each Windows width a zip and an NSIS installer (win32 and win64 presets,
# CPack ZIP and NSIS).
# A further target is one more preset in the list below (packaging/CMakeLists.txt says what its
# packages hold); an executable of another build that the Windows packages should carry beside
# velkor.exe goes into the win32 configuration's VELKOR_WINDOWS_EXTRA_EXES.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
out=$PWD/build/packages
rm -rf "$out"
mkdir -p "$out"
for preset in linux win32 win64; do
  scripts/build.sh "$preset"
  cpack --config "build/$preset/CPackConfig.cmake" -B "$out"
done
rm -rf "$out/_CPack_Packages"
ls -l "$out"
