# Single instance between Wine processes: the named mutex ("SINGLE") and forwarding of the command
# line over DDE ("DDE_CONNECT"). Each case uses file names of its own: the single-instance name is
# made of the file name alone. A first instance runs until the case releases it (w32_hold), and
# second starts begin once its DDE server answers; a line lost to the 500 ms time-out is sent
# again (w32_forward), so the cases assert only what the protocol guarantees: while the first
# runs no second start makes a VM, and every line sent arrives (at least once).
source "$(dirname "$0")/lib.sh"

W32_TIMEOUT=300 # a hang guard only: each case ends its first instance itself

# settled_log FILE: copies the log to FILE once every worker that attached has detached in it (a
# line sent again may still be on its way); the copy is what the counts are taken from.
settled_log() {
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    cp "$W32_LOG" "$1"
    (($(grep -c '^AttachCurrentThread' "$1") == $(grep -c '^DetachCurrentThread' "$1"))) && return 0
    sleep 0.2
  done
  fail "workers still attached after 30 s"
}

# held_first NAME EXE: EXE started in the background as the first instance (argument "first"),
# held in DestroyJavaVM until w32_release NAME; returns once it is there.
held_first() {
  SCRIPTEDJVM_WAIT_FILE=$(w32_hold "$1") w32_start first w32_launch "$2" first
  w32_wait_log DestroyJavaVM
}

w32_runtime app/jre
w32_runtime elsewhere/jre
main="CallStaticVoidMethod velkor/Velkor.main"

case_ "DDE_CONNECT forwards every second start"
w32_app app/inst-dde.exe --text EXTFLAGS dde_connect
mkdir -p elsewhere && cp app/inst-dde.exe elsewhere/inst-dde.exe
held_first dde app/inst-dde.exe
w32_wait_service KESTREL:MUTEX:inst-dde.exe
# Arguments in order, an empty one at its own index, none at all.
while IFS='|' read -r logged args; do
  eval "set -- $args"
  w32_forward "$main $logged" app/inst-dde.exe "$@"
done <<'CASES'
["a", "", "b c"]|a "" "b c"
[""]|""
[]|
["セーブ.dat"]|セーブ.dat
CASES
# A copy under the same file name in another folder is the same program.
w32_forward "$main [\"from-copy\"]" elsewhere/inst-dde.exe from-copy
# Three quick second starts: three workers, three calls.
for i in 1 2 3; do W32_LEAVE_BOXES=1 w32_start quick$i w32_second app/inst-dde.exe "quick $i"; done
for i in 1 2 3; do
  w32_finish quick$i
  expect_outcome 0x00000000
done
for i in 1 2 3; do
  W32_QUIET=1 w32_wait_log "$main [\"quick $i\"]" 5 || w32_forward "$main [\"quick $i\"]" app/inst-dde.exe "quick $i"
done
settled_log settled.log
w32_release dde
w32_finish first
expect_outcome 0x00000000
expect_eq "VMs created" 1 "$(count_logged JNI_CreateJavaVM)"
# Nine different lines (the first's own and eight forwarded), each forwarded call made by a
# worker of its own.
expect_eq "different main calls" 9 "$(count_distinct "$main ")"
expect_eq "main calls" "$(($(grep -c '^AttachCurrentThread' settled.log) + 1))" \
  "$(grep -c "^$main " settled.log)"

case_ "the DDE server answers as the protocol says"
w32_app app/inst-peer.exe --text EXTFLAGS DDE_CONNECT
held_first peer app/inst-peer.exe
service=KESTREL:MUTEX:inst-peer.exe
w32_wait_service "$service"
expect_eq "request" "size=4
value=$(w32_pid first)" "$(ddepeer request "$service" COMMAND_LINE COMMAND_LINE)"
expect_eq "request for another item" "failed" "$(ddepeer request "$service" COMMAND_LINE OTHER)"
expect_eq "another topic" "no conversation" "$(ddepeer request "$service" OTHER COMMAND_LINE)"
# Pokes that are no forwarded command line, or for another item, are acknowledged and dropped.
while IFS='|' read -r what item text nul; do
  expect_eq "poke: $what" "ack=0x8000" "$(ddepeer poke "$service" COMMAND_LINE "$item" "$text" $nul)"
done <<'CASES'
no terminating NUL|COMMAND_LINE|x\nnot-terminated\n|
no line feed|COMMAND_LINE|no-line-feed|nul
only a NUL|COMMAND_LINE||nul
another item|OTHER|x\nother-item\n|nul
CASES
# The server goes on: a well-formed poke still reaches main; text after the NUL is ignored.
expect_eq "poke" "ack=0x8000" "$(ddepeer poke "$service" COMMAND_LINE COMMAND_LINE 'x\nafter\n\0x\nignored\n' nul)"
w32_wait_log "$main [\"after\"]"
w32_release peer
w32_finish first
expect_outcome 0x00000000
expect_eq "main calls" 2 "$(count_logged "$main ")"

case_ "with both flags forwarding wins and the first runs on"
# On Windows a process that asks for its own mutex again is told that it exists already.
w32_app app/inst-both.exe --text EXTFLAGS "SINGLE DDE_CONNECT"
held_first both app/inst-both.exe
w32_wait_service KESTREL:MUTEX:inst-both.exe
w32_forward "$main [\"both\"]" app/inst-both.exe both
w32_release both
w32_finish first
expect_outcome 0x00000000
expect_logged "$main [\"first\"]"

case_ "SINGLE ends a second start and tells the first nothing"
w32_app app/inst-single.exe --text EXTFLAGS Single
held_first single app/inst-single.exe
W32_LEAVE_BOXES=1 w32_second app/inst-single.exe ignored
expect_outcome 0x00000000
w32_release single
w32_finish first
expect_outcome 0x00000000
expect_eq "VMs created" 1 "$(count_logged JNI_CreateJavaVM)"
expect_eq "attaches" 0 "$(count_logged AttachCurrentThread)"
# Once the first has ended the name is free again.
w32_launch app/inst-single.exe again
expect_outcome 0x00000000
expect_logged "$main [\"again\"]"

case_ "a second start while the first serves no DDE yet loses its line"
# The first holds the name without serving it, as a first instance does before its server
# thread has registered the service.
mkdir -p holder
w32_app holder/inst-lost.exe --text EXTFLAGS SINGLE
w32_app app/inst-lost.exe --text EXTFLAGS DDE_CONNECT
w32_runtime holder/jre
held_first lost holder/inst-lost.exe
W32_LEAVE_BOXES=1 w32_second app/inst-lost.exe lost
expect_outcome 0x00000000
w32_release lost
w32_finish first
expect_eq "VMs created" 1 "$(count_logged JNI_CreateJavaVM)"
expect_eq "main calls" 1 "$(count_logged "$main ")"

case_ "an exception in a forwarded main is shown by its worker"
# Every main call throws here, the first's own one too (the scripted VM cannot tell them apart);
# both boxes are left open until each has shown. The line is sent once the first's box is up:
# under load Wine now and then shows neither of two boxes that two threads open at one moment.
w32_app app/inst-throw.exe --text EXTFLAGS DDE_CONNECT
SCRIPTEDJVM_THROW='main:java.lang.Error: thrown' W32_HOLD_BOXES=2 \
  w32_start first w32_launch app/inst-throw.exe first
w32_wait_service KESTREL:MUTEX:inst-throw.exe
deadline=$((SECONDS + 30))
until grep -q 'msgbox:MSGBOX_OnInit' first.run.err 2>/dev/null || ((SECONDS > deadline)); do sleep 0.1; done
grep -q 'msgbox:MSGBOX_OnInit' first.run.err || fail "the first's own box did not show within 30 s"
W32_FORWARD_WAIT=15 w32_forward "$main [\"boom\"]" app/inst-throw.exe boom
w32_finish first
expect_eq "exit code of the first" 0xFFFFFFFF "$W32_EXIT"
# The first's own box and the forwarded call's (a line sent again may add one more).
expect_eq "boxes of the first" "$(box_text 'java.lang.Error: thrown')" "$(sort -u "$W32_BOXES_FILE")"
((W32_BOXES >= 2)) || fail "$W32_BOXES box(es), expected the first's and the forwarded call's"
expect_logged "$main [\"boom\"]"

finish
