# kestrel-pe-pack: entries added, replaced and removed while the other resources stay; a repack
# rebuilds its own section in place; bad input is refused with a message and writes nothing; an
# output that could only fail is refused unless asked for; --help, --version and exit statuses.
source "$(dirname "$0")/lib.sh"

sections() { "$W32_OBJDUMP" -h "$1" | grep -cE '^ +[0-9]+ '; }
rcdata() { # the RCDATA names of an executable, space-separated
  "$W32_OBJDUMP" -p "$1" | sed -n 's/^.*Entry: name: \[[^]]*\]: \([A-Z]*\), Value.*$/\1/p' | tr '\n' ' ' |
    sed 's/ $//'
}

case_ "add, replace, remove"
w32_pack "$W32_STUB" one.exe --file JAR res/jar --text VMARGS "-Xmx1m" --text EXTFLAGS x
expect_eq "entries" "EXTFLAGS JAR VMARGS" "$(rcdata one.exe)"
# The stub's resource section is followed by its relocations: the first pack appends a section,
# later packs rebuild that one where it is.
expect_eq "sections" $(($(sections "$W32_STUB") + 1)) "$(sections one.exe)"
w32_pack one.exe two.exe --remove VMARGS --text extflags single --file LOADER res/loader
expect_eq "entries" "EXTFLAGS JAR LOADER" "$(rcdata two.exe)"
expect_eq "sections" "$(sections one.exe)" "$(sections two.exe)"
headers=$("$W32_OBJDUMP" -p two.exe) # taken whole: grep -q ending early fails a pipeline
for type in 0x000003 0x00000e 0x000010 0x000018; do
  grep -q "Entry: ID: $type," <<<"$headers" || fail "resource type $type lost"
done
# The texts are stored with their NUL and the last entry of a name wins: the launcher sees them.
w32_runtime jre
w32_pack two.exe pack-texts.exe "${W32_FAKE[@]}" --text VMARGS "-Da=1 -Db=2" --text VMARGS "-Dc=3"
w32_launch pack-texts.exe
expect_outcome 0x00000000
expect_eq "last option" "-Dc=3" "$(w32_options | tail -1)"

case_ "refusals"
# Damaged input: a resource directory that claims 65535 entries.
cp "$W32_STUB" damaged.exe
rsrc=$("$W32_OBJDUMP" -h damaged.exe | awk '$2 == ".rsrc" { print $6 }')
printf '\377\377' | dd of=damaged.exe bs=1 seek=$((16#$rsrc + 14)) conv=notrunc status=none
head -c 4096 "$W32_STUB" >truncated.exe
while IFS='|' read -r what status args message; do
  eval "set -- $args"
  rm -f out.exe*
  rc=0
  err=$("$W32_PACK" "$@" 2>&1 >/dev/null) || rc=$?
  expect_eq "$what: status" "$status" "$rc"
  [[ $err == *"$message"* ]] || fail "$what: message [$err], expected [$message]"
  [[ -z $(compgen -G 'out.exe*') ]] || fail "$what: wrote $(compgen -G 'out.exe*')"
done <<'CASES'
missing input|1|missing.exe out.exe|cannot read missing.exe
not a PE file|1|res/jar out.exe|not a PE executable
truncated PE file|1|truncated.exe out.exe|beyond the end of the file
damaged resource directory|1|damaged.exe out.exe|resource directory is damaged
missing resource file|1|"$W32_STUB" out.exe --file JAR nowhere.jar|cannot read nowhere.jar
no class files|1|"$W32_STUB" out.exe --file JAR "$W32_JAVA_DIR/velkor.jar"|no LOADER resource; no TOOLKIT resource
archive that is no zip|1|"$W32_STUB" out.exe --file jar res/jar --file loader "$W32_JAVA_DIR/runtime/Loader.class" --file toolkit "$W32_JAVA_DIR/runtime/Toolkit.class"|JAR is not a zip archive
name over 32 characters|2|"$W32_STUB" out.exe --text ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456 x|longer than 32
name with a blank|2|"$W32_STUB" out.exe --text "A B" x|printable ASCII
unknown option|2|"$W32_STUB" out.exe --add X y|unknown option --add
no output named|2|"$W32_STUB"|usage: kestrel-pe-pack
CASES

case_ "complete output, help and version"
# Lower-case names are the same names here; the real archive and classes make a complete output.
"$W32_PACK" "$W32_STUB" full.exe --file jar "$W32_JAVA_DIR/velkor.jar" \
  --file Loader "$W32_JAVA_DIR/runtime/Loader.class" --file TOOLKIT "$W32_JAVA_DIR/runtime/Toolkit.class" ||
  fail "a complete output was refused"
expect_eq "entries" "JAR LOADER TOOLKIT" "$(rcdata full.exe)"
help=$("$W32_PACK" --help) || fail "--help: status $?"
[[ $help == "usage: kestrel-pe-pack IN OUT"* && $help == *--allow-incomplete* ]] || fail "--help: [$help]"
version=$("$W32_PACK" --version) || fail "--version: status $?"
[[ $version == "kestrel-pe-pack "* ]] || fail "--version: [$version]"

finish
