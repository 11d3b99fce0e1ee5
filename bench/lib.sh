# Shared by the benchmark scripts: the measuring tool and the figures printed from its output.
# Source it from the project root.

# The value of the CMake cache entry NAME of build folder DIR: bench_cache DIR NAME (nothing
# when the entry is unset or names nothing found).
bench_cache() {
  local v
  v=$(sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt")
  [[ $v == *-NOTFOUND ]] || echo "$v"
}

# Builds bench/measure.cpp into $1/measure (it measures one run: wall time and peak RSS).
bench_build_measure() {
  g++ -std=c++20 -O2 -o "$1/measure" bench/measure.cpp -lX11
}

# Appends one run of CMD... to FILE as "WALL_US RSS_KIB STATUS"; fails when the run fails.
# With --window first, the time is up to the first window mapped (see measure.cpp).
bench_run() {
  local file=$1; shift
  local line
  line=$("$BENCH_MEASURE" "$@") || { echo "run failed: $*" >&2; return 1; }
  echo "$line" >>"$file"
}

# "MEDIAN P10 P90" of column COL (default 1) of FILE.
bench_stats() {
  awk -v c="${2:-1}" '{print $c}' "$1" | sort -n | awk '
    {a[NR] = $1}
    END {
      m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
      lo = a[int(0.1 * (NR - 1)) + 1]; hi = a[int(0.9 * (NR - 1) + 0.5) + 1]
      print m, lo, hi
    }'
}

# One line: NAME, median and p10-p90 spread of the wall time in ms, and of the peak RSS in MiB.
bench_line() {
  local name=$1 file=$2 t r
  read -r -a t <<<"$(bench_stats "$file" 1)"
  read -r -a r <<<"$(bench_stats "$file" 2)"
  awk -v n="$name" -v m="${t[0]}" -v lo="${t[1]}" -v hi="${t[2]}" -v rm="${r[0]}" -v rlo="${r[1]}" -v rhi="${r[2]}" \
    'BEGIN { printf "  %-34s %8.1f ms  (p10-p90 %7.1f-%-7.1f)  peak RSS %6.1f MiB (%5.1f-%-5.1f)\n",
             n, m / 1000, lo / 1000, hi / 1000, rm / 1024, rlo / 1024, rhi / 1024 }'
}

# The median of column COL of FILE.
bench_median() {
  local s
  read -r -a s <<<"$(bench_stats "$1" "${2:-1}")"
  echo "${s[0]}"
}

# "  LABEL  ratio R  goal <= G  met|MISSED" for A / B (medians of column 1).
bench_ratio() {
  local label=$1 a b
  a=$(bench_median "$2"); b=$(bench_median "$3")
  awk -v l="$label" -v a="$a" -v b="$b" -v g="$4" \
    'BEGIN { r = a / b
             if (g == "-") printf "  %-52s ratio %5.2f   (no goal)\n", l, r
             else printf "  %-52s ratio %5.2f   goal <= %-5s %s\n", l, r, g, (r <= g ? "met" : "MISSED") }'
}

# Every run count below 15 is raised to 15: fewer cannot give a median with a spread.
bench_runs() {
  local n=${1:-21}
  ((n < 15)) && n=15
  echo "$n"
}
