#!/usr/bin/env bash
# Start to exit of packed applications against `java -cp` and `java -jar` of the same archive on
# the same runtime, with peak RSS: a trivial archive, and an application whose main touches one
# class of a 3 MB archive (guava.jar and one class of ours), packed eager and LAZY. The variants
# run interleaved, one of each per round; medians and p10-p90 spreads; the goal beside each ratio.
# Usage: bench/runtime-start.sh [RUNS] [JAVA_HOME] [JAR]
#        (defaults: 21, the runtime of `java` on PATH, /usr/share/java/guava.jar)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=$(bench_runs "${1:-21}")
home=${2:-$(dirname "$(dirname "$(readlink -f "$(command -v java)")")")}
big=${3:-/usr/share/java/guava.jar}
b=build/linux
for f in "$b/kestrel" "$b/kestrel-pack" "$b/runtime/Loader.class" "$big"; do
  [[ -e $f ]] || { echo "missing $f (build first: cmake --build --preset linux)" >&2; exit 1; }
done
work=$b/bench/runtime-start
rm -rf "$work"; mkdir -p "$work/classes" "$work/app" "$work/runs"
bench_build_measure "$work"
BENCH_MEASURE=$work/measure

cat >"$work/Trivial.java" <<'JAVA'
public class Trivial { public static void main(String[] args) { System.out.println("started"); } }
JAVA
cat >"$work/OneClass.java" <<'JAVA'
public class OneClass {
    public static void main(String[] args) { System.out.println(com.google.common.base.Strings.repeat("ab", 2)); }
}
JAVA
"$home/bin/javac" --release 8 -Xlint:-options -d "$work/classes" "$work/Trivial.java"
"$home/bin/javac" --release 8 -Xlint:-options -cp "$big" -d "$work/classes" "$work/OneClass.java"
"$home/bin/jar" --create --file "$work/trivial.jar" --main-class Trivial -C "$work/classes" Trivial.class
cp "$big" "$work/one.jar"; chmod u+w "$work/one.jar"
"$home/bin/jar" --update --file "$work/one.jar" --main-class OneClass -C "$work/classes" OneClass.class

pack() { # OUT JAR [--flag WORD]
  local out=$1 jar=$2; shift 2
  "$b/kestrel-pack" "$b/kestrel" "$out" --file JAR "$jar" \
    --file LOADER "$b/runtime/Loader.class" --file TOOLKIT "$b/runtime/Toolkit.class" \
    --file FILELOG "$b/runtime/FileLogStream.class" --file HANDLER "$b/runtime/UncaughtHandler.class" "$@"
}
pack "$work/app/trivial" "$work/trivial.jar"
pack "$work/app/one" "$work/one.jar"
pack "$work/app/one-lazy" "$work/one.jar" --flag LAZY

export JAVA_HOME=$home
unset DISPLAY WAYLAND_DISPLAY
java=$home/bin/java
names=(trivial-packed trivial-cp trivial-jar one-packed one-lazy one-cp one-jar)
run() {
  case $1 in
    trivial-packed) bench_run "$2" "$work/app/trivial" ;;
    trivial-cp)     bench_run "$2" "$java" -cp "$work/trivial.jar" Trivial ;;
    trivial-jar)    bench_run "$2" "$java" -jar "$work/trivial.jar" ;;
    one-packed)     bench_run "$2" "$work/app/one" ;;
    one-lazy)       bench_run "$2" "$work/app/one-lazy" ;;
    one-cp)         bench_run "$2" "$java" -cp "$work/one.jar" OneClass ;;
    one-jar)        bench_run "$2" "$java" -jar "$work/one.jar" ;;
  esac
}
for n in "${names[@]}"; do run "$n" /dev/null; done # warms the file cache
for ((i = 0; i < runs; i++)); do
  # Each round starts at another variant, so that no variant always follows the same one.
  for ((k = 0; k < ${#names[@]}; k++)); do
    n=${names[$(((i + k) % ${#names[@]}))]}
    run "$n" "$work/runs/$n"
  done
done
grep -qx started "$work/app/trivial.log" || { echo "the packed trivial run printed nothing into its log" >&2; exit 1; }
grep -qx abab "$work/app/one-lazy.log" || { echo "the packed LAZY run printed nothing into its log" >&2; exit 1; }

echo "runtime: $home ($("$java" -version 2>&1 | head -1)); $runs interleaved rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "trivial archive ($(stat -c %s "$work/trivial.jar") bytes):"
bench_line "packed" "$work/runs/trivial-packed"
bench_line "java -cp" "$work/runs/trivial-cp"
bench_line "java -jar" "$work/runs/trivial-jar"
echo "one class of a $(($(stat -c %s "$work/one.jar") / 1024)) KiB archive:"
bench_line "packed, eager" "$work/runs/one-packed"
bench_line "packed, LAZY" "$work/runs/one-lazy"
bench_line "java -cp" "$work/runs/one-cp"
bench_line "java -jar" "$work/runs/one-jar"
echo "goals:"
bench_ratio "trivial, packed / java -cp" "$work/runs/trivial-packed" "$work/runs/trivial-cp" 1.0
bench_ratio "one class of a 3 MB archive, LAZY, packed / java -cp" "$work/runs/one-lazy" "$work/runs/one-cp" 1.15
bench_ratio "one class of a 3 MB archive, eager, packed / java -cp" "$work/runs/one-packed" "$work/runs/one-cp" "-"
awk -v a="$(bench_median "$work/runs/one-lazy" 2)" -v b="$(bench_median "$work/runs/one-cp" 2)" 'BEGIN {
  d = (a - b) / 1024
  printf "  %-52s %+5.1f MiB  goal <= +4    %s\n", "peak RSS, LAZY, packed - java -cp", d, (d <= 4 ? "met" : "MISSED") }'
