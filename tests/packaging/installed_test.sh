#!/usr/bin/env bash
# The program as users get it, started as an unprivileged user from an empty working folder on
# a virtual display, with HOME and XDG_STATE_HOME in scratch folders:
#   deb BUILD_DIR       builds the .deb (CPack), checks it with lintian (no errors), the desktop
#                       entry and AppStream metadata with their validators and the icons' sizes,
#                       unpacks it (dpkg-deb -x, never installed) and starts usr/bin/velkor
#   stripped BUILD_DIR  the build tree's editor after strip, with its catalogs beside it, and
#                       once without them (the failure is seen, so the check is not vacuous)
# Each start opens a save given as its argument and must show the editor window with that file,
# find the catalogs (no catalog failure in the log, which is what brings the missing-catalog box;
# no box open) and write its log into the state folder (the program's folder is not the user's
# to write).
# Needs root (CI runs as root) to start the editor as another user; skipped otherwise.
set -euo pipefail
mode=$1 build=$(realpath "$2")
java_home=${JAVA_HOME_17:-/usr/lib/jvm/java-17-openjdk-amd64}
if [[ $(id -u) -ne 0 ]]; then echo "SKIP: needs root to start the editor as another user"; exit 77; fi
user=nobody group=$(id -gn nobody)

work=$(mktemp -d)
chmod 755 "$work"
xvfb= editor=
# Ends the editor with SIGTERM, as a session's end does; false when it is still there after 60 s
# (it is then killed, so that nothing waits for it for ever).
end_editor() {
  local pid=$editor _
  editor=
  kill "$pid" 2>/dev/null
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    ps -o pid,stat,etime,args -p "$pid" --ppid "$pid"
    pkill -KILL -P "$pid"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    return 1
  fi
  wait "$pid" 2>/dev/null
  return 0
}
cleanup() {
  [[ -n $editor ]] && end_editor
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A display of our own without access control: the other user cannot read root's X authority.
exec 3>"$work/display"
Xvfb -displayfd 3 -ac -nolisten tcp -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 300); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")

# AWT's X toolkit logs a few lines at start (through the logging API, so System.err): a start
# always leaves a log to find.
printf '%s\n' handlers=java.util.logging.ConsoleHandler java.util.logging.ConsoleHandler.level=ALL \
  sun.awt.X11.XToolkit.level=FINE >"$work/logging.properties"

# A save of the editor's size, zero-filled: save area 1 holds a save (its offset 96 is not 65535).
mkdir -p "$work/saves"
head -c 32436 /dev/zero >"$work/saves/blank.sav"
chown -R "$user:$group" "$work/saves"
catalog_box=アイテムカタログ

# start EXE: runs the editor as $user on the blank save; sets $state to its state folder, waits
# for its window to show the file, ends it, and leaves its log in $log. With "box" as second
# argument it waits for the missing-catalog box instead.
run=0
start() {
  local exe=$1
  run=$((run + 1))
  local home=$work/home$run
  state=$work/state$run
  local cwd=$work/cwd$run
  mkdir -p "$home" "$state" "$cwd"
  chown "$user:$group" "$home" "$state" "$cwd"
  (cd "$cwd" && exec setpriv --reuid="$user" --regid="$group" --clear-groups --reset-env \
    env DISPLAY="$DISPLAY" HOME="$home" XDG_STATE_HOME="$state" XDG_CACHE_HOME="$home/.cache" \
    JAVA_HOME="$java_home" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 \
    JAVA_TOOL_OPTIONS="-Djava.util.logging.config.file=$work/logging.properties" \
    "$exe" "$work/saves/blank.sav") >"$work/out$run" 2>&1 &
  editor=$!
  local found= box= w
  # The box of the catalogs' failure, when there is one (titles are compared here: xdotool's
  # pattern does not take the Japanese one).
  catalog_box_shown() {
    for w in $(xdotool search --all --pid "$editor" --name . 2>/dev/null); do
      [[ $(xdotool getwindowname "$w" 2>/dev/null) == "$catalog_box" ]] && return 0
    done
    return 1
  }
  # Hang guard: a start on a fully loaded machine (a fresh user's first start included) may
  # take minutes; the wait ends as soon as the window is there.
  local deadline=$((SECONDS + 240))
  while ((SECONDS < deadline)); do
    if [[ ${2:-} == box ]]; then
      catalog_box_shown && found=box && break
    else
      found=$(xdotool search --all --pid "$editor" --name '^Velkor - blank\.sav' 2>/dev/null | head -1) &&
        [[ -n $found ]] && break
    fi
    kill -0 "$editor" 2>/dev/null || fail "$exe ended: $(cat "$work/out$run")"
    sleep 0.1
  done
  if [[ ${2:-} == box ]]; then
    [[ -n $found ]] || fail "no missing-catalog box for $exe"
  else
    [[ -n $found ]] || fail "no editor window with the save from $exe: $(cat "$work/out$run")"
    # The box follows from the failures the log shows (checked by the caller); none is open now.
    ! catalog_box_shown || fail "the missing-catalog box appeared for $exe"
  fi
  log=$state/velkor/velkor.log
  deadline=$((SECONDS + 120))
  while ((SECONDS < deadline)); do [[ -s $log ]] && break; sleep 0.1; done
  end_editor || fail "the editor did not end within 60 s of SIGTERM"
  [[ -s $log ]] || fail "no log in the state folder ($log); output: $(cat "$work/out$run")"
  [[ ! -e $(dirname "$exe")/velkor.log ]] || fail "a log beside $exe"
  [[ -z $(ls -A "$cwd") ]] || fail "the working folder got $(ls -A "$cwd")"
}

catalogs_found() { ! grep -q 'カタログを読み込めません' "$log"; }

# Width and height of a PNG file, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }

case $mode in
deb)
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
  deb=$(ls "$work"/pkg/*.deb)
  lintian --fail-on error --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
  grep -v '^running with root' "$work/lintian.log" || true
  dpkg-deb -f "$deb" Depends | grep -q 'java17-runtime' || fail "no Java runtime in Depends"
  root=$work/root
  dpkg-deb -x "$deb" "$root"
  chmod 755 "$root"
  id=org.kestrelproject.Velkor
  entry=$root/usr/share/applications/$id.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate"
  grep -qx 'Exec=velkor %f' "$entry" || fail "the desktop entry does not pass a file: $(grep Exec "$entry")"
  grep -qx "Icon=$id" "$entry" || fail "the desktop entry's icon is not $id"
  appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >"$work/as.log" 2>&1 ||
    fail "appstreamcli: $(cat "$work/as.log")"
  ! grep -E '^[EW]:' "$work/as.log" || fail "appstreamcli warnings"
  for png in "$root"/usr/share/icons/hicolor/*/apps/$id.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    [[ $(png_size "$png") == "$size" ]] || fail "$png is $(png_size "$png")"
  done
  [[ -f $root/usr/share/icons/hicolor/48x48/apps/$id.png ]] || fail "no 48x48 icon"
  # The package's executables are stripped, and the packer's stub and classes are there.
  file_sections=$(readelf -S "$root/usr/bin/velkor")
  ! grep -q '\.debug_info' <<<"$file_sections" || fail "usr/bin/velkor is not stripped"
  grep -q '\.kestrel\.res' <<<"$file_sections" || fail "usr/bin/velkor has no resource section"
  for f in kestrel Loader.class Toolkit.class FileLogStream.class UncaughtHandler.class; do
    [[ -f $root/usr/lib/kestrel/$f ]] || fail "no usr/lib/kestrel/$f"
  done
  start "$root/usr/bin/velkor"
  catalogs_found || fail "catalogs not found: $(grep -a 'カタログ' "$log")"
  ;;
stripped)
  tree=$work/tree
  mkdir -p "$tree"
  cp "$build/velkor" "$tree/velkor"
  strip "$tree/velkor"
  [[ $(stat -c %s "$tree/velkor") -lt $(stat -c %s "$build/velkor") ]] || fail "strip removed nothing"
  chmod 755 "$tree"
  start "$tree/velkor" box
  ! catalogs_found || fail "no catalogs beside the executable, yet no failure in the log"
  cp -r "$build/itemData" "$tree/itemData"
  start "$tree/velkor"
  catalogs_found || fail "catalogs beside the executable not found: $(grep -a 'カタログ' "$log")"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "PASS: $mode"
