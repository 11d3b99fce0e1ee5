#!/usr/bin/env bash
# Builds everything and runs every test through CTest: the linux build, then the win32 build
# (which takes the Java artifacts from the linux one) with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh linux
status=0
ctest --preset linux --no-tests=error "$@" || status=1
scripts/build.sh win32
ctest --preset win32 --no-tests=error "$@" || status=1
exit $status
