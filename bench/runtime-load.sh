#!/usr/bin/env bash
# Loader.load on a large archive of real classes against a URLClassLoader loading every class
# of it, in archive order and in the worst order for the definition passes (every class after
# its supertypes), and on a synthetic archive of long chains in that order. Runs alternate, each
# in a fresh JVM; prints medians and ratios. JAVA=path/to/java picks the runtime; AGAINST=DIR, a
# folder of other hosted class files (another commit's build/linux/runtime), adds their
# Loader.load to every round and prints ours against it.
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

# The median of column ${1:-1} of the input.
median() { awk -v c="${1:-1}" '{print $c}' | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

against=${AGAINST:-}
[[ -z $against || -f $against/Loader.class ]] || { echo "AGAINST=$against holds no Loader.class" >&2; exit 1; }
for order in archive-order worst-order deep-chains; do
  jar=$work/$order.jar
  : >"$work/loader.txt"; : >"$work/urlcl.txt"; : >"$work/against.txt"
  for ((i = 0; i < runs; i++)); do
    "$java" -cp "$cp" LoadBench loader "$jar" 2>/dev/null | tail -1 >>"$work/loader.txt"
    "$java" -cp "$cp" LoadBench urlcl "$jar" | tail -1 >>"$work/urlcl.txt"
    [[ -z $against ]] ||
      "$java" -cp "$against:$work/classes" LoadBench loader "$jar" 2>/dev/null | tail -1 >>"$work/against.txt"
  done
  for col in 1 2; do
    kind=wall; ((col == 2)) && kind="CPU "
    l=$(median $col <"$work/loader.txt"); u=$(median $col <"$work/urlcl.txt")
    printf '%-14s %s Loader.load %8.1f ms   URLClassLoader %8.1f ms   ratio %.2f\n' "$order" "$kind" "$l" "$u" \
      "$(echo "$l / $u" | bc -l)"
    if [[ -n $against ]]; then
      a=$(median $col <"$work/against.txt")
      printf '%-14s %s Loader.load of AGAINST %8.1f ms   ours / theirs %.3f\n' "" "$kind" "$a" "$(echo "$l / $a" | bc -l)"
    fi
  done
done
