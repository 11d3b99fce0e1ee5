#!/usr/bin/env bash
# Loader.load on a large archive of real classes against a URLClassLoader loading every class
# of it, in archive order and in the worst order for the definition passes (every class after
# its supertypes). Runs alternate, each in a fresh JVM; prints medians and ratios.
# Usage: bench/runtime-load.sh [RUNS] [JAR]   (defaults: 11, /usr/share/java/guava.jar)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-11}
src=${2:-/usr/share/java/guava.jar}
java=${JAVA:-java}
classes=build/linux/runtime
[[ -f $classes/Loader.class ]] || { echo "build first: cmake --build --preset linux" >&2; exit 1; }
work=build/linux/bench/runtime-load
mkdir -p "$work/classes"
javac -nowarn -d "$work/classes" -cp "$classes" bench/runtime/LoadBench.java
cp="$classes:$work/classes"
echo "archive: $src"
"$java" -cp "$cp" LoadBench prepare "$src" "$work"

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

for order in archive-order worst-order; do
  jar=$work/$order.jar
  : >"$work/loader.txt"; : >"$work/urlcl.txt"
  for ((i = 0; i < runs; i++)); do
    "$java" -cp "$cp" LoadBench loader "$jar" 2>/dev/null | tail -1 >>"$work/loader.txt"
    "$java" -cp "$cp" LoadBench urlcl "$jar" | tail -1 >>"$work/urlcl.txt"
  done
  l=$(median <"$work/loader.txt"); u=$(median <"$work/urlcl.txt")
  printf '%-14s Loader.load %8.1f ms   URLClassLoader %8.1f ms   ratio %.2f\n' "$order" "$l" "$u" \
    "$(echo "$l / $u" | bc -l)"
done
