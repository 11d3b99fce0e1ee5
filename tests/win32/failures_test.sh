# Every failure of the launch as a Windows user meets it: a warning box titled with the
# executable's file name, with its exact text, and the 32-bit exit code that Windows reports.
source "$(dirname "$0")/lib.sh"

w32_runtime app/jre
w32_app app/fail-table.exe
# The failure table: name|packer arguments|scripted VM setting|exit code|shown in|text.
while IFS='|' read -r -u 3 name pack setting code shown text; do
  case_ "$name"
  exe=app/fail-table.exe
  if [[ -n $pack ]]; then
    exe=app/fail-$name.exe
    read -r -a extra <<<"$pack"
    w32_app "$exe" "${extra[@]}"
  fi
  printf -v text '%b' "$text"
  printf -v code '0x%08X' $((code & 0xFFFFFFFF))
  [[ -n $setting ]] && export "$setting"
  w32_launch "$exe"
  [[ -n $setting ]] && unset "${setting%%=*}"
  if [[ $shown == box ]]; then
    expect_outcome "$code" "$text"
  else
    # Reported without a box: a line on msvcrt's standard error stream.
    expect_outcome "$code"
    expect_eq "standard error" "$text" \
      "$(tr -d '\r' <"$W32_STDERR" | W32_LINE=${text%%:*} awk 'index($0, ENVIRON["W32_LINE"]) == 1')"
  fi
done 3< <(w32_cases failures.txt)

# A VM that refuses to start (its words through the vfprintf hook and, from its Java code,
# straight to the standard error handle; then its exit or abort hook, or an error from
# JNI_CreateJavaVM): the failed-creation box carries the words in order, code -1.
words='Error occurred during initialization of VM'
for end in SCRIPTEDJVM_END=exit:1 SCRIPTEDJVM_END=abort SCRIPTEDJVM_FAIL=JNI_CreateJavaVM; do
  case_ "refused: $end"
  export "$end" SCRIPTEDJVM_SAY="$words" SCRIPTEDJVM_SAY_RAW="java.lang.Error: refused"
  w32_launch app/fail-table.exe
  unset "${end%%=*}" SCRIPTEDJVM_SAY SCRIPTEDJVM_SAY_RAW
  expect_outcome 0xFFFFFFFF $'JavaVM を作成できませんでした。\r\n\r\n'"$words"$'\njava.lang.Error: refused'
done

# A silent step that throws: cleared there, not shown later as main's exception.
for thrower in FileLogStream.initialize UncaughtHandler.initialize getRuntimeVersion; do
  case_ "silent: $thrower throws"
  SCRIPTEDJVM_THROW="$thrower:java.lang.Error: silent" w32_launch app/fail-table.exe
  expect_outcome 0x00000000
done

finish
