#!/usr/bin/env bash
# The editor's start to its mapped window under Xvfb: the packed editor without class-data
# sharing, with it on a first start (the archive is written at exit) and on later starts,
# against `java -cp velkor.jar`, and against `java -cp velkor.jar` with a dynamic class-data
# archive of its own made the way the launcher makes one (the floor of the later starts), on
# runtime 17 and on 25 where present. The variants run interleaved, one of each per round;
# medians and p10-p90 spreads, peak RSS, the goal beside each ratio. Each run is ended with
# SIGTERM once its window is mapped.
# Usage: bench/editor-start.sh [RUNS] [JAVA_HOME]...
#        (defaults: 21, the runtimes 17 and 25 of the linux build's tests, its cache entries
#        KESTREL_JAVA17_HOME and KESTREL_JAVA25_HOME)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${DISPLAY:-} ]]; then
  # A virtual display of this run's own; Xvfb names the free display number it took.
  fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  xvfb=$!
  read -r -t 30 number <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
  rm -f "$fifo"
  trap 'kill $xvfb 2>/dev/null' EXIT
  export DISPLAY=:$number
fi
source bench/lib.sh
runs=$(bench_runs "${1:-21}")
shift || true
homes=("$@")
b=build/linux
for f in "$b/velkor" "$b/velkor.jar" "$b/kestrel-pack"; do
  [[ -e $f ]] || { echo "missing $f (build first: cmake --build --preset linux)" >&2; exit 1; }
done
((${#homes[@]})) || read -r -a homes <<<"$(bench_cache $b KESTREL_JAVA17_HOME) $(bench_cache $b KESTREL_JAVA25_HOME)"
work=$b/bench/editor-start
rm -rf "$work"; mkdir -p "$work/app"
bench_build_measure "$work"
BENCH_MEASURE=$PWD/$work/measure
cp -r itemData "$work/"               # both read the catalogs from the working folder
cp "$b/velkor" "$work/app/velkor"     # EXTFLAGS CDS, as built
"$b/kestrel-pack" "$b/velkor" "$work/app/velkor-nocds" --remove EXTFLAGS
jar=$PWD/$b/velkor.jar
cd "$work"

names=(cp cpcds nocds first later)
for home in "${homes[@]}"; do
  [[ -x $home/bin/java ]] || { echo "runtime $home: not installed, skipped"; continue; }
  export JAVA_HOME=$home
  v=$(basename "$home"); rm -rf "runs-$v" "cache-$v"; mkdir -p "runs-$v" "cache-$v"
  feature=$(sed -n 's/^JAVA_VERSION="\(1\.\)\{0,1\}\([0-9]*\).*/\2/p' "$home/release")
  # java -cp with the archive options the launcher gives this runtime (19 and later: the VM keeps
  # the archive itself; 13 to 18: written by the first run, at exit, and used from then on).
  cpjsa=$PWD/cache-$v/cp.jsa
  if ((feature >= 19)); then
    cpcds=(-Xlog:cds=off -XX:+AutoCreateSharedArchive "-XX:SharedArchiveFile=$cpjsa")
  else
    cpcds=(-Xlog:cds=off "-XX:SharedArchiveFile=$cpjsa")
    bench_run /dev/null --window "$home/bin/java" -Xlog:cds=off "-XX:ArchiveClassesAtExit=$cpjsa" -cp "$jar" velkor.Velkor
  fi
  run() {
    case $1 in
      cp)    bench_run "$2" --window "$home/bin/java" -cp "$jar" velkor.Velkor ;;
      cpcds) bench_run "$2" --window "$home/bin/java" "${cpcds[@]}" -cp "$jar" velkor.Velkor ;;
      nocds) bench_run "$2" --window app/velkor-nocds ;;
      first) rm -rf "cache-$v/first"
             XDG_CACHE_HOME=$PWD/cache-$v/first bench_run "$2" --window app/velkor ;;
      later) XDG_CACHE_HOME=$PWD/cache-$v/later bench_run "$2" --window app/velkor ;;
    esac
  }
  for n in "${names[@]}" later; do run "$n" /dev/null; done # file cache warm, the archive written
  ls "cache-$v/later/kestrel/"*.jsa "$cpjsa" >/dev/null || { echo "no archive was written on $home" >&2; exit 1; }
  for ((i = 0; i < runs; i++)); do
    for ((k = 0; k < ${#names[@]}; k++)); do
      n=${names[$(((i + k) % ${#names[@]}))]}
      run "$n" "runs-$v/$n"
    done
  done
  echo "runtime $home ($("$home/bin/java" -version 2>&1 | head -1)); $runs interleaved rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
  bench_line "java -cp velkor.jar" "runs-$v/cp"
  bench_line "java -cp velkor.jar, own archive" "runs-$v/cpcds"
  bench_line "packed, no class-data sharing" "runs-$v/nocds"
  bench_line "packed, CDS, first start" "runs-$v/first"
  bench_line "packed, CDS, later starts" "runs-$v/later"
  goal=0.75
  [[ $v == *25* ]] && goal=0.65
  bench_ratio "later starts, packed / java -cp" "runs-$v/later" "runs-$v/cp" "$goal"
  bench_ratio "first start (archive being written) / java -cp" "runs-$v/first" "runs-$v/cp" 1.15
  bench_ratio "floor: java -cp with its own archive / java -cp" "runs-$v/cpcds" "runs-$v/cp" -
  bench_ratio "later starts, packed / java -cp with its own archive" "runs-$v/later" "runs-$v/cpcds" -
  bench_ratio "no class-data sharing, packed / java -cp" "runs-$v/nocds" "runs-$v/cp" -
done
