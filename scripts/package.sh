#!/usr/bin/env bash
# Builds every target and makes every package into build/packages/: the .deb (linux preset,
# CPack DEB) and the Windows zip and NSIS installer, which carry both Windows executables (made
# by the win64 preset's CPack, with the win32 preset's velkor.exe as velkor32.exe). The builds
# run in the order their inputs need, so a fresh clone packages in one run: linux (the Java
# archive and classes every target packs), win32 (velkor32.exe), win64.
#
# --sign CERT KEY: signs both Windows executables (as the zip and the installer carry them) and
# the installer with osslsigncode (CERT: the certificate chain, PEM; KEY: its private key, PEM).
# The build folders keep their unsigned velkor.exe: the tests repack it.
set -euo pipefail
cd "$(dirname "$0")/.."
cert="" key=""
if (($#)); then
  if [[ $1 != --sign || $# -ne 3 ]]; then
    echo "usage: scripts/package.sh [--sign CERT KEY]" >&2
    exit 2
  fi
  cert=$(realpath "$2") key=$(realpath "$3")
  [[ -r $cert && -r $key ]] || { echo "package: cannot read $2 or $3" >&2; exit 2; }
fi
scripts/setup.sh
out=$PWD/build/packages
rm -rf "$out"
mkdir -p "$out"

# sign FILE: FILE signed in place (through a temporary file beside it).
sign() {
  osslsigncode sign -certs "$cert" -key "$key" -n Velkor -in "$1" -out "$1.signing" >/dev/null
  mv -f "$1.signing" "$1"
}
# The packages take the signed executables; the builds get their unsigned ones back, with their
# times, whatever happens.
signed=()
restore() {
  local exe
  for exe in "${signed[@]}"; do
    [[ ! -e $exe.unsigned ]] || mv -f "$exe.unsigned" "$exe"
  done
  signed=()
}
trap restore EXIT

for preset in linux win32 win64; do
  scripts/build.sh "$preset"
  [[ $preset != win32 ]] || continue # carried by the win64 packages
  cpack_args=()
  if [[ -n $cert && $preset == win64 ]]; then
    # A stripping install would rewrite the signed files (the builds link them stripped already).
    cpack_args=(-D CPACK_STRIP_FILES=OFF)
    for exe in build/win32/velkor.exe build/win64/velkor.exe; do
      cp -p "$exe" "$exe.unsigned"
      signed+=("$exe")
      sign "$exe"
      touch -r "$exe.unsigned" "$exe"
    done
  fi
  cpack --config "build/$preset/CPackConfig.cmake" -B "$out" "${cpack_args[@]}"
  restore
done
rm -rf "$out/_CPack_Packages"
if [[ -n $cert ]]; then
  for installer in "$out"/*.exe; do
    [[ -e $installer ]] || continue
    sign "$installer"
    # The checksum file CPack wrote beside it names the unsigned bytes.
    if [[ -e $installer.sha256 ]]; then
      (cd "$out" && sha256sum "$(basename "$installer")" >"$(basename "$installer").sha256")
    fi
  done
fi
ls -l "$out"
