#!/usr/bin/env bash
# With a display the launcher's warning is a real dialog titled with the executable's file name
# (nothing on standard error); closing it ends the start with the step's code.
# usage: dialog_gui_test.sh STUB PACKER LIBJVM   (under a running X server)
set -euo pipefail
stub=$1 packer=$2 libjvm=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app/jre/lib/server"
cp "$libjvm" "$work/app/jre/lib/server/libjvm.so"
"$packer" "$stub" "$work/app/velkor" --allow-incomplete --text JAR x

SCRIPTEDJVM_FAIL=JNI_CreateJavaVM "$work/app/velkor" 2>"$work/err" &
pid=$!
wid=
# Generous bounds guard against a hang only: a loaded machine can take seconds to map a window.
for _ in $(seq 600); do
  wid=$(xwininfo -root -tree | awk '/ "velkor": /{print $1; exit}')
  [[ -n $wid ]] && break
  sleep 0.1
done
if [[ -z $wid ]]; then
  kill "$pid" 2>/dev/null || true
  echo "FAIL: no dialog titled velkor appeared; stderr: $(cat "$work/err")"
  exit 1
fi
# The box may take its keys only some time after it is mapped: press Return until it closes.
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  xdotool key --window "$wid" Return 2>/dev/null || true
  sleep 0.2
done
rc=0
wait "$pid" || rc=$?
[[ $rc -eq 255 ]] || { echo "FAIL: exit status $rc, expected 255"; exit 1; }
[[ ! -s $work/err ]] || { echo "FAIL: standard error not empty: $(cat "$work/err")"; exit 1; }
echo "dialog shown and closed, exit status 255"
