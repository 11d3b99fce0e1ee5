# A GUI program started from a console: the decision to attach to the parent's console, tested
# through the platform layer on real handles (under Wine a program started from a shell already
# has valid handles), and a start without standard handles that still runs and ends as usual.
source "$(dirname "$0")/lib.sh"

case_ "the decision on real handles"
out=$(wine_ "$W32_CONSOLEPROBE" 2>&1 | tr -d '\r')
expect_eq "probe" "ok" "$out"

case_ "a start without standard handles"
w32_runtime app/jre
w32_app app/console.exe
w32_reset_log
printf '%s' "$(win_quote "$(winpath app/console.exe)")" >noh.cmd
KESTREL_DEBUG=1 SCRIPTEDJVM_LOG=$(winpath "$W32_LOG") wine_ "$W32_WINRUN" -n "$(winpath noh.cmd)" \
  >noh.out 2>noh.err
expect_eq "exit code" "0x00000000" "$(sed -n 's/^exit=//p' noh.out | tr -d '\r')"
expect_logged "JNI_CreateJavaVM"

finish
