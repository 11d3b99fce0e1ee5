#!/usr/bin/env bash
# The real editor under -Xcheck:jni on a real runtime: a start and a forwarded second start
# (a second window in the first process) leave no JNI warning on standard error.
# usage: jni_check_e2e_test.sh PACKER VELKOR JAVA_HOME   (under a running X server)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/editor_windows.sh"
pack_editor velkor-jni "$@" --text EXTFLAGS DDE_CONNECT --text VMARGS -Xcheck:jni

cd "$work"
JAVA_HOME=$home "$work/app/$name" 2>"$work/first.err" &
first=$!
wait_windows "$first" 1
JAVA_HOME=$home "$work/app/$name" some-argument 2>"$work/second.err"
# The second window is made by the forwarded call, after the first start's own calls.
wait_windows "$first" 2
kill "$first"
wait "$first" || true
first=
if grep -E 'WARNING in native method|JNI local refs|without checking exceptions' \
    "$work/first.err" "$work/second.err"; then
  echo "FAIL: JNI warnings (above)"
  exit 1
fi
echo "no JNI warning in a start and a forwarded start"
