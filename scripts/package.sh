#!/usr/bin/env bash
# Builds every target and makes every package into build/packages/: the .deb (linux preset,
# CPack DEB), and for each Windows width a zip and an NSIS installer (win32 and win64 presets,
# CPack ZIP and NSIS).
# A further target is one more preset in the list below (packaging/CMakeLists.txt says what its
# packages hold); an executable of another build that the Windows packages should carry beside
# velkor.exe goes into the win32 configuration's VELKOR_WINDOWS_EXTRA_EXES.
#
# --sign CERT KEY: signs velkor.exe of both widths (inside the zips and installers too) and the
# installers with osslsigncode (CERT: the certificate chain, PEM; KEY: its private key, PEM).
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
restore=""
trap '[[ -z $restore || ! -e $restore.unsigned ]] || mv -f "$restore.unsigned" "$restore"' EXIT

for preset in linux win32 win64; do
  scripts/build.sh "$preset"
  exe=build/$preset/velkor.exe
  cpack_args=()
  if [[ -n $cert && -e $exe ]]; then
    # A stripping install would rewrite the signed file (the build links it stripped already).
    cpack_args=(-D CPACK_STRIP_FILES=OFF)
    # The packages take the signed executable; the build keeps the unsigned one, with its time.
    cp -p "$exe" "$exe.unsigned"
    restore=$exe
    sign "$exe"
    touch -r "$exe.unsigned" "$exe"
  fi
  cpack --config "build/$preset/CPackConfig.cmake" -B "$out" "${cpack_args[@]}"
  if [[ -n $restore ]]; then
    mv -f "$restore.unsigned" "$restore"
    restore=""
  fi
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
