#!/usr/bin/env bash
# The shipped vimdest.dll of a release build has no debug information of its
# own, names its .debug file, and an address in it still reads as a source line
# through that file, as a crash address would.
#   split_debug_test.sh BIN_DIR SOURCE_DIR
set -euo pipefail
dll=$1/vimdest.dll source_dir=$2
sections=$(x86_64-w64-mingw32-objdump -h "$dll")
if grep -q '\.debug_info' <<<"$sections"; then echo "FAIL: $dll still holds its debug information"; exit 1; fi
grep -q '\.gnu_debuglink' <<<"$sections" || { echo "FAIL: $dll has no .gnu_debuglink"; exit 1; }
[ -s "$dll.debug" ] || { echo "FAIL: no $dll.debug"; exit 1; }

# The first exported function's address: image base plus its RVA.
headers=$(x86_64-w64-mingw32-objdump -p "$dll")
base=$(awk '$1 == "ImageBase" {print $2; exit}' <<<"$headers")
rva=$(awk '/Export RVA/ {print $(NF-2); exit}' <<<"$headers")
[ -n "$base" ] && [ -n "$rva" ] || { echo "FAIL: no export address found in $dll"; exit 1; }
address=$(printf '0x%x' $((0x$base + 0x$rva)))
line=$(x86_64-w64-mingw32-addr2line -e "$dll" "$address")
echo "$address -> $line"
case $line in
  "$source_dir"/*.cpp:[0-9]*) echo "PASS" ;;
  *) echo "FAIL: the address does not read as a line of the plug-in's sources"; exit 1 ;;
esac
