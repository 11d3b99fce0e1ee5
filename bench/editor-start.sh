#!/usr/bin/env bash
# The editor's start to its mapped window under Xvfb: the packed editor without class-data
# sharing, with it on a first start and on later starts, against `java -cp velkor.jar`, against
# `java -cp velkor.jar` with a dynamic class-data archive of its own made the way the launcher
# makes one, and on runtimes with an AOT cache against `java -cp velkor.jar` with an AOT cache of
# its own, trained the way the launcher trains (a recording run, then the create step), on
# runtime 17 and on 25 where present. The variants run interleaved, one of each per round;
# medians and p10-p90 spreads, peak RSS, the time from the end signal to the process's end, the
# goal beside each figure. Each run is ended with SIGTERM once its window is mapped; after a
# packed first start the benchmark waits for the AOT cache's assembly, which runs detached, and
# reports how long it took. Last, the cache folder after 20 rebuilt executables on each runtime.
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
root=$PWD
cd "$work"

# Waits until the cache folder $1 holds no temporaries (an AOT cache being assembled); prints the
# microseconds it took.
wait_assembly() {
  local t0 t1
  t0=$(date +%s%N)
  for ((w = 0; w < 2400; w++)); do
    compgen -G "$1/*.tmp" >/dev/null || break
    sleep 0.05
  done
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
}

# "  LABEL  A  goal <= B + 4 MiB  met|MISSED" for the median peak RSS of A against B.
rss_goal() {
  local a b
  a=$(bench_median "$2" 2); b=$(bench_median "$3" 2)
  awk -v l="$1" -v a="$a" -v b="$b" \
    'BEGIN { printf "  %-52s %6.1f MiB  goal <= %.1f MiB %s\n", l, a / 1024, b / 1024 + 4, (a <= b + 4096 ? "met" : "MISSED") }'
}

# "  LABEL  median ms (p10-p90)" of column COL of FILE.
ms_line() {
  local s
  read -r -a s <<<"$(bench_stats "$2" "$3")"
  awk -v l="$1" -v m="${s[0]}" -v lo="${s[1]}" -v hi="${s[2]}" \
    'BEGIN { printf "  %-52s %8.1f ms  (p10-p90 %7.1f-%-7.1f)  (no goal)\n", l, m / 1000, lo / 1000, hi / 1000 }'
}

for home in "${homes[@]}"; do
  [[ -x $home/bin/java ]] || { echo "runtime $home: not installed, skipped"; continue; }
  export JAVA_HOME=$home
  v=$(basename "$home"); rm -rf "runs-$v" "cache-$v"; mkdir -p "runs-$v" "cache-$v"
  feature=$(sed -n 's/^JAVA_VERSION="\(1\.\)\{0,1\}\([0-9]*\).*/\2/p' "$home/release")
  names=(cp cpcds nocds first later)
  # java -cp with the archive options the launcher gives this runtime (19 and later: the VM keeps
  # the archive itself; 13 to 18: written by the first run, at exit, and used from then on).
  cpjsa=$PWD/cache-$v/cp.jsa
  if ((feature >= 19)); then
    cpcds=(-Xlog:cds=off -XX:+AutoCreateSharedArchive "-XX:SharedArchiveFile=$cpjsa")
  else
    cpcds=(-Xlog:cds=off "-XX:SharedArchiveFile=$cpjsa")
    bench_run /dev/null --window "$home/bin/java" -Xlog:cds=off "-XX:ArchiveClassesAtExit=$cpjsa" -cp "$jar" velkor.Velkor
  fi
  # java -cp with an AOT cache of its own (24 and later): recorded by one run, then created.
  cpaot=$PWD/cache-$v/cp.aot
  if ((feature >= 24)); then
    names+=(cpaot)
    quiet=(-Xlog:aot=off -Xlog:cds=off)
    bench_run /dev/null --window "$home/bin/java" "${quiet[@]}" -XX:AOTMode=record "-XX:AOTConfiguration=$cpaot.conf" -cp "$jar" velkor.Velkor
    "$home/bin/java" "${quiet[@]}" -XX:AOTMode=create "-XX:AOTConfiguration=$cpaot.conf" "-XX:AOTCache=$cpaot" -cp "$jar" >/dev/null 2>&1
    [[ -s $cpaot ]] || { echo "no AOT cache was made on $home" >&2; exit 1; }
  fi
  run() {
    case $1 in
      cp)    bench_run "$2" --window "$home/bin/java" -cp "$jar" velkor.Velkor ;;
      cpcds) bench_run "$2" --window "$home/bin/java" "${cpcds[@]}" -cp "$jar" velkor.Velkor ;;
      cpaot) bench_run "$2" --window "$home/bin/java" "${quiet[@]}" "-XX:AOTCache=$cpaot" -cp "$jar" velkor.Velkor ;;
      nocds) bench_run "$2" --window app/velkor-nocds ;;
      first) rm -rf "cache-$v/first"
             XDG_CACHE_HOME=$PWD/cache-$v/first bench_run "$2" --window app/velkor
             wait_assembly "cache-$v/first/kestrel" >>"$2.assembly" ;;
      later) XDG_CACHE_HOME=$PWD/cache-$v/later bench_run "$2" --window app/velkor ;;
    esac
  }
  for n in "${names[@]}" later; do run "$n" /dev/null; done # file cache warm, the archive written
  wait_assembly "cache-$v/later/kestrel" >/dev/null
  compgen -G "cache-$v/later/kestrel/*.[ja][so][at]" >/dev/null ||
    { echo "no archive was written on $home" >&2; exit 1; }
  for ((i = 0; i < runs; i++)); do
    for ((k = 0; k < ${#names[@]}; k++)); do
      n=${names[$(((i + k) % ${#names[@]}))]}
      run "$n" "runs-$v/$n"
    done
  done
  kind="a dynamic archive"; [[ -n $(compgen -G "cache-$v/later/kestrel/*.aot") ]] && kind="an AOT cache"
  echo "runtime $home ($("$home/bin/java" -version 2>&1 | head -1)); the launcher keeps $kind;" \
    "$runs interleaved rounds; load $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
  bench_line "java -cp velkor.jar" "runs-$v/cp"
  bench_line "java -cp velkor.jar, own archive" "runs-$v/cpcds"
  [[ -e runs-$v/cpaot ]] && bench_line "java -cp velkor.jar, own AOT cache" "runs-$v/cpaot"
  bench_line "packed, no class-data sharing" "runs-$v/nocds"
  bench_line "packed, CDS, first start" "runs-$v/first"
  bench_line "packed, CDS, later starts" "runs-$v/later"
  echo " goals:"
  if [[ -e runs-$v/cpaot ]]; then
    bench_ratio "later start, packed / java -cp with its own AOT cache" "runs-$v/later" "runs-$v/cpaot" 1.05
    bench_ratio "later start, packed / plain java -cp" "runs-$v/later" "runs-$v/cp" 0.55
  else
    bench_ratio "later start, packed / java -cp with its own archive" "runs-$v/later" "runs-$v/cpcds" 1.00
    bench_ratio "later start, packed / plain java -cp" "runs-$v/later" "runs-$v/cp" -
  fi
  bench_ratio "first start / plain java -cp (window to window)" "runs-$v/first" "runs-$v/cp" 1.15
  rss_goal "peak RSS, later start (plain java -cp + 4 MiB)" "runs-$v/later" "runs-$v/cp"
  echo " other figures:"
  ms_line "end signal to exit, first start" "runs-$v/first" 4
  ms_line "end signal to exit, later starts" "runs-$v/later" 4
  ms_line "end signal to exit, plain java -cp" "runs-$v/cp" 4
  [[ $kind == *AOT* ]] && ms_line "AOT cache assembled after the first start's end" "runs-$v/first.assembly" 1
  bench_ratio "floor: java -cp with its own archive / java -cp" "runs-$v/cpcds" "runs-$v/cp" -
  [[ -e runs-$v/cpaot ]] && bench_ratio "floor: java -cp with its own AOT cache / java -cp" "runs-$v/cpaot" "runs-$v/cp" -
  bench_ratio "no class-data sharing, packed / java -cp" "runs-$v/nocds" "runs-$v/cp" -
done

# The cache folder after 20 rebuilt executables (another archive each time) on every runtime.
bound=$(sed -n 's/.*cacheBound = std::uint64_t(\([0-9]*\)) << 20;.*/\1/p' "$root/launcher/sharing.h")
rm -rf fill cache-fill; mkdir -p fill
for home in "${homes[@]}"; do
  [[ -x $home/bin/java ]] || continue
  export JAVA_HOME=$home
  for ((i = 0; i < 20; i++)); do
    python3 - "$jar" fill/velkor.jar "$i" <<'PY'
import shutil, sys, zipfile
shutil.copy(sys.argv[1], sys.argv[2])
with zipfile.ZipFile(sys.argv[2], "a") as z:
    z.writestr("build.txt", "build %s\n" % sys.argv[3])
PY
    "$root/$b/kestrel-pack" app/velkor fill/velkor --file JAR fill/velkor.jar
    XDG_CACHE_HOME=$PWD/cache-fill bench_run /dev/null --window fill/velkor
    wait_assembly cache-fill/kestrel >/dev/null
  done
done
used=$(du -sk cache-fill/kestrel | cut -f1)
awk -v u="$used" -v b="$bound" -v n="$(ls cache-fill/kestrel | wc -l)" \
  'BEGIN { printf "cache folder after 20 rebuilt executables on each runtime: %.1f MiB in %d files  goal <= %d MiB %s\n",
           u / 1024, n, b, (u <= b * 1024 ? "met" : "MISSED") }'
