#!/usr/bin/env bash
# Prints the launcher's own cost: the time from process start to JNI_CreateJavaVM, measured on
# the packed editor (its real archive and whatever hosted classes exist) with the scripted VM
# library standing in for the runtime. Run on demand: bench/launcher-cost.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh linux >/dev/null
build=build/linux
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app/jre/lib/server"
cp "$build/tests/scriptedjvm/lib/libjvm.so" "$work/app/jre/lib/server/"
cp "$build/velkor" "$work/app/velkor"
g++ -std=c++20 -O2 -o "$work/launcher_cost" bench/launcher_cost.cpp
echo "executable: $(stat -c %s "$work/app/velkor") bytes (resources included)"
env -u DISPLAY -u WAYLAND_DISPLAY SCRIPTEDJVM_LOG="$work/vm.log" \
  "$work/launcher_cost" "$work/app/velkor" "$work/vm.log" "${1:-300}"
