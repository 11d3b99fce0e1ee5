#!/usr/bin/env bash
# The program as users get it, started as an unprivileged user from an empty working folder on
# a virtual display, with HOME and XDG_STATE_HOME in scratch folders:
#   deb BUILD_DIR       builds the .debs (CPack: velkor and kestrel), checks them with lintian
#                       (no errors), their fields, licence files, the desktop entry and AppStream
#                       metadata with their validators and the icons' sizes, upgrades a stand-in
#                       of the single velkor package of 1.0.0 to them (dpkg in a scratch root),
#                       unpacks them (dpkg-deb -x) and starts usr/bin/velkor: its options without
#                       a window, then its window, whose class must be the desktop entry's
#                       StartupWMClass and whose icon must be ours (pixels compared)
#   stripped BUILD_DIR  the build tree's editor after strip, with its catalogs beside it, and
#                       once without them (the failure is seen, so the check is not vacuous)
# Each start opens a save given as its argument and must show the editor window with that file,
# find the catalogs (no catalog failure in the log, which is what brings the missing-catalog box;
# no box open) and write its log into the state folder (the program's folder is not the user's
# to write).
# Needs root (CI runs as root) to start the editor as another user; skipped otherwise.
set -euo pipefail
mode=$1 build=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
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
# Under errexit, a failing command would end the trap early (end_editor gives the editor's status
# of SIGTERM), leaving the display server and the scratch folder behind.
cleanup() {
  if [[ -n $editor ]]; then end_editor || true; fi
  if [[ -n $xvfb ]]; then kill "$xvfb" 2>/dev/null || true; fi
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
    [[ -n $found ]] || fail "no missing-catalog box for $exe: $(ps -o stat,etime,time -p "$editor" | tail -1); $(cat "$work/out$run")"
  else
    [[ -n $found ]] || fail "no editor window with the save from $exe: $(cat "$work/out$run")"
    # The box follows from the failures the log shows (checked by the caller); none is open now.
    ! catalog_box_shown || fail "the missing-catalog box appeared for $exe"
    [[ $(type -t window_shown) != function ]] || window_shown "$found"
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
  debs=("$work"/pkg/*.deb)
  expect_debs="kestrel_*_amd64.deb velkor_*_amd64.deb"
  # shellcheck disable=SC2053
  [[ ${debs[*]##*/} == $expect_debs ]] || fail "packages: ${debs[*]##*/}"
  deb=$(ls "$work"/pkg/velkor_*.deb)
  kestrel_deb=$(ls "$work"/pkg/kestrel_*.deb)
  lintian --fail-on error --tag-display-limit 0 "${debs[@]}" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
  grep -v '^running with root' "$work/lintian.log" || true
  field() { dpkg-deb -f "$1" "$2"; }
  [[ $(field "$deb" Depends) == 'default-jre | java8-runtime, '* ]] ||
    fail "velkor does not depend on a runtime of 8 or later: $(field "$deb" Depends)"
  [[ $(field "$deb" Recommends) != *binutils* ]] || fail "velkor recommends binutils"
  [[ $(field "$kestrel_deb" Recommends) == *binutils* ]] || fail "kestrel does not recommend binutils"
  for d in "${debs[@]}"; do
    [[ $(field "$d" Homepage) == http* ]] || fail "no Homepage in ${d##*/}"
  done
  for f in Replaces Breaks; do
    [[ $(field "$kestrel_deb" $f) == "velkor (<< 1.1.0)" ]] || fail "kestrel's $f: $(field "$kestrel_deb" $f)"
  done
  root=$work/root
  for d in "${debs[@]}"; do dpkg-deb -x "$d" "$root"; done
  chmod 755 "$root"
  # Licence: each package's machine-readable copyright grants the MIT (Expat) licence.
  for package in velkor kestrel; do
    copyright=$root/usr/share/doc/$package/copyright
    grep -qx 'License: Expat' "$copyright" && grep -q 'Permission is hereby granted, free of charge' "$copyright" &&
      grep -qx 'Copyright: 2026 the Kestrel authors' "$copyright" || fail "no MIT licence in $copyright"
  done
  # The packer and what it packs are kestrel's; the editor and its files velkor's.
  files() { dpkg-deb -c "$1" | awk '{print $6}'; }
  for f in usr/bin/kestrel-pack usr/lib/kestrel/kestrel usr/share/man/man1/kestrel-pack.1.gz; do
    grep -qx "\./$f" <<<"$(files "$kestrel_deb")" || fail "kestrel does not hold $f"
    ! grep -qx "\./$f" <<<"$(files "$deb")" || fail "velkor holds $f"
  done

  # Upgrade from the single package of 1.0.0, which held the packer's files too: a stand-in with
  # its control fields and those files, then both new packages in one dpkg run, in a scratch root.
  old=$work/old
  mkdir -p "$old/DEBIAN" "$old/usr/bin" "$old/usr/lib/kestrel" "$old/usr/share/man/man1"
  printf '%s\n' 'Package: velkor' 'Version: 1.0.0' 'Architecture: amd64' \
    'Maintainer: Kestrel project <packages@kestrelproject.invalid>' 'Description: save file editor' \
    >"$old/DEBIAN/control"
  for f in usr/bin/velkor usr/bin/kestrel-pack usr/lib/kestrel/kestrel usr/lib/kestrel/Loader.class \
    usr/lib/kestrel/Toolkit.class usr/lib/kestrel/FileLogStream.class \
    usr/lib/kestrel/UncaughtHandler.class usr/share/man/man1/kestrel-pack.1.gz; do
    echo old >"$old/$f"
  done
  dpkg-deb --root-owner-group -b "$old" "$work/velkor_1.0.0.deb" >/dev/null
  up=$work/upgrade
  mkdir -p "$up/var/lib/dpkg/updates" "$up/var/lib/dpkg/info" "$up/var/log"
  touch "$up/var/lib/dpkg/status"
  in_root() { dpkg --root="$up" --log="$up/var/log/dpkg.log" --force-depends --force-script-chrootless "$@"; }
  in_root -i "$work/velkor_1.0.0.deb" >"$work/dpkg.log" 2>&1 || fail "installing 1.0.0: $(cat "$work/dpkg.log")"
  in_root -i "$deb" "$kestrel_deb" >"$work/dpkg.log" 2>&1 || fail "upgrade: $(cat "$work/dpkg.log")"
  for p in velkor kestrel; do
    [[ $(dpkg-query --admindir="$up/var/lib/dpkg" -W -f='${db:Status-Abbrev}${Version}' $p) == "ii 1.1.0" ]] ||
      fail "$p not installed at 1.1.0 after the upgrade"
  done
  [[ $(dpkg-query --admindir="$up/var/lib/dpkg" -S /usr/bin/kestrel-pack) == "kestrel: /usr/bin/kestrel-pack" ]] ||
    fail "kestrel-pack is not kestrel's after the upgrade"
  cmp -s "$up/usr/bin/kestrel-pack" "$root/usr/bin/kestrel-pack" || fail "the upgrade left the old kestrel-pack"

  id=org.kestrelproject.Velkor
  entry=$root/usr/share/applications/$id.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate"
  grep -qx 'Exec=velkor %f' "$entry" || fail "the desktop entry does not pass a file: $(grep Exec "$entry")"
  grep -qx "Icon=$id" "$entry" || fail "the desktop entry's icon is not $id"
  wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
  [[ -n $wm_class ]] || fail "the desktop entry names no StartupWMClass"
  metainfo=$root/usr/share/metainfo/$id.metainfo.xml
  appstreamcli validate --no-net "$metainfo" >"$work/as.log" 2>&1 || fail "appstreamcli: $(cat "$work/as.log")"
  ! grep -E '^[EW]:' "$work/as.log" || fail "appstreamcli warnings"
  grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "AppStream: no project_license MIT"
  grep -q '<metadata_license>CC0-1.0</metadata_license>' "$metainfo" || fail "AppStream: metadata_license"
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

  # The options, without a display: output on standard output (not the log), status as the
  # save tool's. A good save (all zero, so every checksum matches) and a bad one.
  cp "$work/saves/blank.sav" "$work/saves/bad.sav"
  printf '\x07' | dd of="$work/saves/bad.sav" bs=1 seek=112 conv=notrunc status=none
  option() {
    local expect=$1 status=0
    shift
    (cd "$work/saves" && exec setpriv --reuid="$user" --regid="$group" --clear-groups --reset-env \
      env HOME="$work/saves" XDG_STATE_HOME="$work/saves/state" JAVA_HOME="$java_home" \
      PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "$root/usr/bin/velkor" "$@") >"$work/opt.out" 2>"$work/opt.err" ||
      status=$?
    [[ $status == "$expect" ]] || fail "velkor $*: status $status, not $expect: $(cat "$work/opt.out" "$work/opt.err")"
  }
  option 0 --help
  for o in --dump --set --diff --check --version; do
    grep -q -- "$o" "$work/opt.out" || fail "velkor --help does not name $o: $(cat "$work/opt.out")"
  done
  zcat "$root/usr/share/man/man1/velkor.1.gz" | sed 's/\\-/-/g' >"$work/velkor.1"
  for o in --dump --set --diff --check --help --version --area; do
    grep -q -- "$o" "$work/velkor.1" || fail "velkor(1) does not describe $o"
  done
  option 0 --version
  [[ $(cat "$work/opt.out") == "velkor 1.1.0" ]] || fail "velkor --version printed $(cat "$work/opt.out")"
  option 0 --check blank.sav
  grep -q 'save1 .* ok ' "$work/opt.out" || fail "velkor --check of a good save: $(cat "$work/opt.out")"
  option 1 --check bad.sav
  option 2 --no-such-option
  [[ ! -s $work/opt.out && $(wc -l <"$work/opt.err") == 1 ]] ||
    fail "an unknown option: $(cat "$work/opt.out" "$work/opt.err")"

  # The window: its class is the one the desktop entry names, its icon is ours.
  window_shown() {
    local class
    class=$(xprop -id "$1" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
    [[ $class == "$wm_class" ]] || fail "the window's class is '$class', the desktop entry's '$wm_class'"
    python3 "$here/frame_icon.py" "$1" "$here/../../launcher/resources/icons" >"$work/icon.log" ||
      fail "$(cat "$work/icon.log")"
  }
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
