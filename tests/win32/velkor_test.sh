# The packed editor velkor.exe as the build makes it: a GUI executable of the target's width
# (PE32 or PE32+, like its stub) that needs no compiler runtime DLL, carrying the icons, the
# version block and the archive and class files of the Java build as writable RCDATA; started
# under Wine it hands exactly those bytes to the VM.
source "$(dirname "$0")/lib.sh"
if [[ -z ${W32_VELKOR:-} ]]; then
  echo "skipped: velkor.exe was not built (the Java build's archive or classes are missing)"
  exit 77
fi

if ((W32_BITS == 64)); then kind='020b (PE32+) 8664'; else kind='010b (PE32) 014c'; fi
for exe in "$W32_STUB" "$W32_VELKOR"; do
  case_ "image: $(basename "$exe")"
  headers=$("$W32_OBJDUMP" -p "$exe")
  magic=$(sed -n 's/^Magic[[:space:]]*//p' <<<"$headers" | tr -s '\t ' ' ')
  expect_eq "magic and machine" "$kind" "$magic $(w32_machine "$exe")"
  grep -q '^Subsystem[[:space:]]*00000002' <<<"$headers" || fail "not a GUI-subsystem program"
  expect_eq "imported DLLs" "ADVAPI32.dll KERNEL32.dll USER32.dll msvcrt.dll" \
    "$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
done
headers=$("$W32_OBJDUMP" -p "$W32_VELKOR")

case_ "resources"
# One line per resource: type, name, size in bytes.
resources=$(awk '
  /^ *[0-9a-f]+ +Entry: (ID|name):/ && !/Language/ {
    depth = match($0, /Entry/) - 1
    key = ($3 == "name:") ? $8 : $4
    sub(/,$/, "", key)
    if (depth <= 6) type = key; else if (depth <= 8) name = key
  }
  /Leaf:/ { size = $(NF - 2); sub(/,$/, "", size); print type, name, size }
' <<<"$headers" | while read -r type name size; do echo "$type $name $((size))"; done)
size() { stat -c %s "$1"; }
# Icons 1 to 4 are the 32x32, 16x16 and 48x48 bitmaps and the 256x256 PNG of velkor.ico (32 bits
# per pixel), group 1 lists them.
# EXTFLAGS is "CDS" and its terminator; MINJAVA is "8" and its terminator.
expect_eq "resource list" "0x000003 0x000001 4264
0x000003 0x000002 1128
0x000003 0x000003 9640
0x000003 0x000004 6916
0x00000a EXTFLAGS 4
0x00000a FILELOG $(size "$W32_JAVA_DIR/runtime/FileLogStream.class")
0x00000a HANDLER $(size "$W32_JAVA_DIR/runtime/UncaughtHandler.class")
0x00000a JAR $(size "$W32_JAVA_DIR/velkor.jar")
0x00000a LOADER $(size "$W32_JAVA_DIR/runtime/Loader.class")
0x00000a MINJAVA 2
0x00000a TOOLKIT $(size "$W32_JAVA_DIR/runtime/Toolkit.class")
0x00000e 0x000001 62
0x000010 0x000001 $(awk '$1=="0x000010" {print $3}' <<<"$resources")
0x000018 0x000001 $(size "$W32_SOURCE/launcher/resources/velkor.manifest")" "$resources"
# The launcher edits its EXTFLAGS and VMARGS texts in place: the section must be writable.
rsrc=$("$W32_OBJDUMP" -h "$W32_VELKOR" | grep -A1 ' \.rsrc ' | tail -1)
[[ $rsrc == *DATA* && $rsrc != *READONLY* ]] || fail "resource section not writable: $rsrc"

case_ "no runtime: the start fails with its box, which names the version the editor needs"
mkdir -p bare
cp "$W32_VELKOR" bare/velkor.exe
w32_launch bare/velkor.exe
expect_outcome 0xFFFFFFFF $'JavaVM を作成できませんでした。\r\n\r\nこのプログラムには Java 8 以降が必要です。\r\nJava ランタイムが見つかりませんでした。'

case_ "the resources reach the VM"
w32_runtime app/jre
printf 'JAVA_VERSION="1.8.0_392"\r\n' >app/jre/release
cp "$W32_VELKOR" app/velkor.exe
w32_launch app/velkor.exe save.dat
expect_outcome 0x00000000
expect_logged "DefineClass FileLogStream size=$(size "$W32_JAVA_DIR/runtime/FileLogStream.class")" \
  "DefineClass Toolkit size=$(size "$W32_JAVA_DIR/runtime/Toolkit.class")" \
  "DefineClass Loader size=$(size "$W32_JAVA_DIR/runtime/Loader.class")" \
  "NewByteArray $(size "$W32_JAVA_DIR/velkor.jar")" \
  "DefineClass UncaughtHandler size=$(size "$W32_JAVA_DIR/runtime/UncaughtHandler.class")" \
  "CallStaticVoidMethod velkor/Velkor.main [\"save.dat\"]"

case_ "a repacked editor keeps its icons and version block"
w32_pack "$W32_VELKOR" app/velkor-flags.exe --remove EXTFLAGS --flag single
repacked=$("$W32_OBJDUMP" -p app/velkor-flags.exe)
for type in 0x000003 0x00000e 0x000010 0x000018; do
  grep -q "Entry: ID: $type," <<<"$repacked" || fail "type $type lost"
done
grep -q 'name: .*: EXTFLAGS,' <<<"$repacked" || fail "EXTFLAGS not added by --flag"

finish
