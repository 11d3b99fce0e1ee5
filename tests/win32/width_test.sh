# A runtime of the other processor width (a 32-bit jvm.dll for the 64-bit executable, or the
# reverse) cannot be loaded: the failed creation's box says why, naming the library and both widths, with the
# creation failure's exit code. A VM library that cannot be loaded for another reason keeps the
# bare creation failure. The registry is cleared first (runtime_test.sh owns it otherwise).
source "$(dirname "$0")/lib.sh"
if [[ -z ${W32_OTHER_JVM:-} ]]; then
  echo "skipped: no compiler for the other width, so no jvm.dll of the other width"
  exit 77
fi
other=$((W32_BITS == 64 ? 32 : 64))
w32_reg delete 'HKLM\Software\JavaSoft' /f
((W32_BITS == 32)) || W32_REG_VIEW=32 w32_reg delete 'HKLM\Software\JavaSoft' /f

mismatch() { # mismatch JVM_DLL_UNIX_PATH: the expected box text
  printf 'JavaVM を作成できませんでした。\r\n\r\nJava ランタイムのビット数が合いません。\r\n%s は %s ビット版ですが、このプログラムは %s ビット版です。\r\n%s ビット版の Java ランタイムを使ってください。' \
    "$(winpath "$1")" "$other" "$W32_BITS" "$W32_BITS"
}

# name | runtime folder | VM folder | what is there as jvm.dll (other: the other width; text: no PE image)
while IFS='|' read -r name root vm what; do
  case_ "$name"
  mkdir -p "$root/jre/bin/$vm"
  case $what in
    other) cp "$W32_OTHER_JVM" "$root/jre/bin/$vm/jvm.dll" ;;
    text) printf 'not a library' >"$root/jre/bin/$vm/jvm.dll" ;;
  esac
  w32_app "$root/width.exe"
  w32_launch "$root/width.exe"
  if [[ $what == other ]]; then
    expect_outcome 0xFFFFFFFF "$(mismatch "$root/jre/bin/$vm/jvm.dll")"
  else
    expect_outcome 0xFFFFFFFF 'JavaVM を作成できませんでした。'
  fi
  expect_eq "VM calls" "" "$(w32_calls)"
done <<'CASES'
side-by-side client VM of the other width|client|client|other
side-by-side server VM of the other width|server|server|other
a jvm.dll that is no library|garbage|client|text
CASES

if ((W32_BITS == 64)); then
  # Only a 32-bit runtime installed: the 64-bit executable finds it in the 32-bit view.
  case_ "registered runtime of the other width"
  mkdir -p registered/bin/client reg
  cp "$W32_OTHER_JVM" registered/bin/client/jvm.dll
  key='HKLM\Software\JavaSoft\Java Runtime Environment'
  W32_REG_VIEW=32 w32_reg add "$key" /v CurrentVersion /d 1.8 /f
  W32_REG_VIEW=32 w32_reg add "$key\\1.8" /v RuntimeLib /d "$(winpath registered)\\bin\\client\\jvm.dll" /f
  W32_REG_VIEW=32 w32_reg add "$key\\1.8" /v JavaHome /d "$(winpath registered)" /f
  w32_app reg/width.exe
  w32_launch reg/width.exe
  W32_REG_VIEW=32 w32_reg delete 'HKLM\Software\JavaSoft' /f
  expect_outcome 0xFFFFFFFF "$(mismatch registered/bin/client/jvm.dll)"
fi

finish
