#!/usr/bin/env bash
# Runs one Wine test script (default: the single-instance and forwarding test) RUNS times,
# PARALLEL at a time, each slot in a Wine session of its own, while every CPU is kept busy by
# busy loops at normal priority for the duration of the check only. Prints each run's result and
# how many passed. Run on demand, after scripts/build.sh linux and win32 (or win64):
#   bench/wine-under-load.sh [RUNS] [PARALLEL] [SCRIPT] [win32|win64]
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20} parallel=${2:-4} script=${3:-instance} target=${4:-win32}
root=$PWD
build=$root/build/$target
kept=$build/wine-under-load # the scratch folders of failed runs, for a look afterwards
rm -rf "$kept"
[[ -x $build/kestrel.exe ]] || { echo "build $target first" >&2; exit 2; }
# In the build tree, not the shared temporary folder: a folder other users can change (as
# Wine sees /tmp) is one the launcher passes over, and the runtime tests would fail.
work=$(mktemp -d "$build/wine-under-load.XXXXXX")
loops=()
stop() {
  local pid
  for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null; done
  for slot in "$work"/slot*; do
    [[ -d $slot ]] && tests/win32/wine-session.sh stop "$slot/session" >/dev/null 2>&1
  done
  rm -rf "$work"
}
trap stop EXIT

bits=32
[[ $target == win64 ]] && bits=64
objdump=$(ls /usr/bin/*-w64-mingw32-objdump | grep "$([[ $bits == 64 ]] && echo x86_64 || echo i686)" | head -1)

# One slot: its own session, then its share of the runs one after another.
slot() {
  local n=$1 count=$2 dir=$work/slot$1 i
  mkdir -p "$dir"
  tests/win32/wine-session.sh start "$dir/session" "$target" >"$dir/session.log" 2>&1 ||
    { echo "slot $n: no Wine session"; return; }
  for ((i = 1; i <= count; i++)); do
    rm -rf "$dir/scratch" && mkdir -p "$dir/scratch"
    local start=$SECONDS rc=0
    (cd "$dir/scratch" && env W32_BITS=$bits W32_OTHER_JVM="$build/tests/win32/vm-other/jvm.dll" \
      W32_SESSION="$dir/session" W32_STUB="$build/kestrel.exe" W32_PACK="$build/kestrel-pe-pack" \
      W32_WINRUN="$build/tests/win32/winrun.exe" W32_DDEPEER="$build/tests/win32/ddepeer.exe" \
      W32_CONSOLEPROBE="$build/tests/win32/consoleprobe.exe" W32_OLD_UNINSTALLER="$build/tests/win32/old/Uninstall.exe" \
      W32_SOURCE="$root" W32_BUILD="$build" \
      W32_JVM="$build/tests/win32/vm/jvm.dll" W32_PLANTED_JVM="$build/tests/win32/planted/jvm.dll" \
      W32_OBJDUMP="$objdump" W32_JAVA_DIR="$root/build/linux" W32_VELKOR="$build/velkor.exe" \
      W32_SCRATCH="$dir/scratch" bash "$root/tests/win32/${script}_test.sh") >"$dir/run$i.log" 2>&1 || rc=$?
    local notes
    notes=$(grep -c '^note:' "$dir/run$i.log")
    echo "slot $n run $i: $([[ $rc == 0 ]] && echo pass || echo "FAIL (see below)") in $((SECONDS - start)) s, $notes line(s) sent again"
    if [[ $rc != 0 ]]; then
      grep -E '^FAIL' "$dir/run$i.log" | head -5 | sed 's/^/    /'
      mkdir -p "$kept" && cp -r "$dir/scratch" "$kept/slot$n-run$i" && cp "$dir/run$i.log" "$kept/slot$n-run$i/"
    fi
  done
  tests/win32/wine-session.sh stop "$dir/session" >/dev/null 2>&1
}

cpus=$(nproc)
for ((i = 0; i < cpus; i++)); do
  (while :; do :; done) &
  loops+=($!)
done
echo "load: $cpus busy loops at normal priority; $runs runs of $script, $parallel at a time ($target)"
per=$(( (runs + parallel - 1) / parallel ))
left=$runs
slots=()
for ((n = 1; n <= parallel && left > 0; n++)); do
  count=$((left < per ? left : per))
  left=$((left - count))
  slot "$n" "$count" >"$work/slot$n.out" 2>&1 &
  slots+=($!)
done
wait "${slots[@]}"
cat "$work"/slot*.out
passed=$(cat "$work"/slot*.out | grep -c ': pass in')
echo "passed: $passed of $runs"
((passed == runs))
