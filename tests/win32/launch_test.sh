# A full start through the scripted jvm.dll: the JNI call order, what the VM is given, the
# arguments as msvcrt parses them, and the log's path as GetModuleFileNameA reports it.
source "$(dirname "$0")/lib.sh"

w32_runtime app/jre
w32_app app/launch-full.exe

case_ "full start"
exe=$(winpath app/launch-full.exe)
exe=${exe//\\/\\\\} # as the log writes it
start_args=() calls=() lines=()
while read -r -u 3 kind text; do
  case $kind in
    args) read -r -a start_args <<<"$text" ;;
    calls | calls-windows) read -r -a names <<<"$text" && calls+=("${names[@]}") ;;
    logged) lines+=("${text//'{exe}'/"$exe"}") ;;
    *) fail "not a line of full_start.txt: $kind $text" ;;
  esac
done 3< <(w32_cases full_start.txt)
w32_launch app/launch-full.exe "${start_args[@]}"
expect_outcome 0x00000000
expect_eq "calls" "${calls[*]}" "$(w32_calls | tr '\n' ' ' | sed 's/ $//')"
expect_logged "${lines[@]}"

# Arguments as msvcrt splits the command line; a non-ASCII one goes through code page 932.
case_ "arguments"
while IFS='|' read -r logged args; do
  eval "set -- $args"
  w32_launch app/launch-full.exe "$@"
  expect_outcome 0x00000000
  expect_logged "CallStaticVoidMethod velkor/Velkor.main $logged"
done <<'CASES'
[]|
[""]|""
["a", "", "b c"]|a "" "b c"
["セーブ.dat"]|セーブ.dat
["say \"hi\"", "x\\y"]|'say "hi"' 'x\y'
CASES

finish
