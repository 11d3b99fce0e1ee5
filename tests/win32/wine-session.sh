#!/usr/bin/env bash
# wine-session.sh start|stop STATE_DIR [win32|win64]
# One Wine session for a test run: a virtual display (Xvfb, 1024x768), a fresh Wine prefix of the
# target's width (win32, the default, or win64: Debian's wine64 with the 32-bit side beside it)
# (code page 932 through the Japanese locale, which the tests pass to every Wine process as
# LC_ALL; the locale need not be generated on the host), and a wineserver that outlives single test processes.
# "start" writes STATE_DIR/session.env, which every test sources.
set -euo pipefail
action=$1
state=$2
arch=${3:-win32}

if [[ $action == stop ]]; then
  if [[ -f $state/session.env ]]; then
    # shellcheck disable=SC1091
    source "$state/session.env"
    wineserver -k 2>/dev/null || true
    if [[ -f $state/xvfb.pid ]]; then kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true; fi
  fi
  exit 0
fi

[[ $action == start && ($arch == win32 || $arch == win64) ]] ||
  { echo "usage: $0 start|stop STATE_DIR [win32|win64]" >&2; exit 2; }
"$0" stop "$state"
rm -rf "$state"
mkdir -p "$state"

# The display number is chosen by Xvfb itself; it lives on after this script, detached.
setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display" \
  </dev/null >"$state/xvfb.log" 2>&1 &
echo $! >"$state/xvfb.pid"
for _ in $(seq 1 100); do [[ -s $state/display ]] && break; sleep 0.1; done
[[ -s $state/display ]] || { echo "Xvfb did not start" >&2; cat "$state/xvfb.log" >&2; exit 1; }

cat >"$state/session.env" <<ENV
export DISPLAY=:$(tr -d '[:space:]' <"$state/display")
export WINEPREFIX=$state/prefix
export WINEARCH=$arch
export WINEDEBUG=-all
# No menu entries are written into the real home folder (winemenubuilder).
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
ENV
# shellcheck disable=SC1091
source "$state/session.env"

start=$(date +%s%N)
# Kept alive between the test processes; ends by itself 30 s after the last one.
setsid env LC_ALL=ja_JP.UTF-8 wineserver -p30 </dev/null >/dev/null 2>&1 || true
env LC_ALL=ja_JP.UTF-8 wineboot -i >"$state/wineboot.log" 2>&1
echo "wine session on $DISPLAY, $arch prefix made in $(( ($(date +%s%N) - start) / 1000000 )) ms"
