#!/usr/bin/env bash
# The launcher's own work above the exec floor: spawn to JNI_CreateJavaVM of the packed editor
# and of a packed 3 MB archive, against a program that only loads the same VM library (the
# scripted one of tests/scriptedjvm/, which stands in for the runtime). Interleaved runs; medians
# and p10-p90 spreads; the goal beside the figure.
# Usage: bench/launcher-cost.sh [RUNS] [JAR]   (defaults: 101, /usr/share/java/guava.jar)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${1:-101}
big=${2:-/usr/share/java/guava.jar}
scripts/build.sh linux >/dev/null
b=build/linux
[[ -f $big ]] || { echo "missing $big (Debian libguava-java)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app/jre/lib/server"
# The editor needs a runtime of version 8 or later: the stand-in says which it is.
echo 'JAVA_VERSION="17.0.15"' >"$work/app/jre/release"
jvm=$work/app/jre/lib/server/libjvm.so
cp "$b/tests/scriptedjvm/lib/libjvm.so" "$jvm"
cp "$b/velkor" "$work/app/velkor"
"$b/kestrel-pack" "$b/velkor" "$work/app/big" --file JAR "$big" --remove EXTFLAGS --allow-incomplete
jni=$(bench_cache $b JAVA_INCLUDE_PATH) jni_md=$(bench_cache $b JAVA_INCLUDE_PATH2)
g++ -std=c++20 -O2 -I"$jni" -I"$jni_md" -static-libstdc++ -static-libgcc -o "$work/floor" \
  bench/exec_floor.cpp -ldl
g++ -std=c++20 -O2 -o "$work/launcher_cost" bench/launcher_cost.cpp
echo "editor: $(stat -c %s "$work/app/velkor") bytes; big: $(stat -c %s "$work/app/big") bytes (resources included)"
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY SCRIPTEDJVM_LOG="$work/vm.log" "$work/launcher_cost" "$work/vm.log" "$runs" \
  "exec floor=$work/floor,$jvm" "packed editor=$work/app/velkor" "packed 3 MB archive=$work/app/big")
echo "$out"
above=$(awk '/packed 3 MB archive/ {print $(NF-1)}' <<<"$out")
awk -v a="$above" 'BEGIN { printf "goal: the launcher'"'"'s own work above the floor, 3 MB archive <= 1000 us: %.0f us %s\n",
  a, (a <= 1000 ? "met" : "MISSED") }'
