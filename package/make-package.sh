#!/usr/bin/env bash
# Builds the packages of one version of the plug-in from a release build:
#   package/make-package.sh VERSION BIN_DIR OUT_DIR HELP_LINK [PUBLISHER]
# BIN_DIR holds vimdest.dll (with vimdest.dll.debug beside it), the resource
# modules qolra<locale>.dll (every one found there is packaged), and the mail
# system of the optional feature: vim32.dll and vim32check.exe. The
# administrator's guide (as vimdest-guide.txt), vim32's reference (as
# vim32-readme.txt), both with CRLF line ends for Notepad, the example
# configuration and the icon (made by make_icon.py) come from the sources. HELP_LINK is the link of the signatures; PUBLISHER
# the one Add/Remove Programs names ("vimdest project" by default). OUT_DIR gets
#   vimdest-VERSION-win64.msi          the Windows Installer package
#   vimdest-VERSION-win64.zip          the same files and their SHA256SUMS
#   vimdest-VERSION-win64-debug.zip    the debug information of vimdest.dll, vim32.dll and vim32check.exe
#
# Signing (Authenticode, with osslsigncode) takes its material from the
# environment; without VIMDEST_SIGN_CERT and VIMDEST_SIGN_KEY the packages are
# built unsigned, and the script says so.
#   VIMDEST_SIGN_CERT           PEM file: the code-signing certificate, then its chain
#   VIMDEST_SIGN_KEY            PEM file: its private key
#   VIMDEST_SIGN_PASS_FILE      optional: a file that holds the key's passphrase
#   VIMDEST_SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamp server; when it
#                               cannot be reached, files are signed without a time stamp
set -euo pipefail
[ $# -eq 4 ] || [ $# -eq 5 ] || { echo "usage: $0 VERSION BIN_DIR OUT_DIR HELP_LINK [PUBLISHER]" >&2; exit 2; }
version=$1 bin=$(cd "$2" && pwd) help_link=$4 publisher=${5:-vimdest project}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
name=vimdest-$version-win64

shopt -s nullglob
modules=("$bin"/qolra*.dll)
shopt -u nullglob
for f in vimdest.dll vim32.dll vim32check.exe; do
  [ -e "$bin/$f" ] || { echo "no $f in $bin" >&2; exit 1; }
done
[ ${#modules[@]} -gt 0 ] || { echo "no resource module (qolra*.dll) in $bin" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/$name
mkdir -p "$stage"
cp "$bin/vimdest.dll" "${modules[@]}" "$bin/vim32.dll" "$bin/vim32check.exe" "$stage/"
# crlf FROM TO: the text with every line ending in CRLF.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
crlf "$here/administrators-guide.txt" "$stage/vimdest-guide.txt"
crlf "$here/../vim32/README.md" "$stage/vim32-readme.txt"
cp "$here/mail_system/vim32.example.json" "$stage/"
python3 "$here/make_icon.py" "$work/vimdest.ico"
# What Add/Remove Programs shows as the size, in KiB: every file staged.
estimated_kib=$(( ($(cat "$stage"/* | wc -c) + 1023) / 1024 ))

signing=no
if [ -n "${VIMDEST_SIGN_CERT:-}" ] || [ -n "${VIMDEST_SIGN_KEY:-}" ]; then
  [ -r "${VIMDEST_SIGN_CERT:-}" ] || { echo "VIMDEST_SIGN_CERT: cannot read \"${VIMDEST_SIGN_CERT:-}\"" >&2; exit 1; }
  [ -r "${VIMDEST_SIGN_KEY:-}" ] || { echo "VIMDEST_SIGN_KEY: cannot read \"${VIMDEST_SIGN_KEY:-}\"" >&2; exit 1; }
  signing=yes
fi
timestamp=${VIMDEST_SIGN_TIMESTAMP_URL:-}

# sign FILE: signs FILE in place, with a time stamp when the server answers.
sign() {
  local file=$1 signed=$1.signed args
  args=(sign -certs "$VIMDEST_SIGN_CERT" -key "$VIMDEST_SIGN_KEY" -h sha256
        -n vimdest -i "$help_link")
  [ -n "${VIMDEST_SIGN_PASS_FILE:-}" ] && args+=(-readpass "$VIMDEST_SIGN_PASS_FILE")
  if [ -n "$timestamp" ]; then
    if osslsigncode "${args[@]}" -ts "$timestamp" -in "$file" -out "$signed" >"$work/sign.log" 2>&1; then
      mv "$signed" "$file"
      return 0
    fi
    rm -f "$signed"
    echo "  the time-stamp server $timestamp did not answer: signing without a time stamp"
    timestamp=""
  fi
  osslsigncode "${args[@]}" -in "$file" -out "$signed" >"$work/sign.log" 2>&1 \
    || { cat "$work/sign.log" >&2; echo "cannot sign $(basename "$file")" >&2; exit 1; }
  mv "$signed" "$file"
}

if [ $signing = yes ]; then
  echo "signing with $VIMDEST_SIGN_CERT"
  for f in "$stage"/*.dll "$stage"/*.exe; do sign "$f"; done
else
  echo "VIMDEST_SIGN_CERT and VIMDEST_SIGN_KEY are not set: the packages are NOT signed"
fi

# The MSI: the product from vimdest.wxs, the resource modules as found.
(
  cd "$work"
  printf '%s\n' "$name"/qolra*.dll |
    wixl-heat --prefix "$name/" --directory-ref INSTALLDIR --component-group ResourceModules \
              --var var.Stage --win64 >resource_modules.wxs
  wixl --arch x64 -D Version="$version" -D Stage="$name" -D Icon=vimdest.ico -D Win64=yes -D Publisher="$publisher" \
       -D EstimatedSize="$estimated_kib" -o "$name.msi" "$here/vimdest.wxs" resource_modules.wxs
)
[ $signing = yes ] && sign "$work/$name.msi"
mv "$work/$name.msi" "$out/"

# The ZIP: the same files in a folder of the package's name, with their sums.
(cd "$stage" && sha256sum -- * >SHA256SUMS)
rm -f "$out/$name.zip" "$out/$name-debug.zip"
(cd "$work" && zip -q -X -r "$out/$name.zip" "$name")
debug_files=()
for f in vimdest.dll.debug vim32.dll.debug vim32check.exe.debug; do [ -e "$bin/$f" ] && debug_files+=("$f"); done
[ ${#debug_files[@]} -gt 0 ] && (cd "$bin" && zip -q -X "$out/$name-debug.zip" "${debug_files[@]}")

echo "packages of vimdest $version in $out:"
for f in "$out/$name.msi" "$out/$name.zip" "$out/$name-debug.zip"; do
  [ -e "$f" ] && printf '  %-40s %8d bytes\n' "$(basename "$f")" "$(stat -c %s "$f")"
done
exit 0
