#!/usr/bin/env bash
# With DDE_CONNECT, a second start of the real editor on a real runtime opens a second,
# independent window in the running process and ends with 0.
# usage: forward_e2e_test.sh PACKER VELKOR JAVA_HOME   (under a running X server)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/editor_windows.sh"
pack_editor velkor-fwd "$@" --text EXTFLAGS DDE_CONNECT

cd "$work"
JAVA_HOME=$home "$work/app/$name" &
first=$!
wait_windows "$first" 1
rc=0
JAVA_HOME=$home "$work/app/$name" some-argument || rc=$?
[[ $rc -eq 0 ]] || { echo "FAIL: second start ended with $rc"; exit 1; }
wait_windows "$first" 2
kill -0 "$first" || { echo "FAIL: the first instance ended"; exit 1; }
echo "second window opened in process $first"
