# Every failure of the launch as a Windows user meets it: a warning box titled with the
# executable's file name, with its exact text (code page 932 for the Japanese ones), and the
# 32-bit exit code that Windows reports.
source "$(dirname "$0")/lib.sh"

w32_runtime app/jre
w32_app app/fail-table.exe
w32_app app/fail-no-toolkit.exe --remove TOOLKIT
w32_app app/fail-no-loader.exe --remove LOADER

loadFailed=$'メインクラスのロードに失敗しました。\r\n'
# name | exe | scripted VM setting | exit code | box text ($'...' quoting)
while IFS='|' read -r name exe setting code text; do
  case_ "$name"
  eval "text=$text"
  [[ -n $setting ]] && export "$setting"
  w32_launch "app/$exe"
  [[ -n $setting ]] && unset "${setting%%=*}"
  expect_outcome "$code" "$text"
done <<'CASES'
VmNotCreated|fail-table.exe|SCRIPTEDJVM_FAIL=JNI_CreateJavaVM|0xFFFFFFFF|'JavaVM を作成できませんでした。'
NoClassLoader|fail-table.exe|SCRIPTEDJVM_FAIL=FindClass:java/lang/ClassLoader|0xFFFFFFFF|'ClassLoader が見つかりません。'
NoGetSystemClassLoader|fail-table.exe|SCRIPTEDJVM_FAIL=GetStaticMethodID:getSystemClassLoader|0xFFFFFFFE|$'Fail to find method: ClassLoader#getSystemClassLoader()\n'
NullSystemClassLoader|fail-table.exe|SCRIPTEDJVM_FAIL=CallStaticObjectMethod:getSystemClassLoader|0xFFFFFFFD|$'Fail to execute method: ClassLoader#getSystemClassLoader()\n'
ToolkitNotDefined|fail-table.exe|SCRIPTEDJVM_FAIL=DefineClass:Toolkit|0xFFFFFFFD|$'Fialed to define class: Toolkit\n'
ToolkitMissing|fail-no-toolkit.exe||0xFFFFFFFD|$'Fialed to define class: Toolkit\n'
LoaderNotDefined|fail-table.exe|SCRIPTEDJVM_FAIL=DefineClass:Loader|0xFFFFFFFC|$'Fail to define class: Loader\n'
LoaderMissing|fail-no-loader.exe||0xFFFFFFFC|$'Fail to define class: Loader\n'
NoLoadMethod|fail-table.exe|SCRIPTEDJVM_FAIL=GetStaticMethodID:load|0xFFFFFFFB|$'Fail to find method: Loader#load(byte[])\n'
LoadReturnsNull|fail-table.exe|SCRIPTEDJVM_FAIL=CallStaticObjectMethod:load|0xFFFFFFF8|"$loadFailed"
LoadThrows|fail-table.exe|SCRIPTEDJVM_THROW=load:java.lang.ClassNotFoundException: velkor.Velkor|0xFFFFFFF8|"$loadFailed"$'\r\njava.lang.ClassNotFoundException: velkor.Velkor'
NoMain|fail-table.exe|SCRIPTEDJVM_FAIL=GetStaticMethodID:main|0xFFFFFFF7|'main が実装されていません。'
MainThrows|fail-table.exe|SCRIPTEDJVM_THROW=main:java.lang.IllegalStateException: x|0xFFFFFFFF|'java.lang.IllegalStateException: x'
UncaughtException|fail-table.exe|SCRIPTEDJVM_UNCAUGHT=java.lang.Error: late|0x00000000|'java.lang.Error: late'
CASES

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

# The one failure reported without a box: a line on msvcrt's standard error stream.
case_ NativeNotRegistered
SCRIPTEDJVM_FAIL=RegisterNatives w32_launch app/fail-table.exe
expect_outcome 0xFFFFFFFA
expect_eq "standard error" "Fail to regist native method: UncaughtException" \
  "$(grep -a '^Fail to regist' "$W32_STDERR" | tr -d '\r')"

finish
