#!/usr/bin/env bash
# Builds everything and runs every test through CTest: the linux build, then the win32 and the
# win64 builds (which take the Java artifacts from the linux one), each with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
export KESTREL_WERROR=${KESTREL_WERROR:-ON} # a warning fails the build here
scripts/setup.sh
scripts/build.sh linux
status=0
ctest --preset linux --no-tests=error "$@" || status=1
for target in win32 win64; do
  scripts/build.sh $target
  ctest --preset $target --no-tests=error "$@" || status=1
done
exit $status
