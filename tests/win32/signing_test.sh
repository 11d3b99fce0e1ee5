# Signed Windows executables: velkor.exe signed with a throwaway certificate verifies against it
# and still starts under Wine with its resources (the no-runtime box and code); the PE packer
# refuses a signed input, or with --remove-signature unsigns it first and says so.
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

case_ "the signed executable starts with its resources"
w32_launch signed/velkor.exe
expect_outcome 0xFFFFFFFF 'This program needs Java 8 or later.
No Java runtime was found.'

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
"$W32_OBJDUMP" -p signed/repacked.exe | grep -q 'name: .*: EXTFLAGS,' || fail "EXTFLAGS lost"
osslsigncode verify -CAfile cert.pem -in signed/repacked.exe >reverify.log 2>&1 &&
  fail "the repacked executable still claims a signature"
w32_launch signed/repacked.exe
expect_outcome 0xFFFFFFFF 'This program needs Java 8 or later.
No Java runtime was found.'
osslsigncode sign -certs cert.pem -key key.pem -in signed/repacked.exe -out signed/resigned.exe \
  >resign.log 2>&1 || fail "signing again failed: $(cat resign.log)"
osslsigncode verify -CAfile cert.pem -in signed/resigned.exe >resign-verify.log 2>&1 ||
  fail "the repacked and signed again executable does not verify: $(cat resign-verify.log)"

finish
