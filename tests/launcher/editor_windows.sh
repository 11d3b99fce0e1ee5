# Sourced by the tests that start the real editor: counts and waits for its windows.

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
