#!/usr/bin/env bash
# Another local user attacks a start through a folder both can write: the test runs a victim and
# an attacker as two real, unprivileged uids (setpriv), inside a sticky 1777 folder of its own in
# the build tree (never the machine's shared temporary folder).
#   runtime   a jre (VM library that leaves a mark when loaded) and lib planted one level up
#   log       a log folder (0777) one level up, its velkor.log a link to a file of the victim's
#   cache     XDG_CACHE_HOME in the shared folder, its kestrel/ the attacker's, holding a
#             truncated archive with a matching identity record and links at the temporaries'
#             names for the coming process ids
#   race      TMPDIR world-writable and not sticky, the victim's kestrel-<uid> swapped for a link
#             to the attacker's folder for a bounded time, with SINGLE and with DDE_CONNECT: not
#             one start may end without its main having run somewhere
#   installed an editor packed with INSTALLED, started as root, logs in the state folder and not
#             beside itself; the build tree's editor keeps its log beside it
# usage: shared_folders_test.sh MODE STUB PACKER SCRIPTED_JVM PLANTED_JVM RUNTIME_CLASSES JAVA_HOME
# Needs root (to become the two users) and setpriv; skipped otherwise.
set -euo pipefail
mode=$1 stub=$2 packer=$3 scripted=$4 planted=$5 classes=$6 java_home=$7
if [[ $(id -u) -ne 0 ]]; then echo "SKIP: needs root to run the victim and the attacker"; exit 77; fi
if ! command -v setpriv >/dev/null; then echo "SKIP: setpriv is missing"; exit 77; fi
victim=61001 attacker=61002 # uids no account uses

# Short: the old socket paths had to fit an address of 108 bytes.
T=$PWD/sf.$mode.$$
rm -rf "$T"
mkdir -m 1777 "$T"
chmod 1777 "$T" # as the system's temporary folder is: sticky, root's, open to all
helpers=() # processes started in the background, each its own command (no shell in between)
# stop PID: ends a helper, but only while it still runs one of this test's commands (each names
# $T): the id of a helper that ended may already be another process's (ids wrap within minutes).
stop() {
  [[ $(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null) == *"$T/"* ]] && kill "$1" 2>/dev/null
  return 0
}
cleanup() {
  local pid
  for pid in "${helpers[@]}"; do stop "$pid"; done
  wait 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# as UID CMD...: CMD as that user alone, with a clean environment (and whatever VAR=value
# words the caller puts first, through env).
as() {
  local uid=$1
  shift
  setpriv --reuid="$uid" --regid="$uid" --clear-groups env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 \
    HOME="$T/home-$uid" "$@"
}
# in_background UID CMD...: `as` in the background, its process id added to helpers.
in_background() {
  (
    uid=$1
    shift
    exec setpriv --reuid="$uid" --regid="$uid" --clear-groups env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 \
      HOME="$T/home-$uid" "$@"
  ) &
  helpers+=($!)
}
mkdir -m 700 "$T/home-$victim" "$T/home-$attacker"
chown "$victim:$victim" "$T/home-$victim"
chown "$attacker:$attacker" "$T/home-$attacker"

# The victim's own folder in the shared one, with its executable: one level up is the shared
# folder itself.
mkdir -m 755 "$T/victim"
chown "$victim:$victim" "$T/victim"
app=$T/victim/app

# A runtime of the scripted VM that no one else can change, for the starts that need no Java.
good=$T/goodjre
mkdir -p "$good/lib/server"
cp "$scripted" "$good/lib/server/libjvm.so"
printf 'JAVA_VERSION="17.0.9"\n' >"$good/release"
chmod -R go-w "$good"

# pack_scripted EXE [PACK ARGS...]: EXE with stand-ins for the archive and classes.
pack_scripted() {
  local exe=$1
  shift
  mkdir -p "$T/res"
  head -c 300 /dev/zero | tr '\0' j >"$T/res/JAR"
  local name
  for name in LOADER TOOLKIT FILELOG HANDLER; do printf x >"$T/res/$name"; done
  "$packer" "$stub" "$exe" --allow-incomplete --file JAR "$T/res/JAR" --file LOADER "$T/res/LOADER" \
    --file TOOLKIT "$T/res/TOOLKIT" --file FILELOG "$T/res/FILELOG" --file HANDLER "$T/res/HANDLER" "$@" \
    >/dev/null
  chown "$victim:$victim" "$exe"
}

# pack_java EXE [PACK ARGS...]: EXE running a small program on a real runtime: its main writes
# one line to its console (the log) and creates the file named by its first argument.
pack_java() {
  local exe=$1
  shift
  if [[ ! -f $T/hello.jar ]]; then
    mkdir -p "$T/src"
    cat >"$T/src/Hello.java" <<'EOF'
public class Hello {
    public static void main(String[] args) throws Exception {
        System.out.println("hello from main");
        if (args.length > 0) new java.io.File(args[0]).createNewFile();
    }
}
EOF
    "$java_home/bin/javac" --release 8 -d "$T/src" "$T/src/Hello.java"
    printf 'Main-Class: Hello\n' >"$T/src/manifest"
    "$java_home/bin/jar" cfm "$T/hello.jar" "$T/src/manifest" -C "$T/src" Hello.class
  fi
  "$packer" "$stub" "$exe" --file JAR "$T/hello.jar" --file LOADER "$classes/Loader.class" \
    --file TOOLKIT "$classes/Toolkit.class" --file FILELOG "$classes/FileLogStream.class" \
    --file HANDLER "$classes/UncaughtHandler.class" "$@" >/dev/null
  chown "$victim:$victim" "$exe"
}

# A file of the victim's that the attacks aim at.
precious=$T/victim/precious
printf 'the victim'"'"'s own words\n' >"$precious"
chown "$victim:$victim" "$precious"
chmod 600 "$precious"
precious_kept() {
  [[ $(cat "$precious") == "the victim's own words" ]] || fail "the victim's file was overwritten: $(head -c 200 "$precious")"
}

case $mode in
runtime)
  pack_scripted "$app"
  # The attacker's runtime and lib one level up, with a release file that names a good version.
  as $attacker mkdir -p "$T/jre/lib/server" "$T/lib"
  as $attacker cp "$planted" "$T/jre/lib/server/libjvm.so"
  as $attacker sh -c "printf 'JAVA_VERSION=\"17.0.9\"\n' >'$T/jre/release'"
  as $attacker chmod 777 "$T/jre/lib/server" "$T/lib" # room for the mark of whoever loads it
  rc=0
  as $victim KESTREL_DEBUG=1 JAVA_HOME="$good" SCRIPTEDJVM_LOG="$T/victim/vm.log" "$app" >"$T/out" 2>&1 || rc=$?
  ! ls "$T/jre/lib/server/"*ran-as-* 2>/dev/null || fail "the planted VM library was loaded: $(cat "$T/out")"
  ((rc == 0)) || fail "the start ended with $rc: $(cat "$T/out")"
  grep -q "runtime passed over (beside the executable): $T/jre: open to other users" "$T/out" ||
    fail "no reason in the trace: $(cat "$T/out")"
  grep -q "lib folder passed over, open to other users: $T/lib" "$T/out" ||
    fail "the planted lib folder is not passed over in the trace: $(cat "$T/out")"
  grep -q "runtime chosen (JAVA_HOME): $good" "$T/out" || fail "the user's runtime was not chosen: $(cat "$T/out")"
  ! grep -F "$T/lib" "$T/victim/vm.log" || fail "the planted lib folder reached the VM's options"
  grep -q '^CallStaticVoidMethod .*\.main ' "$T/victim/vm.log" || fail "main did not run"
  # A lib folder of the victim's own beside the executable is still taken.
  mkdir -m 755 "$T/victim/lib"
  chown "$victim:$victim" "$T/victim/lib"
  as $victim JAVA_HOME="$good" SCRIPTEDJVM_LOG="$T/victim/vm2.log" "$app" >"$T/out" 2>&1 ||
    fail "the second start failed: $(cat "$T/out")"
  grep -q -- "-Djava.library.path=.*$T/victim/lib" "$T/victim/vm2.log" || fail "the victim's own lib was not taken"
  ;;
log)
  pack_java "$app"
  as $attacker mkdir -m 777 "$T/log"
  as $attacker chmod 777 "$T/log"
  as $attacker ln -s "$precious" "$T/log/app.log"
  as $victim JAVA_HOME="$java_home" XDG_STATE_HOME="$T/home-$victim/state" "$app" "$T/victim/ran" \
    >"$T/out" 2>&1 || fail "the start failed: $(cat "$T/out")"
  [[ -e $T/victim/ran ]] || fail "main did not run: $(cat "$T/out")"
  precious_kept
  # Without the link, the attacker's folder would have the victim's log to read.
  as $attacker rm "$T/log/app.log"
  as $victim JAVA_HOME="$java_home" "$app" >"$T/out" 2>&1 || fail "the second start failed: $(cat "$T/out")"
  [[ -z $(ls -A "$T/log") ]] || fail "the victim wrote into the attacker's log folder: $(ls -l "$T/log")"
  [[ $(cat "$T/victim/app.log") == "hello from main" ]] || fail "no log beside the executable"
  ;;
cache)
  pack_java "$app" --flag CDS
  # The attacker learns the archive's name from a start of their own (the same executable and
  # runtime give the same name), keeps a truncated copy of the archive it wrote and records its
  # identity as the launcher does.
  as $attacker KESTREL_DEBUG=1 JAVA_HOME="$java_home" XDG_CACHE_HOME="$T/home-$attacker/cache" "$app" \
    >"$T/out" 2>&1 || fail "the attacker's start failed: $(cat "$T/out")"
  archive=$(ls "$T/home-$attacker/cache/kestrel/"*.jsa) || fail "the attacker's start wrote no archive: $(cat "$T/out")"
  name=$(basename "$archive")
  as $attacker mkdir -m 777 "$T/cache" "$T/cache/kestrel"
  as $attacker chmod 777 "$T/cache" "$T/cache/kestrel"
  as $attacker sh -c "head -c \$((\$(stat -c %s '$archive') / 2)) '$archive' >'$T/cache/kestrel/$name'"
  as $attacker sh -c "stat -c '%d:%i:%s:%.9Y:%.9Z' '$T/cache/kestrel/$name' >'$T/cache/kestrel/$name.id'"
  # Links at the temporaries' names of the next process ids.
  next=$(($(cat /proc/sys/kernel/ns_last_pid) + 1))
  as $attacker sh -c "for p in \$(seq $next $((next + 400))); do
      ln -s '$precious' '$T/cache/kestrel/$name.id.'\$p.tmp; ln -s '$precious' '$T/cache/kestrel/$name.'\$p.tmp
    done"
  for run in 1 2 3; do
    rm -f "$T/victim/ran"
    rc=0
    as $victim KESTREL_DEBUG=1 JAVA_HOME="$java_home" XDG_CACHE_HOME="$T/cache" "$app" "$T/victim/ran" \
      >"$T/out" 2>&1 || rc=$?
    [[ $rc -eq 0 && -e $T/victim/ran ]] || fail "start $run ended with $rc before main had run: $(cat "$T/out")"
    precious_kept
    grep -q "class-data cache passed over: $T/cache belongs to user $attacker" "$T/out" ||
      fail "no reason in the trace: $(cat "$T/out")"
  done
  [[ -z $(find "$T/cache" -uid $victim) ]] || fail "the victim wrote into the attacker's cache: $(find "$T/cache" -uid $victim)"
  # A cache folder of the victim's own in the shared folder is used.
  as $victim JAVA_HOME="$java_home" XDG_CACHE_HOME="$T/victim/cache" "$app" >"$T/out" 2>&1 ||
    fail "the start with the victim's own cache failed: $(cat "$T/out")"
  ls "$T/victim/cache/kestrel/"*.jsa >/dev/null 2>&1 || fail "no archive in the victim's own cache folder"
  ;;
race)
  # The shared TMPDIR: anyone may rename what it holds.
  tmp=$T/t
  mkdir -m 777 "$tmp"
  chmod 777 "$tmp"
  pack_scripted "$T/victim/single" --text EXTFLAGS SINGLE
  pack_scripted "$T/victim/dde" --text EXTFLAGS DDE_CONNECT
  victim_env=(TMPDIR="$tmp" JAVA_HOME="$good")
  # The attacker's folder, looking like the victim's, with both names' locks held and a socket
  # of its own where the victim would forward to.
  theirs=$tmp/theirs
  as $attacker mkdir -m 777 "$theirs"
  as $attacker chmod 777 "$theirs"
  in_background $attacker python3 -c "
import fcntl, os, socket, sys
os.umask(0)
held = []
for name in ('single', 'dde'):
    f = open(sys.argv[1] + '/KESTREL:MUTEX:' + name + '.lock', 'w')
    fcntl.flock(f, fcntl.LOCK_EX)
    held.append(f)
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1] + '/KESTREL:MUTEX:dde')
s.listen(64)
while True:
    s.accept()[0].close()" "$theirs"
  # The victim's folder exists from an earlier start.
  as $victim "${victim_env[@]}" SCRIPTEDJVM_LOG="$T/victim/first.log" "$T/victim/single" >/dev/null 2>&1
  mine=$tmp/kestrel-$victim
  # The racer: swaps the victim's folder and a link to the attacker's, atomically and over and
  # over (renameat2 with RENAME_EXCHANGE), for a bounded time.
  as $attacker ln -s "$theirs" "$tmp/swap"
  in_background $attacker python3 -c "
import ctypes, sys, time
libc = ctypes.CDLL(None, use_errno=True)
a, b = sys.argv[1].encode(), sys.argv[2].encode()
end = time.monotonic() + 60
while time.monotonic() < end:
    for _ in range(1000):
        libc.renameat2(-100, a, -100, b, 2)" "$mine" "$tmp/swap"
  racer=${helpers[-1]}
  stopped=0
  for i in $(seq 60); do
    log=$T/victim/single.$i.log
    as $victim "${victim_env[@]}" SCRIPTEDJVM_LOG="$log" "$T/victim/single" >/dev/null 2>&1 ||
      fail "SINGLE start $i failed"
    grep -q '^CallStaticVoidMethod .*\.main ' "$log" 2>/dev/null || stopped=$((stopped + 1))
  done
  # DDE_CONNECT: a first instance that stays until told, then forwarded starts; each start's
  # main runs in the first instance or in the start itself.
  in_background $victim "${victim_env[@]}" SCRIPTEDJVM_LOG="$T/victim/dde.first.log" SCRIPTEDJVM_WAIT_FILE="$T/end" \
    "$T/victim/dde" >/dev/null 2>&1
  first=${helpers[-1]}
  for _ in $(seq 300); do
    grep -q '^CallStaticVoidMethod .*\.main ' "$T/victim/dde.first.log" 2>/dev/null && break
    sleep 0.1
  done
  starts=40
  for i in $(seq $starts); do
    as $victim "${victim_env[@]}" SCRIPTEDJVM_LOG="$T/victim/dde.$i.log" "$T/victim/dde" "start$i" >/dev/null 2>&1 ||
      fail "DDE_CONNECT start $i failed"
  done
  stop "$racer"
  # Forwarded lines reach the first instance's main a moment later: wait until all have arrived
  # or the count stays.
  count_mains() { cat "$T/victim"/dde.*.log 2>/dev/null | grep -c '^CallStaticVoidMethod .*\.main ' || true; }
  for _ in $(seq 50); do (($(count_mains) >= starts + 1)) && break; sleep 0.1; done
  mains=$(count_mains)
  touch "$T/end"
  wait "$first" || true
  ((stopped == 0 && mains == starts + 1)) ||
    fail "$stopped of 60 SINGLE starts ended without running main; $((starts + 1 - mains)) of $starts DDE_CONNECT starts were lost"
  # Nothing of the victim's ended up in the attacker's folder.
  [[ -z $(find "$theirs" -uid $victim) ]] || fail "the victim created files in the attacker's folder"

  # A sticky TMPDIR of root's (the shared folder itself) is safe: forwarding works there, the
  # racer cannot move the victim's folder, and every forwarded start reaches the first instance.
  victim_env=(TMPDIR="$T" JAVA_HOME="$good")
  mine=$T/kestrel-$victim
  rm -f "$T/end"
  in_background $victim "${victim_env[@]}" SCRIPTEDJVM_LOG="$T/victim/sticky.first.log" SCRIPTEDJVM_WAIT_FILE="$T/end" \
    "$T/victim/dde" >/dev/null 2>&1
  first=${helpers[-1]}
  for _ in $(seq 300); do
    grep -q '^CallStaticVoidMethod .*\.main ' "$T/victim/sticky.first.log" 2>/dev/null && break
    sleep 0.1
  done
  [[ -d $mine && ! -L $mine ]] || fail "no single-instance folder in the sticky TMPDIR"
  as $attacker ln -s "$theirs" "$T/swap"
  in_background $attacker python3 -c "
import ctypes, sys, time
libc = ctypes.CDLL(None, use_errno=True)
end = time.monotonic() + 30
while time.monotonic() < end:
    libc.renameat2(-100, sys.argv[1].encode(), -100, sys.argv[2].encode(), 2)" "$mine" "$T/swap"
  racer=${helpers[-1]}
  for i in $(seq 10); do
    as $victim "${victim_env[@]}" SCRIPTEDJVM_LOG="$T/victim/sticky.$i.log" "$T/victim/dde" "start$i" >/dev/null 2>&1 ||
      fail "DDE_CONNECT start $i in the sticky TMPDIR failed"
  done
  stop "$racer"
  forwarded() { grep -c '^CallStaticVoidMethod .*\.main ' "$T/victim/sticky.first.log" || true; }
  for _ in $(seq 50); do (($(forwarded) >= 11)) && break; sleep 0.1; done
  (($(forwarded) == 11)) || fail "$((11 - $(forwarded))) of 10 starts were not forwarded in the sticky TMPDIR"
  ! ls "$T/victim"/sticky.[0-9]*.log 2>/dev/null || fail "a forwarded start ran main itself"
  touch "$T/end"
  wait "$first" || true
  ;;
installed)
  # As root: the installed editor's folder is a system folder, the user's own folder is the
  # state folder.
  mkdir -p "$T/usr/bin"
  pack_java "$T/usr/bin/app" --flag INSTALLED
  mkdir -m 755 "$T/portable"
  pack_java "$T/portable/app"
  chown root:root "$T/usr/bin/app" "$T/portable/app"
  env -i PATH=/usr/bin:/bin HOME="$T/home-root" XDG_STATE_HOME="$T/state" JAVA_HOME="$java_home" \
    "$T/usr/bin/app" "$T/ran" >"$T/out" 2>&1 || fail "the installed start failed: $(cat "$T/out")"
  [[ -e $T/ran ]] || fail "main did not run: $(cat "$T/out")"
  [[ ! -e $T/usr/bin/app.log ]] || fail "the installed editor wrote its log beside itself"
  [[ $(cat "$T/state/app/app.log") == "hello from main" ]] || fail "no log in the state folder"
  env -i PATH=/usr/bin:/bin HOME="$T/home-root" XDG_STATE_HOME="$T/state2" JAVA_HOME="$java_home" \
    "$T/portable/app" >"$T/out" 2>&1 || fail "the portable start failed: $(cat "$T/out")"
  [[ $(cat "$T/portable/app.log") == "hello from main" ]] || fail "no log beside the portable executable"
  [[ ! -e $T/state2/app ]] || fail "the portable executable logged in the state folder"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "ok: $mode"
