#!/usr/bin/env bash
# Start-to-exit of a trivial packed application against `java -cp` of the same archive on the
# same runtime. Runs alternate; prints both medians and their ratio.
# Usage: bench/runtime-start.sh [RUNS] [JAVA_HOME]   (defaults: 21, the runtime of `java` on PATH)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}
home=${2:-$(dirname "$(dirname "$(readlink -f "$(command -v java)")")")}
b=build/linux
for f in "$b/kestrel" "$b/kestrel-pack" "$b/runtime/Loader.class"; do
  [[ -e $f ]] || { echo "build first: cmake --build --preset linux ($f missing)" >&2; exit 1; }
done
work=$b/bench/runtime-start
rm -rf "$work"; mkdir -p "$work/classes" "$work/app"
cat >"$work/Trivial.java" <<'JAVA'
public class Trivial { public static void main(String[] args) { System.out.println("started"); } }
JAVA
"$home/bin/javac" --release 8 -Xlint:-options -d "$work/classes" "$work/Trivial.java"
printf 'Main-Class: Trivial\n' >"$work/manifest.txt"
"$home/bin/jar" cfm "$work/trivial.jar" "$work/manifest.txt" -C "$work/classes" .
"$b/kestrel-pack" "$b/kestrel" "$work/app/trivial" --file JAR "$work/trivial.jar" \
  --file LOADER "$b/runtime/Loader.class" --file TOOLKIT "$b/runtime/Toolkit.class" \
  --file FILELOG "$b/runtime/FileLogStream.class" --file HANDLER "$b/runtime/UncaughtHandler.class"

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
: >"$work/packed.txt"; : >"$work/plain.txt"
export JAVA_HOME=$home
unset DISPLAY WAYLAND_DISPLAY
for ((i = 0; i < runs + 1; i++)); do
  t0=$(now); "$work/app/trivial" >/dev/null; t1=$(now)
  "$home/bin/java" -cp "$work/trivial.jar" Trivial >/dev/null; t2=$(now)
  ((i == 0)) && continue   # the first round warms the file cache
  echo $(((t1 - t0) / 1000)) >>"$work/packed.txt"
  echo $(((t2 - t1) / 1000)) >>"$work/plain.txt"
done
grep -qx started "$work/app/trivial.log" || { echo "packed run printed nothing into its log" >&2; exit 1; }
p=$(median <"$work/packed.txt"); q=$(median <"$work/plain.txt")
echo "runtime: $home"
printf 'packed start %.1f ms   java -cp %.1f ms   ratio %.2f\n' "$(echo "$p / 1000" | bc -l)" \
  "$(echo "$q / 1000" | bc -l)" "$(echo "$p / $q" | bc -l)"
