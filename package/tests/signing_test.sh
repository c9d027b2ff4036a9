#!/usr/bin/env bash
# Signing the packages: a throw-away CA and a code-signing certificate made with
# openssl, the packages built with them, every file verified against the CA, a
# file changed by one byte after signing refused, an unreachable time-stamp
# server falling back to signing without one, and without a certificate the
# packages built unsigned with a message that says so.
#   signing_test.sh MAKE_PACKAGE VERSION BIN_DIR WORK_DIR
set -euo pipefail
make_package=$1 version=$2 bin=$3 work=$4
name=vimdest-$version-win64
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
rm -rf "$work"
mkdir -p "$work/ca"
cd "$work"

# The test CA and a certificate for code signing that it issued.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=vimdest test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout ca/ca.key -out ca/ca.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=vimdest test signer" \
  -keyout ca/signer.key -out ca/signer.csr 2>/dev/null
printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" "extendedKeyUsage=codeSigning" >ca/signer.ext
openssl x509 -req -in ca/signer.csr -CA ca/ca.pem -CAkey ca/ca.key -CAcreateserial -days 2 \
  -extfile ca/signer.ext -out ca/signer.pem 2>/dev/null
# Another CA, which issued nothing here: a signature must not verify against it.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=some other CA" \
  -keyout ca/other.key -out ca/other.pem 2>/dev/null

verify() {  # verify FILE CA: 0 when osslsigncode accepts FILE's signature against CA
  osslsigncode verify -CAfile "$2" -in "$1" >"$work/verify.log" 2>&1
}

# Signed, with a time-stamp server that cannot be reached (nothing listens on
# the loopback port): every file is signed, without a time stamp.
VIMDEST_SIGN_CERT=ca/signer.pem VIMDEST_SIGN_KEY=ca/signer.key VIMDEST_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/ \
  "$make_package" "$version" "$bin" signed https://example.com/help >signed.log 2>&1 \
  || { cat signed.log; echo "FAIL: signed packages not built"; exit 1; }
grep -q "signing with" signed.log || fail "no word that the packages are signed"
grep -q "did not answer: signing without a time stamp" signed.log || fail "no word about the missing time stamp"
mkdir -p signed/zip signed/msi
unzip -q signed/$name.zip -d signed/zip
msiextract -C signed/msi signed/$name.msi >/dev/null
(cd signed/zip/$name && sha256sum --quiet -c SHA256SUMS) || fail "the ZIP's SHA256SUMS do not match its files"

files=(signed/$name.msi signed/zip/$name/*.dll signed/zip/$name/*.exe)
mapfile -t -O ${#files[@]} files < <(find signed/msi -name '*.dll' -o -name '*.exe')
[ ${#files[@]} -ge 5 ] || fail "only ${#files[@]} files to verify"
for f in "${files[@]}"; do
  if verify "$f" ca/ca.pem; then echo "ok: $f verifies against the test CA"
  else fail "$f does not verify against the test CA"; cat verify.log; fi
  if verify "$f" ca/other.pem; then fail "$f verifies against a CA that did not issue its certificate"; fi
done

# One byte changed after signing: inside the code of a DLL, inside the embedded
# cabinet of the MSI (a byte of a stream the signature covers).
flip() {  # flip FILE OFFSET: inverts the byte at OFFSET
  local byte; byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "$(printf '\\%03o' $((255 - byte)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
cp signed/zip/$name/vimdest.dll changed.dll
flip changed.dll 4096
cp signed/$name.msi changed.msi
cab=$(grep -obaF MSCF changed.msi | head -n1 | cut -d: -f1)
flip changed.msi $((cab + 4000))
for f in changed.dll changed.msi; do
  original=signed/zip/$name/vimdest.dll; [ $f = changed.msi ] && original=signed/$name.msi
  [ "$(cmp -l "$original" $f | wc -l)" -eq 1 ] || fail "$f differs in more than one byte"
  if verify $f ca/ca.pem; then fail "$f, changed after signing, still verifies"
  else echo "ok: $f, changed by one byte, is refused"; fi
done

# No certificate in the environment: unsigned packages, and a message.
env -u VIMDEST_SIGN_CERT -u VIMDEST_SIGN_KEY "$make_package" "$version" "$bin" unsigned https://example.com/help >unsigned.log 2>&1 \
  || { cat unsigned.log; echo "FAIL: unsigned packages not built"; exit 1; }
grep -q "NOT signed" unsigned.log || fail "no word that the packages are unsigned"
if verify unsigned/$name.msi ca/ca.pem; then fail "the unsigned MSI carries a signature"; fi
# A certificate named without its key is an error, not a silent unsigned build.
if VIMDEST_SIGN_CERT=ca/signer.pem "$make_package" "$version" "$bin" half https://example.com/help >half.log 2>&1; then
  fail "a certificate without a key was accepted"
fi
grep -q "VIMDEST_SIGN_KEY" half.log || fail "the error does not name VIMDEST_SIGN_KEY"

[ $failures -eq 0 ] && echo "PASS" || { echo "$failures failure(s)"; exit 1; }
