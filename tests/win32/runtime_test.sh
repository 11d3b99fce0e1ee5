# Runtime discovery and the VM options on Windows: a runtime beside the executable or one level
# up, the registry's current runtime (classic key, then the keys of runtimes 9 and later), the
# server VM where a runtime has no client VM, JAVA_HOME when nothing is registered, a drive root,
# lib folders, the policy file and VMARGS. The registry is the prefix's, so this one script owns it.
# Every start is made from a working folder that holds a planted jvm.dll, which none may load.
source "$(dirname "$0")/lib.sh"

cp "$W32_PLANTED_JVM" jvm.dll
planted_check() {
  [[ -e planted.mark ]] || return 0
  fail "the jvm.dll of the working folder was loaded"
  rm -f planted.mark
}
case_() { planted_check; W32_CASE=$1; }

w=$(winpath .)
classic='HKLM\Software\JavaSoft\Java Runtime Environment'
unregister() {
  w32_reg delete 'HKLM\Software\JavaSoft' /f
  ((W32_BITS == 32)) || W32_REG_VIEW=32 w32_reg delete 'HKLM\Software\JavaSoft' /f
}
register() { # register KEY VERSION ROOT [no-home]
  w32_reg add "$1" /v CurrentVersion /d "$2" /f
  w32_reg add "$1\\$2" /v RuntimeLib /d "$(winpath "$3")\\bin\\client\\jvm.dll" /f
  [[ ${4:-} == no-home ]] || w32_reg add "$1\\$2" /v JavaHome /d "$(winpath "$3")" /f
}
unregister

# The PATH that Windows gives the process, learnt from the first start.
w32_runtime side/jre
w32_app side/rt-side.exe
w32_launch side/rt-side.exe
winpath_orig=$(w32_vm_env PATH)
winpath_orig=${winpath_orig#"$w\\side\\jre\\bin\\client;$w\\side\\jre\\bin;"}

case_ "side-by-side runtime in the exe dir"
expect_outcome 0x00000000
expect_eq "options" "-Djava.application.path=$w\\side
-Djava.application.name=rt-side.exe
-Djava.class.path=$w\\side
-Djava.ext.dirs=$w\\side;$w\\side\\jre\\lib\\ext
-Djava.library.path=$w\\side;$winpath_orig" "$(w32_options)"
expect_eq "JAVA_HOME" "$w\\side\\jre" "$(w32_vm_env JAVA_HOME)"
expect_eq "PATH" "$w\\side\\jre\\bin\\client;$w\\side\\jre\\bin;$winpath_orig" "$(w32_vm_env PATH)"

w32_runtime installed
register "$classic" 1.6 installed

case_ "the VM's own libraries are not looked for in the working folder"
cp "$W32_PLANTED_JVM" kestrel-probe.dll
SCRIPTEDJVM_LOAD=kestrel-probe.dll w32_launch side/rt-side.exe
expect_outcome 0x00000000
expect_logged "  load kestrel-probe.dll missing"
rm -f kestrel-probe.dll

case_ "side-by-side runtime wins over a registered one"
w32_launch side/rt-side.exe
expect_eq "JAVA_HOME" "$w\\side\\jre" "$(w32_vm_env JAVA_HOME)"

case_ "side-by-side runtime one level up"
w32_runtime up/jre
w32_app up/app/rt-up.exe
w32_launch up/app/rt-up.exe
expect_outcome 0x00000000
expect_eq "JAVA_HOME" "$w\\up\\jre" "$(w32_vm_env JAVA_HOME)"
expect_logged "  option -Djava.ext.dirs=$w\\up\\app;$w\\up\\jre\\lib\\ext"
expect_logged "  env PATH=$w\\up\\jre\\bin\\client;$w\\up\\jre\\bin;"

case_ "side-by-side runtime with only a server VM"
w32_runtime server/jre server
w32_app server/rt-server.exe
w32_launch server/rt-server.exe
expect_outcome 0x00000000
expect_logged "  env PATH=$w\\server\\jre\\bin\\server;$w\\server\\jre\\bin;"

# Registered runtimes: JAVA_HOME is left as inherited (unset here).
w32_app reg/rt-reg.exe
while IFS='|' read -r name key version; do
  case_ "registered runtime: $name"
  unregister
  register "$key" "$version" installed
  w32_launch reg/rt-reg.exe
  expect_outcome 0x00000000
  expect_eq "options" "-Djava.application.path=$w\\reg
-Djava.application.name=rt-reg.exe
-Djava.class.path=$w\\reg
-Djava.ext.dirs=$w\\reg;$w\\installed\\lib\\ext
-Djava.library.path=$w\\reg;$winpath_orig" "$(w32_options)"
  w32_vm_env_unset JAVA_HOME || fail "JAVA_HOME set: $(w32_vm_env JAVA_HOME)"
  expect_eq "PATH" "$w\\installed\\bin\\client;$w\\installed\\bin;$winpath_orig" "$(w32_vm_env PATH)"
done <<CASES
classic key|$classic|1.6
runtime 9 and later|HKLM\\Software\\JavaSoft\\JRE|17
development kit|HKLM\\Software\\JavaSoft\\JDK|21
CASES

case_ "the classic key is read before the later ones"
unregister
register 'HKLM\Software\JavaSoft\JRE' 17 elsewhere
register "$classic" 1.6 installed
w32_launch reg/rt-reg.exe
expect_logged "  env PATH=$w\\installed\\bin\\client;"

if ((W32_BITS == 64)); then
  # The 64-bit executable reads the 64-bit view first, every key of it, then the 32-bit view.
  w32_runtime elsewhere
  while IFS='|' read -r name key64 key32 expected; do
    case_ "registry views: $name"
    unregister
    [[ -z $key64 ]] || register "$key64" 17 installed
    [[ -z $key32 ]] || W32_REG_VIEW=32 register "$key32" 1.6 elsewhere
    w32_launch reg/rt-reg.exe
    expect_outcome 0x00000000
    expect_logged "  env PATH=$w\\$expected\\bin\\client;"
  done <<CASES
64-bit view wins|$classic|$classic|installed
a later key of the 64-bit view wins over the classic key of the 32-bit view|HKLM\\Software\\JavaSoft\\JRE|$classic|installed
32-bit view when the 64-bit one has none||$classic|elsewhere
CASES
fi

case_ "KESTREL_DEBUG: how the runtime was found, the VM library, every option"
unregister
register "$classic" 1.6 installed
w32_launch reg/rt-reg.exe
expect_eq "trace without KESTREL_DEBUG" "" "$(grep -a '^kestrel: ' "$W32_STDERR")"
KESTREL_DEBUG=1 w32_launch reg/rt-reg.exe
expect_outcome 0x00000000
expect_eq "trace" "kestrel: runtime passed over (beside the executable): $w\\reg\\jre: no such folder
kestrel: runtime passed over (beside the executable): $w\\jre: no such folder
kestrel: runtime chosen (registry): SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.6 -> $w\\installed
kestrel: VM folder: $w\\installed\\bin\\client
kestrel: VM library: $w\\installed\\bin\\client\\jvm.dll
kestrel: VM option: vfprintf (hook)
kestrel: VM option: exit (hook)
kestrel: VM option: abort (hook)
$(w32_options | sed 's/^/kestrel: VM option: /')" "$(grep -a '^kestrel: ' "$W32_STDERR" | tr -d '\r')"

case_ "KESTREL_DEBUG: a registration without RuntimeLib is passed over"
w32_reg delete "$classic\\1.6" /v RuntimeLib /f
KESTREL_DEBUG=1 w32_launch reg/rt-reg.exe
expect_outcome 0xFFFFFFFF 'JavaVM を作成できませんでした。'
expect_eq "trace" "kestrel: runtime passed over (registry): SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.6: no RuntimeLib
kestrel: no installed runtime found" \
  "$(grep -a '^kestrel: runtime passed over (registry)\|^kestrel: no installed' "$W32_STDERR" | tr -d '\r')"

case_ "registration without JavaHome: the list options stay empty"
unregister
register "$classic" 1.6 installed no-home
w32_launch reg/rt-reg.exe
expect_outcome 0x00000000
expect_eq "options" "-Djava.application.path=$w\\reg
-Djava.application.name=rt-reg.exe
(empty)
(empty)
(empty)" "$(w32_options | sed 's/^$/(empty)/')"

case_ "nothing registered: JAVA_HOME"
unregister
JAVA_HOME="$w\\installed" w32_launch reg/rt-reg.exe
expect_outcome 0x00000000
expect_logged "  option -Djava.ext.dirs=$w\\reg;$w\\installed\\lib\\ext" \
  "  env PATH=$w\\installed\\bin\\client;$w\\installed\\bin;"

case_ "no runtime anywhere"
w32_launch reg/rt-reg.exe
expect_outcome 0xFFFFFFFF 'JavaVM を作成できませんでした。'

case_ "a side-by-side runtime without a VM library"
mkdir -p novm/jre/bin/client
w32_app novm/rt-novm.exe
w32_launch novm/rt-novm.exe
expect_outcome 0xFFFFFFFF 'JavaVM を作成できませんでした。'

case_ "a registered runtime whose VM library is missing"
register "$classic" 1.6 novm/jre
w32_launch reg/rt-reg.exe
expect_outcome 0xFFFFFFFF 'JavaVM を作成できませんでした。'
unregister

# MINJAVA: runtimes below it are passed over and the next candidate is tried.
release() { printf 'IMPLEMENTOR="x"\r\nJAVA_VERSION="%s"\r\n' "$2" >"$1/release"; }
w32_runtime minj/app/jre
release minj/app/jre 1.8.0_392
w32_runtime minj/reg
w32_runtime minj/home
release minj/home 21.0.1
w32_app minj/app/rt-min.exe --min-java 11

case_ "MINJAVA: an older runtime beside the executable, a registered one qualifies"
release minj/reg 17.0.2
register "$classic" 17 minj/reg
KESTREL_DEBUG=1 JAVA_HOME="$w\\minj\\home" w32_launch minj/app/rt-min.exe
expect_outcome 0x00000000
expect_logged "  env PATH=$w\\minj\\reg\\bin\\client;"
expect_eq "trace" "kestrel: runtime passed over (beside the executable): $w\\minj\\app\\jre: version 8, 11 or later needed
kestrel: runtime passed over (beside the executable): $w\\minj\\jre: no such folder
kestrel: runtime chosen (registry): SOFTWARE\\JavaSoft\\Java Runtime Environment\\17 -> $w\\minj\\reg" \
  "$(grep -a '^kestrel: runtime' "$W32_STDERR" | tr -d '\r')"

case_ "MINJAVA: the registered one too old as well, JAVA_HOME qualifies"
release minj/reg 1.8.0_392
JAVA_HOME="$w\\minj\\home" w32_launch minj/app/rt-min.exe
expect_outcome 0x00000000
expect_logged "  env PATH=$w\\minj\\home\\bin\\client;"

case_ "MINJAVA: none qualifies"
release minj/home 1.8.0_392
rm minj/reg/release
JAVA_HOME="$w\\minj\\home" w32_launch minj/app/rt-min.exe
printf -v box 'JavaVM を作成できませんでした。\r\n\r\nこのプログラムには Java 11 以降が必要です。\r\n見つかった Java ランタイム:\r\n%s: Java 8 (実行ファイルの隣)\r\n%s: バージョン不明 (レジストリ)\r\n%s: Java 8 (JAVA_HOME)' \
  "$w\\minj\\app\\jre" "$w\\minj\\reg" "$w\\minj\\home"
expect_outcome 0xFFFFFFFF "$box"
expect_eq "VM calls" "" "$(w32_calls)"
unregister

case_ "lib folders, policy file and VMARGS"
w32_runtime libs/jre
mkdir -p libs/lib libs/app/lib
: >libs/app/rt-libs.policy
w32_app libs/app/rt-libs.exe --text VMARGS "-Xmx64m -Dtitle=a b -Dz=1"
w32_launch libs/app/rt-libs.exe
expect_outcome 0x00000000
a="$w\\libs\\app" p="$w\\libs"
expect_eq "options" "-Djava.application.path=$a
-Djava.application.name=rt-libs.exe
-Djava.class.path=$a;$a\\lib;$p\\lib
-Djava.ext.dirs=$a;$a\\lib;$p\\lib;$p\\jre\\lib\\ext
-Djava.library.path=$a;$a\\lib;$p\\lib;$p\\lib;$a\\lib;$winpath_orig
-Djava.security.manager
-Djava.security.policy=$a\\rt-libs.policy
-Xmx64m
-Dtitle=a b
-Dz=1" "$(w32_options)"
expect_eq "PATH" "$p\\jre\\bin\\client;$p\\jre\\bin;$p\\lib;$a\\lib;$winpath_orig" "$(w32_vm_env PATH)"

case_ "an executable in a drive root"
mkdir -p root/jre root/lib
w32_runtime root/jre
w32_app root/rt-root.exe
drive=$WINEPREFIX/dosdevices/r:
rm -f "$drive"
ln -s "$PWD/root" "$drive"
W32_PATH_OVERRIDE='R:\rt-root.exe' w32_launch root/rt-root.exe
rm -f "$drive"
expect_outcome 0x00000000
expect_eq "options" "-Djava.application.path=R:
-Djava.application.name=rt-root.exe
-Djava.class.path=R:\\;R:\\lib
-Djava.ext.dirs=R:\\;R:\\lib;R:\\jre\\lib\\ext
-Djava.library.path=R:\\;R:\\lib;R:\\lib;$winpath_orig" "$(w32_options)"
expect_eq "JAVA_HOME" 'R:\jre' "$(w32_vm_env JAVA_HOME)"

unregister
planted_check
finish
