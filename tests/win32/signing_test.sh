# Signed Windows executables: velkor.exe signed with a throwaway certificate verifies against it
# and still starts under Wine with its resources (the no-runtime box and code); the PE packer
# refuses a signed input, or with --remove-signature unsigns it first and says so. Signed or not,
# the executable opens as the editor's jar.
source "$(dirname "$0")/lib.sh"
if [[ -z ${W32_VELKOR:-} ]]; then
  echo "skipped: velkor.exe was not built"
  exit 77
fi
command -v osslsigncode >/dev/null && command -v openssl >/dev/null || {
  echo "FAIL: osslsigncode and openssl are needed (scripts/packages.d/signing.txt)" >&2
  exit 1
}

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Kestrel test signer" -addext "extendedKeyUsage=codeSigning" >openssl.log 2>&1 ||
  fail "no certificate: $(cat openssl.log)"

case_ "signed velkor.exe verifies against its certificate"
mkdir -p signed
osslsigncode sign -certs cert.pem -key key.pem -n Velkor -in "$W32_VELKOR" -out signed/velkor.exe \
  >sign.log 2>&1 || fail "signing failed: $(cat sign.log)"
osslsigncode verify -CAfile cert.pem -in signed/velkor.exe >verify.log 2>&1 ||
  fail "verification failed: $(cat verify.log)"

# The executable is the editor's jar for the JDK's zip reading (the archive is the last data of
# the last section; a signature follows it): the same entries as velkor.jar, signed or not.
expect_jar() { # expect_jar EXE
  command -v jar >/dev/null || fail "jar (the JDK's) is needed"
  jar tf "$W32_JAVA_DIR/velkor.jar" >entries.want 2>&1
  jar tf "$1" >entries.got 2>&1 || fail "$1 does not open as a jar: $(head -3 entries.got)"
  cmp -s entries.want entries.got || fail "$1 as a jar: other entries: $(diff entries.want entries.got | head -5)"
}
case_ "velkor.exe opens as the editor's jar, before and after signing"
expect_jar "$W32_VELKOR"
expect_jar signed/velkor.exe

case_ "the signed executable starts with its resources"
w32_launch signed/velkor.exe
expect_outcome 0xFFFFFFFF $'JavaVM を作成できませんでした。\r\n\r\nこのプログラムには Java 8 以降が必要です。\r\nJava ランタイムが見つかりませんでした。'

case_ "the packer refuses a signed executable"
"$W32_PACK" signed/velkor.exe signed/repacked.exe --flag SINGLE >pack.out 2>pack.err
expect_eq "status" 1 "$?"
grep -q 'signed, and repacking it would break its signature' pack.err || fail "message: $(cat pack.err)"
[[ ! -e signed/repacked.exe ]] || fail "an output was written"

case_ "--remove-signature unsigns first and says so"
"$W32_PACK" signed/velkor.exe signed/repacked.exe --flag SINGLE --remove-signature >pack.out 2>pack.err
expect_eq "status" 0 "$?"
grep -q 'signature was removed (sign the output again)' pack.err || fail "no notice: $(cat pack.err)"
cmp -s "$W32_VELKOR" signed/repacked.exe && fail "the output is the input"
headers=$("$W32_OBJDUMP" -p signed/repacked.exe) # taken whole: grep -q ending early fails a pipeline
grep -q 'name: .*: EXTFLAGS,' <<<"$headers" || fail "EXTFLAGS lost"
osslsigncode verify -CAfile cert.pem -in signed/repacked.exe >reverify.log 2>&1 &&
  fail "the repacked executable still claims a signature"
w32_launch signed/repacked.exe
expect_outcome 0xFFFFFFFF $'JavaVM を作成できませんでした。\r\n\r\nこのプログラムには Java 8 以降が必要です。\r\nJava ランタイムが見つかりませんでした。'
osslsigncode sign -certs cert.pem -key key.pem -in signed/repacked.exe -out signed/resigned.exe \
  >resign.log 2>&1 || fail "signing again failed: $(cat resign.log)"
osslsigncode verify -CAfile cert.pem -in signed/resigned.exe >resign-verify.log 2>&1 ||
  fail "the repacked and signed again executable does not verify: $(cat resign-verify.log)"
expect_jar signed/resigned.exe

finish
