#!/usr/bin/env bash
# A warning dialog never outlives the launcher's process: killed while the box is open, the box
# goes with it; and the box's process ends on SIGTERM, also where the VM has taken SIGTERM for
# itself. usage: dialog_ends_test.sh STUB PACKER LIBJVM   (under a running X server)
set -uo pipefail
stub=$1 packer=$2 libjvm=$3
work=$(mktemp -d)
failures=0
started=()
# Only a process that still runs one of this test's executables is killed: a process id of one
# that ended may already belong to another process (ids wrap within minutes on a busy machine).
ours() { [[ $(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null) == "$work/"* ]]; }
cleanup() {
  local pid
  for pid in "${started[@]}"; do ours "$pid" && kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

mkdir -p "$work/jre/lib/server"
cp "$libjvm" "$work/jre/lib/server/libjvm.so"

# The process ids below `1` (children, grandchildren, ...).
descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    echo "$child"
    descendants "$child"
  done
}

window_of() { xwininfo -root -tree | awk -v t="\"$1\": " 'index($0, t) { print $1; exit }'; }

# Waits (hang guard: 20 s) until a window titled $1 is shown (wait_window) or gone (wait_gone).
wait_window() {
  local _
  for _ in $(seq 200); do [[ -n $(window_of "$1") ]] && return 0; sleep 0.1; done
  return 1
}
wait_gone() {
  local _
  for _ in $(seq 200); do [[ -z $(window_of "$1") ]] && return 0; sleep 0.1; done
  return 1
}

# start NAME ENV...: the launcher packed as NAME, started in the background so that it shows a box
# once its VM is made (the system class loader is missing); sets pid.
start() {
  local name=$1
  shift
  "$packer" "$stub" "$work/$name" --allow-incomplete --text JAR x >/dev/null
  env "$@" SCRIPTEDJVM_FAIL=FindClass:java/lang/ClassLoader "$work/$name" 2>"$work/$name.err" &
  pid=$!
  started+=("$pid")
  if ! wait_window "$name"; then
    fail "no dialog titled $name appeared; stderr: $(cat "$work/$name.err")"
    return 1
  fi
  local p
  for p in $(descendants "$pid"); do started+=("$p"); done
}

for signals in "" SCRIPTEDJVM_SIGNALS=1; do
  case="launcher killed while its box is open${signals:+, VM signal handlers}"
  if start "box-killed${signals:+-vm}" $signals; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    wait_gone "box-killed${signals:+-vm}" || fail "the box stayed on screen"
  fi

  case="SIGTERM to the box's processes${signals:+, VM signal handlers}"
  if start "box-term${signals:+-vm}" $signals; then
    for p in $(descendants "$pid"); do kill -TERM "$p" 2>/dev/null; done
    wait_gone "box-term${signals:+-vm}" || fail "the box did not end on SIGTERM"
    rc=0
    for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    wait "$pid" || rc=$?
    [[ $rc -eq 255 ]] || fail "exit status $rc, expected 255 (the step's code)"
  fi
done

((failures == 0)) || exit 1
echo "every box ended with its process"
