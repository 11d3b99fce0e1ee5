# Paths and arguments outside the ANSI code page: the executable in a folder named in Hangul, with
# a Japanese character that code page 932 lacks (outside the BMP) and an emoji, under code page
# 1252 (and once under 932); a runtime beside it and one found through the registry; the
# argument that reaches main and the path handed to the log; the box for a missing runtime;
# forwarding; single-instance names; and a volume without short names. This script owns the
# registry while it runs.
source "$(dirname "$0")/lib.sh"

# Wine names Unix files in the Unix locale's character set, so the locale must exist on the host:
# C.UTF-8 gives code page 1252; the Japanese one (code page 932) is made here (Debian locales).
export W32_LOCALE=C.UTF-8
export LOCPATH=$PWD/locales
mkdir -p "$LOCPATH"
if ! localedef -i ja_JP -f UTF-8 "$LOCPATH/ja_JP.UTF-8" >/dev/null 2>&1; then
  echo "skipped: localedef cannot make ja_JP.UTF-8 (Debian package locales)"
  exit 77
fi
odd='한글𠮷😀'
arg="파일-𠮷😀 é.sav"
w=$(winpath .)
main="CallStaticVoidMethod velkor/Velkor.main"
q() { printf '%s' "${1//\\/\\\\}"; } # a path as the log quotes it

classic='HKLM\Software\JavaSoft\Java Runtime Environment'
unregister() {
  w32_reg delete 'HKLM\Software\JavaSoft' /f
  ((W32_BITS == 32)) || W32_REG_VIEW=32 w32_reg delete 'HKLM\Software\JavaSoft' /f
}
unregister

# expect_vm_readable: every path option names its files in a form the code page holds (no '?'
# a lossy conversion would leave) and each such folder exists under the name the VM reads.
expect_vm_readable() {
  local option
  while read -r option; do
    [[ $option == *'?'* ]] && fail "option with a lost character: $option"
    [[ $option == *[![:print:]]* ]] && fail "option outside ASCII: $option"
  done < <(w32_options)
  local dir
  dir=$(w32_options | sed -n 's/^-Djava.application.path=//p')
  [[ -n $dir ]] || { fail "no java.application.path option"; return; }
  expect_eq "folder the VM is told of" "$(realpath "$app")" \
    "$(realpath "$(wine_ winepath -u "$dir" 2>/dev/null | tr -d '\r')")"
}

app=$odd/app
w32_runtime "$app/jre"
mkdir -p "$app/lib"
w32_app "$app/kestrel.exe"
wapp="$w\\$odd\\app"

case_ "beside the executable, code page 1252"
KESTREL_DEBUG=1 w32_launch "$app/kestrel.exe" "$arg"
expect_outcome 0x00000000
# jvm.dll is loaded by a name the code page holds (its short form), so a VM that reads its own
# module name in ANSI finds its folders.
library=$(grep -a '^kestrel: VM library: ' "$W32_STDERR" | sed 's/^kestrel: VM library: //' | tr -d '\r')
[[ $library == *[![:print:]]* || $library == *'?'* ]] && fail "VM library loaded as: $library"
expect_eq "VM library" "$(realpath "$app/jre/bin/client/jvm.dll")" \
  "$(realpath -m "$(wine_ winepath -u "$library" 2>/dev/null | tr -d '\r')")"
expect_logged "CallStaticVoidMethod FileLogStream.initialize \"$(q "$wapp\\kestrel.exe")\"" \
  "$main [\"$arg\"]" \
  "CallStaticObjectMethod java/lang/System.setProperty \"java.application.path\" \"$(q "$wapp")\"" \
  "CallStaticObjectMethod java/lang/System.setProperty \"java.application.name\" \"kestrel.exe\""
expect_vm_readable

case_ "a runtime found through the registry"
w32_runtime "$odd/installed"
w32_app "plain/kestrel-reg.exe"
w32_reg add "$classic" /v CurrentVersion /d 1.8 /f
w32_reg add "$classic\\1.8" /v RuntimeLib /d "$w\\$odd\\installed\\bin\\client\\jvm.dll" /f
w32_reg add "$classic\\1.8" /v JavaHome /d "$w\\$odd\\installed" /f
w32_launch plain/kestrel-reg.exe "$arg"
expect_outcome 0x00000000
expect_logged "$main [\"$arg\"]"
ext=$(w32_options | sed -n 's/^-Djava.ext.dirs=.*;//p')
[[ $ext == *'?'* || -z $ext ]] && fail "runtime's ext folder not readable: $ext"
expect_eq "ext folder the VM is told of" "$(realpath "$odd/installed")/lib/ext" \
  "$(realpath -m "$(wine_ winepath -u "${ext%\\lib\\ext}" 2>/dev/null | tr -d '\r')")/lib/ext"
unregister

case_ "the box for a missing runtime names the folder"
printf 'JAVA_VERSION="1.6.0_45"\r\n' >"$app/jre/release"
w32_app "$app/kestrel-min.exe" --text MINJAVA 8
w32_launch "$app/kestrel-min.exe"
printf -v box 'JavaVM を作成できませんでした。\r\n\r\nこのプログラムには Java 8 以降が必要です。\r\n見つかった Java ランタイム:\r\n%s: Java 6 (実行ファイルの隣)' "$wapp\\jre"
expect_outcome 0xFFFFFFFF "$box"
rm "$app/jre/release"

case_ "no short names: what cannot be named is left out or set afterwards"
: >"$app/kestrel.policy"
KESTREL_NO_SHORT_NAMES=1 w32_launch "$app/kestrel.exe" "$arg"
expect_outcome 0x00000000
expect_logged "$main [\"$arg\"]" \
  "CallStaticObjectMethod java/lang/System.setProperty \"java.application.path\" \"$(q "$wapp")\"" \
  "CallStaticObjectMethod java/lang/System.setProperty \"java.application.name\" \"kestrel.exe\""
url="file:/${w//\\//}/%ED%95%9C%EA%B8%80%F0%A0%AE%B7%F0%9F%98%80/app/kestrel.policy"
expect_eq "options" "-Djava.class.path=NUL
-Djava.ext.dirs=NUL
-Djava.security.manager
-Djava.security.policy=$url" \
  "$(w32_options | grep -v '^-Djava.library.path=')"
libpath=$(w32_options | sed -n 's/^-Djava.library.path=//p')
# No lost character, and no empty entry (the working folder) where entries were left out.
[[ -z $libpath || $libpath == *'?'* || $libpath == ';'* || $libpath == *';;'* || $libpath == *';' ]] &&
  fail "library path: $libpath"
rm "$app/kestrel.policy"

case_ "forwarding an argument to a first instance"
w32_app "$app/한글.exe" --text EXTFLAGS DDE_CONNECT
SCRIPTEDJVM_WAIT_FILE=$(w32_hold fwd) w32_start first w32_launch "$app/한글.exe" first
w32_wait_log DestroyJavaVM
w32_forward "$main [\"$arg\"]" "$app/한글.exe" "$arg"
w32_release fwd
w32_finish first
expect_outcome 0x00000000
expect_eq "VMs created" 1 "$(count_logged JNI_CreateJavaVM)"

case_ "names in different scripts keep separate instances"
w32_app "$app/漢字.exe" --text EXTFLAGS SINGLE
cp "$app/漢字.exe" "$app/조선.exe"
SCRIPTEDJVM_WAIT_FILE=$(w32_hold single) w32_start first w32_launch "$app/漢字.exe" first
w32_wait_log DestroyJavaVM
W32_LEAVE_BOXES=1 w32_second "$app/漢字.exe" again
expect_outcome 0x00000000
W32_LEAVE_BOXES=1 w32_second "$app/조선.exe" other
expect_outcome 0x00000000
expect_logged "$main [\"other\"]"
w32_release single
w32_finish first
expect_outcome 0x00000000
expect_eq "main calls" "$main [\"first\"]
$main [\"other\"]" "$(grep "^$main " "$W32_LOG")"

case_ "code page 932: a path it holds goes as it is, one it lacks by its short form"
W32_LOCALE=ja_JP.UTF-8
w32_runtime セーブ/jre
w32_app セーブ/kestrel.exe
w32_launch セーブ/kestrel.exe "$arg"
expect_outcome 0x00000000
expect_logged "$main [\"$arg\"]"
expect_eq "application path" "-Djava.application.path=$w\\セーブ" \
  "$(w32_options | head -1 | iconv -f CP932 -t UTF-8)"
expect_eq "properties set afterwards" "" "$(grep setProperty "$W32_LOG")"
w32_launch "$app/kestrel.exe" "$arg"
expect_outcome 0x00000000
expect_logged "$main [\"$arg\"]" \
  "CallStaticObjectMethod java/lang/System.setProperty \"java.application.path\" \"$(q "$wapp")\""
expect_vm_readable

finish
