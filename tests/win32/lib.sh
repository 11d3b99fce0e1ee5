# Helpers for the Windows launcher tests, sourced by each test script. The script runs in its own
# scratch folder; the CTest fixture has made the Wine session (wine-session.sh).
#
# Environment from CTest: W32_BITS (32 or 64, the target's width), W32_OTHER_JVM (the scripted
# jvm.dll built for the other width, empty when its compiler is missing), W32_SESSION (session state folder), W32_STUB (the launcher without
# application resources), W32_VELKOR (the packed editor), W32_PACK (kestrel-pe-pack), W32_WINRUN,
# W32_JVM (the scripted jvm.dll), W32_JAVA_DIR (the Java build folder: runtime/*.class, velkor.jar),
# W32_SOURCE (the source tree), W32_BUILD (the win32 build tree).
set -uo pipefail
# shellcheck disable=SC1091
source "$W32_SESSION/session.env"

W32_FAILURES=0
W32_CASE=""

# W32_LOCALE: the Unix locale a Wine process takes its ANSI code page from (code page 932 unless
# a test says otherwise; en_US.UTF-8 gives 1252).
wine_() { env LC_ALL="${W32_LOCALE:-ja_JP.UTF-8}" wine "$@"; }

# Windows path of a Unix path (drive Z: is the Unix root in a Wine prefix).
winpath() {
  local p
  p=$(realpath -m "$1")
  p=${p//\//\\}
  printf 'Z:%s' "$p"
}

case_() { W32_CASE=$1; }

fail() {
  echo "FAIL${W32_CASE:+ [$W32_CASE]}: $*" >&2
  W32_FAILURES=$((W32_FAILURES + 1))
}

expect_eq() { # expect_eq WHAT EXPECTED ACTUAL
  if [[ "$2" != "$3" ]]; then
    fail "$1: expected"$'\n'"  [$2]"$'\n'"got"$'\n'"  [$3]"
  fi
}

finish() {
  if ((W32_FAILURES)); then
    echo "$W32_FAILURES failure(s)" >&2
    exit 1
  fi
  echo "ok"
  exit 0
}

# The text of a message box as Wine's message box trace prints it: UTF-16 units, with \n, \r,
# \t, \\ and \" escaped and every other unit outside printable ASCII as \xxxx.
box_text() { # box_text UTF8_TEXT
  printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx2 | tr -s ' \n' '\n\n' | sed '/^$/d' |
    while read -r unit; do
      case $unit in
        000a) printf '\\n' ;;
        000d) printf '\\r' ;;
        0009) printf '\\t' ;;
        005c) printf '\\\\' ;;
        0022) printf '\\"' ;;
        *)
          local v=$((16#$unit))
          if ((v < 32 || v >= 127)); then printf '\\%s' "$unit"; else printf "\\x${unit:2:2}"; fi
          ;;
      esac
    done
}

# One argument quoted for a Windows command line, as msvcrt splits it again.
win_quote() {
  local a=$1
  if [[ -n $a && $a != *[[:space:]\"]* ]]; then
    printf '%s' "$a"
    return
  fi
  local out='"' slashes=0 i c
  for ((i = 0; i < ${#a}; i++)); do
    c=${a:i:1}
    if [[ $c == '\' ]]; then
      slashes=$((slashes + 1))
      continue
    fi
    if [[ $c == '"' ]]; then
      out+=$(printf '%*s' $((2 * slashes + 1)) '' | tr ' ' '\\')'"'
    else
      out+=$(printf '%*s' "$slashes" '' | tr ' ' '\\')$c
    fi
    slashes=0
  done
  out+=$(printf '%*s' $((2 * slashes)) '' | tr ' ' '\\')'"'
  printf '%s' "$out"
}

# w32_machine FILE: the Machine field of a PE file's header (014c: 32-bit x86, 8664: x86-64),
# which follows the "PE\0\0" signature at the offset that the DOS header holds at 60.
w32_machine() { od -An -tx2 -j $(($(od -An -tu4 -j 60 -N4 "$1") + 4)) -N2 "$1" | tr -d ' '; }

# Packs the stub (or another executable) with resources: w32_pack IN OUT [kestrel-pe-pack args].
w32_pack() {
  "$W32_PACK" "$@" --allow-incomplete || fail "packing $2 failed"
}

# The standard application resources, as the build packs them.
W32_RESOURCES=()
w32_standard_resources() {
  W32_RESOURCES=(--file JAR "$W32_JAVA_DIR/velkor.jar"
    --file LOADER "$W32_JAVA_DIR/runtime/Loader.class"
    --file TOOLKIT "$W32_JAVA_DIR/runtime/Toolkit.class"
    --file FILELOG "$W32_JAVA_DIR/runtime/FileLogStream.class"
    --file HANDLER "$W32_JAVA_DIR/runtime/UncaughtHandler.class")
}

# Runs a Windows program: w32_run EXE [ARGS...]. Every message box it shows is recorded (its
# text, as the trace prints it, one line each in $W32_BOXES_FILE), checked to carry the title
# EXE's file name, and closed with its OK button. W32_PATH_OVERRIDE, when set, is the Windows
# path the program is started by. Sets W32_EXIT to the 32-bit exit code
# ("0x%08X") and W32_BOXES to the number of boxes (W32_HOLD_BOXES and W32_LEAVE_BOXES below).
W32_TIMEOUT=${W32_TIMEOUT:-60}
w32_run() {
  local exe=$1
  shift
  local title
  title=$(basename "$exe")
  local log=${W32_RUN_TAG:-run.$$.$RANDOM}
  W32_BOXES_FILE=$log.boxes
  : >"$W32_BOXES_FILE"
  local line arg
  line=$(win_quote "${W32_PATH_OVERRIDE:-$(winpath "$exe")}")
  for arg in "$@"; do line+=" $(win_quote "$arg")"; done
  printf '%s' "$line" >"$log.cmd"
  # Every Wine process of the start writes to these files (the program, winrun, helpers Wine
  # starts), each from an offset of its own: opened for appending, no line overwrites another.
  # Only the message box trace is on, so that no other process's messages cut into its lines.
  : >"$log.out"
  : >"$log.err"
  WINEDEBUG=${W32_WINEDEBUG:--all,+msgbox} wine_ "$W32_WINRUN" "$(winpath "$log.cmd")" >>"$log.out" 2>>"$log.err" &
  local pid=$!
  local deadline=$((SECONDS + W32_TIMEOUT))
  local pattern="^${title//./\\.}\$"
  local closed=" " window timed_out=
  # Every window titled with the file name is a box of this program: press its OK button.
  while kill -0 "$pid" 2>/dev/null; do
    # W32_HOLD_BOXES=N: no box is closed before N are open (boxes of concurrent threads).
    local shown
    shown=$(grep -c 'msgbox:MSGBOX_OnInit' "$log.err" 2>/dev/null)
    if ((${shown:-0} < ${W32_HOLD_BOXES:-0} && SECONDS <= deadline)); then
      sleep 0.1
      continue
    fi
    # W32_LEAVE_BOXES=1: a start that must show no box of its own leaves every window alone;
    # windows of its title may belong to a first instance of the same file name.
    if [[ -n ${W32_LEAVE_BOXES:-} ]]; then
      if ((SECONDS > deadline)); then
        fail "$title did not end within $W32_TIMEOUT s"
        timed_out=1
        break
      fi
      sleep 0.1
      continue
    fi
    for window in $(xdotool search --name "$pattern" 2>/dev/null); do
      xdotool key --window "$window" Return 2>/dev/null
      [[ $closed == *" $window "* ]] || closed+="$window "
    done
    if ((SECONDS > deadline)); then
      fail "$title did not end within $W32_TIMEOUT s"
      timed_out=1
      break
    fi
    sleep 0.1
  done
  # Only a run that outlasted the timeout is still there: the id of one that ended may already be
  # another process's.
  [[ -z $timed_out ]] || kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  grep 'msgbox:MSGBOX_OnInit' "$log.err" | sed 's/^.*MSGBOX_OnInit L"//; s/"$//' >"$W32_BOXES_FILE"
  W32_BOXES=$(wc -l <"$W32_BOXES_FILE")
  local windows
  windows=$(wc -w <<<"$closed")
  ((windows >= W32_BOXES)) || fail "$((W32_BOXES - windows)) message box(es) without the title $title"
  W32_EXIT=$(sed -n 's/^exit=//p' "$log.out" | tr -d '\r')
  W32_STDERR=$log.err
}

# Checks the outcome of the last w32_run: the exit code and the one message box (or none).
expect_outcome() { # expect_outcome EXIT_HEX [BOX_TEXT_UTF8]; a text ending in "..." is the box's start
  expect_eq "exit code" "$1" "$W32_EXIT"
  if (($# > 1)); then
    expect_eq "message boxes" 1 "$W32_BOXES"
    local expected shown
    expected=$(box_text "${2%...}")
    shown=$(head -1 "$W32_BOXES_FILE")
    [[ $2 == *... ]] && shown=${shown:0:${#expected}}
    # The trace cuts a long text and ends it with "...: the part it shows must match.
    if [[ $shown == *'"...' ]]; then
      shown=${shown%'"...'}
      expected=${expected:0:${#shown}}
    fi
    expect_eq "box text" "$expected" "$shown"
  else
    expect_eq "message boxes" 0 "$W32_BOXES"
  fi
}

# ---- the launcher with the scripted VM ------------------------------------------------------

unset JAVA_HOME # the host's value would reach the Windows side

# Small stand-ins of distinct sizes for the archive and the class files (the scripted VM only
# records what it is given).
mkdir -p res
head -c 300 /dev/zero | tr '\0' 'J' >res/jar
printf 'LoaderBytes' >res/loader
printf 'ToolkitBytes' >res/toolkit
printf 'FileLogBytes!' >res/filelog
printf 'HandlerBytes!!' >res/handler
W32_FAKE=(--file JAR res/jar --file LOADER res/loader --file TOOLKIT res/toolkit
  --file FILELOG res/filelog --file HANDLER res/handler)

# w32_cases NAME: the lines of the case table tests/cases/NAME (shared with the Linux tests),
# less comments and blank lines.
w32_cases() { grep -v -e '^#' -e '^$' "$W32_SOURCE/tests/cases/$1"; }

# w32_runtime ROOT [client|server]: the scripted VM as ROOT\bin\<vm>\jvm.dll.
w32_runtime() {
  mkdir -p "$1/bin/${2:-client}"
  cp "$W32_JVM" "$1/bin/${2:-client}/jvm.dll"
}

# w32_app EXE [kestrel-pe-pack args]: the stub with the stand-in resources and the extra entries.
w32_app() {
  local exe=$1
  shift
  mkdir -p "$(dirname "$exe")"
  w32_pack "$W32_STUB" "$exe" "${W32_FAKE[@]}" "$@"
}

# w32_launch EXE [ARGS...]: w32_run with the scripted VM's log in W32_LOG (started empty).
W32_LOG=$PWD/jvm.log
W32_LAUNCHES=0
w32_reset_log() {
  # The log of the launch before is kept for a look after a failure.
  if [[ -s $W32_LOG ]]; then cp "$W32_LOG" "$W32_LOG.$W32_LAUNCHES"; fi
  W32_LAUNCHES=$((W32_LAUNCHES + 1))
  : >"$W32_LOG"
}
w32_launch() {
  w32_reset_log
  w32_second "$@"
}

# The call names of the last launch, one per line.
w32_calls() { grep -v '^  ' "$W32_LOG" | cut -d' ' -f1; }

# expect_logged LINE...: each line occurs in the log, as it is or as its beginning.
expect_logged() {
  local line
  for line in "$@"; do
    if ! W32_LINE=$line awk 'index($0, ENVIRON["W32_LINE"]) == 1 { found = 1 } END { exit !found }' \
      "$W32_LOG"; then
      fail "not logged: $line"
    fi
  done
}

# The VM options of the last launch, one per line; the environment the VM saw.
w32_options() { sed -n 's/^  option //p' "$W32_LOG"; }
w32_vm_env() { sed -n "s/^  env $1=//p" "$W32_LOG"; } # empty output: check with w32_vm_env_unset
w32_vm_env_unset() { grep -qx "  env $1 unset" "$W32_LOG"; }

# Registry edits in the session's prefix. A 32-bit prefix has one registry view; in a 64-bit one
# the edits go to the 64-bit view, or to the 32-bit one with W32_REG_VIEW=32 (wine's reg alone
# would pick the 32-bit view there).
w32_reg() {
  local view=()
  ((W32_BITS == 64)) && view=("/reg:${W32_REG_VIEW:-64}")
  wine_ reg "$@" "${view[@]}" >/dev/null 2>&1
}

# w32_start TAG RUNNER EXE [ARGS...]: RUNNER (w32_launch, w32_second) in the background;
# w32_finish TAG waits for it and sets W32_EXIT and W32_BOXES_FILE as w32_run does.
w32_start() {
  local tag=$1 runner=$2
  shift 2
  # The log is emptied before the caller looks at it for this start's lines.
  if [[ $runner == w32_launch ]]; then
    w32_reset_log
    runner=w32_second
  fi
  (
    W32_RUN_TAG=$tag.run "$runner" "$@"
    echo "$W32_EXIT" >"$tag.exit"
    cp "$W32_BOXES_FILE" "$tag.boxes"
  ) &
  eval "W32_PID_$tag=\$!"
}
w32_finish() {
  local pid_var="W32_PID_$1"
  wait "${!pid_var}"
  W32_EXIT=$(cat "$1.exit")
  W32_BOXES_FILE=$1.boxes
  W32_BOXES=$(wc -l <"$W32_BOXES_FILE")
}

# w32_pid TAG: the Windows process id of the program that w32_start TAG started.
w32_pid() {
  local deadline=$((SECONDS + W32_TIMEOUT))
  while ((SECONDS < deadline)); do
    if grep -q '^pid=' "$1.run.out" 2>/dev/null; then
      sed -n 's/^pid=//p' "$1.run.out" | tr -d '\r'
      return
    fi
    sleep 0.1
  done
}

# ddepeer ARGS...: our DDE client (see ddepeer.c); its output with line ends of Unix. Wine now and
# then fails to start a process at all ("ShellExecuteEx" and an internal error, the client never
# ran): that start is tried again, at most twice.
ddepeer() {
  local out try
  for try in 1 2 3; do
    out=$(wine_ "$W32_DDEPEER" "$@" 2>/dev/null | tr -d '\r')
    [[ $out == *ShellExecuteEx* ]] || break
    sleep 0.5
  done
  printf '%s\n' "$out"
}

# w32_wait_service NAME: waits until a DDE server answers for NAME. The scripted VM starts in no
# time, while the server thread's first window (DDE runs on hidden windows) needs the display.
w32_wait_service() {
  local deadline=$((SECONDS + W32_TIMEOUT))
  while ((SECONDS < deadline)); do
    [[ $(ddepeer request "$1" COMMAND_LINE COMMAND_LINE) == size=4* ]] && return 0
    sleep 0.2
  done
  fail "no DDE server for $1"
}

# w32_second EXE [ARGS...]: a start whose VM calls (if any) go to the same log, not emptied.
w32_second() { SCRIPTEDJVM_LOG=$(winpath "$W32_LOG") w32_run "$@"; }

# w32_wait_log LINE [SECONDS]: waits until the log holds a line beginning with LINE.
w32_wait_log() {
  local deadline=$((SECONDS + ${2:-W32_TIMEOUT}))
  while ((SECONDS < deadline)); do
    W32_LINE=$1 awk 'index($0, ENVIRON["W32_LINE"]) == 1 { found = 1 } END { exit !found }' \
      "$W32_LOG" 2>/dev/null && return 0
    sleep 0.1
  done
  [[ -n ${W32_QUIET:-} ]] || fail "not logged within ${2:-$W32_TIMEOUT} s: $1"
  return 1
}

# w32_forward LINE EXE [ARGS...]: a second start that must reach the first's main with LINE.
# Under Wine, and more so on a busy machine, a DDE exchange now and then outlasts its 500 ms
# time-out and the line is lost (as the protocol allows); such a start is made again, with a note
# on standard error, up to W32_FORWARD_ATTEMPTS times (default 6). A line that was only slow may
# so arrive twice: tests count distinct lines. W32_FORWARD_WAIT: seconds to wait for LINE before
# starting again (default 5).
w32_forward() {
  local line=$1
  shift
  local attempt attempts=${W32_FORWARD_ATTEMPTS:-6}
  for ((attempt = 1; attempt <= attempts; attempt++)); do
    sleep 0.3 # the previous start's windows leave the desktop
    W32_LEAVE_BOXES=1 w32_second "$@"
    expect_outcome 0x00000000
    if W32_QUIET=1 w32_wait_log "$line" "${W32_FORWARD_WAIT:-5}"; then return 0; fi
    echo "note: forwarded line lost (attempt $attempt), started again: $line" >&2
  done
  fail "not forwarded in $attempts starts: $line"
}

# w32_hold NAME: the value for SCRIPTEDJVM_WAIT_FILE that keeps a first instance's VM (in
# DestroyJavaVM) until w32_release NAME, so that the test, not a fixed time, ends the first.
w32_hold() {
  rm -f "$1.release"
  winpath "$1.release"
}
w32_release() { : >"$1.release"; }

# count_distinct PREFIX: how many different log lines begin with PREFIX.
count_distinct() {
  W32_LINE=$1 awk 'index($0, ENVIRON["W32_LINE"]) == 1' "$W32_LOG" | sort -u | wc -l
}

# count_logged PREFIX: how many log lines begin with PREFIX.
count_logged() {
  W32_LINE=$1 awk 'index($0, ENVIRON["W32_LINE"]) == 1 { n++ } END { print n + 0 }' "$W32_LOG"
}
