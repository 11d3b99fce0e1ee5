# Runtimes registered under their vendor's key, as current OpenJDK installers write them: found
# after the JavaSoft keys and before JAVA_HOME, the newest of the executable's width chosen, the
# key that gave it named by the trace. The registry is the prefix's: this script takes turns with
# the other scripts that register runtimes.
source "$(dirname "$0")/lib.sh"

w=$(winpath .)
vendor_roots=('HKLM\Software\Eclipse Adoptium' 'HKLM\Software\Microsoft\JDK'
  'HKLM\Software\Azul Systems\Zulu' 'HKLM\Software\BellSoft\Liberica'
  'HKLM\Software\Amazon Corretto' 'HKLM\Software\JavaSoft')
clean() {
  local root
  for root in "${vendor_roots[@]}"; do
    w32_reg delete "$root" /f
    ((W32_BITS == 32)) || W32_REG_VIEW=32 w32_reg delete "$root" /f
  done
}
# vendor_runtime ROOT VERSION [JVM]: a runtime with a release file (JVM: the jvm.dll, default ours).
vendor_runtime() {
  mkdir -p "$1/bin/server"
  cp "${3:-$W32_JVM}" "$1/bin/server/jvm.dll"
  printf 'IMPLEMENTOR="x"\r\nJAVA_VERSION="%s"\r\n' "$2" >"$1/release"
}
# vendor_register KEY VALUE ROOT: the install path as the vendors write it (with a trailing \).
vendor_register() { w32_reg add "$1" /v "$2" /d "$(winpath "$3")\\" /f; }
trace_chosen() { grep -a '^kestrel: runtime chosen' "$W32_STDERR" | tr -d '\r'; }

clean
w32_app app/vend.exe

# One registration per vendor, alone: each is found and its key named.
while IFS='|' read -r name key value version; do
  case_ "$name"
  vendor_runtime "rt/$name" "$version"
  vendor_register "HKLM\\$key" "$value" "rt/$name"
  KESTREL_DEBUG=1 w32_launch app/vend.exe
  expect_outcome 0x00000000
  expect_eq "chosen" "kestrel: runtime chosen (registry): $key -> $w\\rt\\$name" "$(trace_chosen)"
  expect_logged "  env PATH=$w\\rt\\$name\\bin\\server;"
  clean
done <<CASES
adoptium-jre|SOFTWARE\\Eclipse Adoptium\\JRE\\17.0.9.9\\hotspot\\MSI|Path|17.0.9
adoptium-jdk|SOFTWARE\\Eclipse Adoptium\\JDK\\21.0.1.12\\hotspot\\MSI|Path|21.0.1
microsoft|SOFTWARE\\Microsoft\\JDK\\21.0.1.12\\hotspot\\MSI|Path|21.0.1
zulu|SOFTWARE\\Azul Systems\\Zulu\\zulu-17|InstallationPath|17.0.9
liberica|SOFTWARE\\BellSoft\\Liberica\\JDK 11|InstallationPath|11.0.21
corretto|SOFTWARE\\Amazon Corretto\\17.0.9.8.1|InstallationPath|17.0.9
CASES

case_ "several vendors: the newest runtime"
vendor_register 'HKLM\Software\Eclipse Adoptium\JRE\17.0.9.9\hotspot\MSI' Path rt/adoptium-jre
vendor_register 'HKLM\Software\Microsoft\JDK\21.0.1.12\hotspot\MSI' Path rt/microsoft
vendor_register 'HKLM\Software\Azul Systems\Zulu\zulu-17' InstallationPath rt/zulu
vendor_register 'HKLM\Software\BellSoft\Liberica\JDK 11' InstallationPath rt/liberica
vendor_runtime rt/newer 21.0.2
vendor_register 'HKLM\Software\Amazon Corretto\21.0.2.13.1' InstallationPath rt/newer
KESTREL_DEBUG=1 w32_launch app/vend.exe
expect_outcome 0x00000000
expect_eq "chosen" "kestrel: runtime chosen (registry): SOFTWARE\\Amazon Corretto\\21.0.2.13.1 -> $w\\rt\\newer" \
  "$(trace_chosen)"

if [[ -n ${W32_OTHER_JVM:-} ]]; then
  case_ "a newer runtime of the other width is passed over"
  vendor_runtime rt/other 25.0.1 "$W32_OTHER_JVM"
  vendor_register 'HKLM\Software\Eclipse Adoptium\JDK\25.0.1.8\hotspot\MSI' Path rt/other
  KESTREL_DEBUG=1 w32_launch app/vend.exe
  expect_outcome 0x00000000
  expect_logged "  env PATH=$w\\rt\\newer\\bin\\server;"
  grep -aq "^kestrel: runtime passed over (registry): SOFTWARE\\\\Eclipse Adoptium\\\\JDK\\\\25.0.1.8\\\\hotspot\\\\MSI -> $(printf '%s' "$w" | sed 's/\\/\\\\/g')\\\\rt\\\\other: of the other width" "$W32_STDERR" ||
    fail "the other width's runtime is not traced as passed over"
fi

case_ "the vendors' keys after the JavaSoft keys and before JAVA_HOME"
w32_runtime rt/javasoft
w32_reg add 'HKLM\Software\JavaSoft\JRE' /v CurrentVersion /d 17 /f
w32_reg add 'HKLM\Software\JavaSoft\JRE\17' /v RuntimeLib /d "$(winpath rt/javasoft)\\bin\\client\\jvm.dll" /f
w32_reg add 'HKLM\Software\JavaSoft\JRE\17' /v JavaHome /d "$(winpath rt/javasoft)" /f
JAVA_HOME="$(winpath rt/zulu)" w32_launch app/vend.exe
expect_logged "  env PATH=$w\\rt\\javasoft\\bin\\client;"
w32_reg delete 'HKLM\Software\JavaSoft' /f
JAVA_HOME="$(winpath rt/zulu)" w32_launch app/vend.exe
expect_logged "  env PATH=$w\\rt\\newer\\bin\\server;"

case_ "MINJAVA above every vendor runtime: JAVA_HOME is the next candidate"
vendor_runtime rt/home 25.0.1
w32_app app/vend25.exe --min-java 25
JAVA_HOME="$(winpath rt/home)" w32_launch app/vend25.exe
expect_outcome 0x00000000
expect_logged "  env PATH=$w\\rt\\home\\bin\\server;"

clean
finish
