# Sourced by the tests that start the real editor (under a running X server): packs it, counts
# and waits for its windows.

# pack_editor NAME PACKER VELKOR JAVA_HOME [PACKER ARGS...]: ends the test as skipped without a
# runtime at JAVA_HOME (kept in $home); else packs VELKOR with the ARGS as $work/app/$name
# (NAME-PID) in a fresh folder $work, removed at exit with the first instance ($first) if it runs.
pack_editor() {
  local packer=$2 velkor=$3
  name=$1-$$ home=$4
  shift 4
  if [[ ! -d $home ]]; then echo "SKIP: no runtime at $home"; exit 0; fi
  work=$(mktemp -d)
  first=
  trap 'if [[ -n $first ]]; then kill "$first" 2>/dev/null; fi; rm -rf "$work"' EXIT
  mkdir -p "$work/app"
  "$packer" "$velkor" "$work/app/$name" "$@"
}

windows() { # top-level editor windows owned by process $1
  local count=0 wid
  for wid in $(xwininfo -root -children | awk '/"Velkor": /{print $1}'); do
    xprop -id "$wid" _NET_WM_PID 2>/dev/null | grep -q "= $1\$" && count=$((count + 1))
  done
  echo $count
}
wait_windows() { # pid count
  for _ in $(seq 300); do
    [[ $(windows "$1") -ge $2 ]] && return 0
    sleep 0.1
  done
  echo "FAIL: process $1 has $(windows "$1") editor windows, expected $2"
  exit 1
}
