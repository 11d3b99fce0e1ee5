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

# The application's own commands (the editor's --version, its save tool) write to the standard
# descriptors and end with System.exit: their text reaches the real standard output and error,
# redirected to files or to pipes, as it was written, and the status is theirs. Without standard
# handles (as from Explorer) such a start still ends with its status.
command_start() { # command_start STATUS WINRUN_OPTION...: the start's exit code
  w32_reset_log
  rm -f cmd.out cmd.err
  SCRIPTEDJVM_LOG=$(winpath "$W32_LOG") SCRIPTEDJVM_MAIN_OUT=$'velkor 1.1.0\r\n' \
    SCRIPTEDJVM_MAIN_ERR=$'velkor: unknown option --x\r\n' SCRIPTEDJVM_MAIN_EXIT=$1 \
    WINEDEBUG=-all wine_ "$W32_WINRUN" "${@:2}" "$(winpath noh.cmd)" >cmd.run 2>cmd.wine
  sed -n 's/^exit=//p' cmd.run | tr -d '\r'
}
for mode in -f -p; do
  for status in 0 2; do
    case_ "standard output and error redirected ($mode), status $status"
    expect_eq "exit code" "0x0000000$status" "$(command_start "$status" "$mode" "$(winpath cmd.out)" "$(winpath cmd.err)")"
    # Byte for byte, line ends included.
    expect_eq "standard output" "$(printf 'velkor 1.1.0\r\n' | od -An -c)" "$(od -An -c cmd.out)"
    expect_eq "standard error" "$(printf 'velkor: unknown option --x\r\n' | od -An -c)" "$(od -An -c cmd.err)"
    expect_logged "CallStaticVoidMethod velkor/Velkor.main"
  done
done
case_ "a runtime whose FileDescriptor lacks a field: the start goes on"
# FileDescriptor.out was mended before the lookup for .err failed; no exception is left pending
# (the scripted VM stops at any call made with one).
expect_eq "exit code" "0x00000000" "$(SCRIPTEDJVM_FAIL=GetStaticFieldID:err command_start 0 -f "$(winpath cmd.out)" "$(winpath cmd.err)")"
expect_eq "standard output" "$(printf 'velkor 1.1.0\r\n' | od -An -c)" "$(od -An -c cmd.out)"
expect_logged "CallStaticVoidMethod velkor/Velkor.main"

case_ "a command without standard handles"
expect_eq "exit code" "0x00000002" "$(command_start 2 -n)"

finish
