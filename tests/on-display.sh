#!/usr/bin/env bash
# Runs a command on a virtual 1024x768 display of its own. The X server picks a free display
# number itself (-displayfd) and holds it while the command runs, so tests started side by side
# never share a server or lose it to another test's end.
# usage: on-display.sh COMMAND [ARG]...
set -uo pipefail
dir=$(mktemp -d)
mkfifo "$dir/number"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3>"$dir/number" >"$dir/log" 2>&1 &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
# Xvfb writes the number once it accepts clients; a server that fails closes the pipe unwritten.
if ! read -r -t 120 number <"$dir/number" || [[ -z $number ]]; then
  echo "on-display.sh: Xvfb did not start: $(cat "$dir/log")" >&2
  exit 1
fi
export DISPLAY=:$number
"$@"
