#!/usr/bin/env bash
# The MSI as an administrator uses it, under Wine in a fresh prefix of its own:
# installed with msiexec /i … /qn INSTALLDIR=<the host's plug-in folder>, used by
# exporthost there (beside the test's resource-locale library and mail system)
# to send the demo report, upgraded by the package of the next version (which
# finds the folder by itself, or takes the one it is given) but not downgraded,
# and removed with msiexec /x, which leaves nothing of it: no file, no registry
# value. Files that are not the package's stay. Then the optional mail system
# (ADDLOCAL=ALL): checked with vim32check and used by a host elsewhere through
# the plug-in, which finds vim32 beside itself; the administrator's vim32.json,
# made from the example, outlives an upgrade and the uninstall.
#   install_test.sh MAKE_PACKAGE VERSION BIN_DIR NEXT_VERSION NEXT_BIN_DIR WORK_DIR
set -euo pipefail
make_package=$1 version=$2 bin=$3 next_version=$4 next_bin=$5 work=$6
root=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true' EXIT

# Both packages, unsigned (signing has a test of its own).
env -u VIMDEST_SIGN_CERT -u VIMDEST_SIGN_KEY "$make_package" "$version" "$bin" "$work/old" https://example.com/help >"$work/package.log"
env -u VIMDEST_SIGN_CERT -u VIMDEST_SIGN_KEY "$make_package" "$next_version" "$next_bin" "$work/new" https://example.com/help >>"$work/package.log"
old_msi=$work/old/vimdest-$version-win64.msi new_msi=$work/new/vimdest-$next_version-win64.msi

echo "== what the package tells about itself"
table() { msiinfo export "$old_msi" "$1" | tr -d '\r'; }
for feature in Plugin MailSystem; do
  table Feature | awk -F'\t' -v f="$feature" '$1 == f && $3 != "" && length($4) > 40 {found = 1} END {exit !found}' \
    || fail "the feature $feature has no title and description: $(table Feature | grep "^$feature")"
done
table Property | grep -qE $'^ARPPRODUCTICON\tvimdest.ico$' || fail "Add/Remove Programs gets no icon"
table Icon | grep -q '^vimdest.ico' || fail "the package holds no icon"
table Property | grep -q '^ARPNOMODIFY' && fail "ARPNOMODIFY hides Change, so the mail system cannot be added later"
[ "$failures" -eq 0 ] && echo "ok: feature titles and descriptions, an icon, Change offered"

echo "== a fresh Wine prefix"
"$root/cmake/wine-run.sh" wineboot -i </dev/null >/dev/null 2>&1 || true
wineserver -w
# The host's plug-in folder, with what the host brings: itself, the
# resource-locale library and (for the test) the mail system.
plugins=$WINEPREFIX/drive_c/ReportHost/plugins
mkdir -p "$plugins"
cp "$bin/exporthost.exe" "$bin/qolrm.dll" "$bin/vim32.dll" "$plugins/"
host_files=(exporthost.exe qolrm.dll vim32.dll)
package_files=(vimdest.dll vimdest-guide.txt)
for m in "$bin"/qolra*.dll; do package_files+=("$(basename "$m")"); done

# Wine as the suites start it (cmake/wine-run.sh says why).
win() { "$root/cmake/wine-run.sh" "$@" </dev/null; }
msi() { win msiexec "$@" /qn; }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
arp_entries() { win reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r'; }
# The version in the VERSIONINFO of a module: the fixed part after its signature.
file_version() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))
ms, ls = struct.unpack_from("<II", data, at + 8)
print(f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}")
PY
}
check_installed() {  # check_installed VERSION: the files, their version, one ARP entry
  for f in "${package_files[@]}"; do [ -e "$plugins/$f" ] || fail "$f is not installed in the plug-in folder"; done
  [ -e "$plugins/vimdest.dll" ] && { v=$(file_version "$plugins/vimdest.dll"); [ "$v" = "$1" ] || fail "installed vimdest.dll is $v, not $1"; }
  [ -e "$WINEPREFIX/drive_c/Program Files/vimdest" ] && fail "files went to Program Files instead of INSTALLDIR"
  local entries; entries=$(arp_entries)
  [ "$(grep -cE 'DisplayName +REG_SZ +vimdest$' <<<"$entries")" -eq 1 ] \
    || fail "not exactly one Add/Remove Programs entry: $(grep -E 'DisplayName +REG_SZ +vimdest' <<<"$entries" | wc -l)"
  grep -qE "DisplayVersion +REG_SZ +$1$" <<<"$entries" || fail "the entry does not show version $1"
  grep -qE 'Publisher +REG_SZ +vimdest project$' <<<"$entries" || fail "the entry names no publisher"
  grep -qE 'HelpLink +REG_SZ +C:\\ReportHost\\plugins\\vimdest-guide\.txt$' <<<"$entries" \
    || fail "the help link is not the installed guide: $(grep HelpLink <<<"$entries")"
  grep -qE 'InstallLocation +REG_SZ +C:\\ReportHost\\plugins\\?$' <<<"$entries" \
    || fail "the entry names no InstallLocation: $(grep InstallLocation <<<"$entries")"
  grep -qE 'NoModify +REG_DWORD +0x1$' <<<"$entries" && fail "the entry offers no Change, so no feature can be added"
  [ -s "$plugins/vimdest-guide.txt" ] || fail "the guide of the help link is not installed"
  grep -q $'[^\r]$' "$plugins/vimdest-guide.txt" && fail "the guide has a line without CRLF (Notepad shows one line)"
  local kib; kib=$(grep -oE 'EstimatedSize +REG_DWORD +0x[0-9a-f]+' <<<"$entries" | grep -oE '0x[0-9a-f]+$' | head -1)
  [ -n "$kib" ] && [ "$((kib))" -ge 100 ] || fail "the entry has no EstimatedSize of the files: ${kib:-none}"
}

echo "== install $version into C:\\ReportHost\\plugins"
msi /i "$(winepath -w "$old_msi")" 'INSTALLDIR=C:\ReportHost\plugins' || fail "msiexec /i exited $?"
check_installed "$version"
[ "$failures" -eq 0 ] && echo "ok: installed, one entry, version $version"

echo "== exporthost sends the demo report through the installed plug-in"
if VIMDEST_DEMO_BIN=$plugins VIMDEST_DEMO_WORK=$work/demo "$root/demo/demo.sh" win64 >"$work/demo.log" 2>&1 &&
   grep -q "sent 3 report file(s)" "$work/demo.log"; then
  echo "ok: $(grep -m1 '^sent' "$work/demo.log")"
else
  cat "$work/demo.log"; fail "the demo report was not sent through the installed plug-in"
fi

echo "== upgrade to $next_version, without naming the folder again"
echo "the administrator's notes" >"$plugins/notes.txt"
msi /i "$(winepath -w "$new_msi")" || fail "msiexec /i of the newer package exited $?"
check_installed "$next_version"
[ "$failures" -eq 0 ] && echo "ok: upgraded in place, one entry, version $next_version"

echo "== the older package does not replace the newer one"
if msi /i "$(winepath -w "$old_msi")"; then fail "the older package installed over the newer one"; fi
check_installed "$next_version"
[ "$failures" -eq 0 ] && echo "ok: refused, version $next_version stays"

echo "== uninstall"
[ "$(win reg query 'HKLM\Software\vimdest' /v InstallDir 2>/dev/null | grep -c InstallDir)" -eq 1 ] \
  || fail "the installed folder is not recorded in HKLM\\Software\\vimdest"
msi /x "$(winepath -w "$new_msi")" || fail "msiexec /x exited $?"
for f in "${package_files[@]}"; do [ -e "$plugins/$f" ] && fail "$f is left after uninstall"; done
for f in "${host_files[@]}" notes.txt; do [ -e "$plugins/$f" ] || fail "uninstall removed $f, which is not the package's"; done
arp_entries | grep -qE 'DisplayName +REG_SZ +vimdest$' && fail "the Add/Remove Programs entry is left"

echo "== an upgrade that names another folder moves the plug-in there"
msi /i "$(winepath -w "$old_msi")" 'INSTALLDIR=C:\ReportHost\old-plugins' || fail "msiexec /i into old-plugins exited $?"
msi /i "$(winepath -w "$new_msi")" 'INSTALLDIR=C:\ReportHost\plugins' || fail "msiexec /i into plugins exited $?"
check_installed "$next_version"
for f in "${package_files[@]}"; do
  [ -e "$WINEPREFIX/drive_c/ReportHost/old-plugins/$f" ] && fail "$f is left in the folder of the older version"
done
msi /x "$(winepath -w "$new_msi")" || fail "msiexec /x exited $?"
for f in "${package_files[@]}"; do [ -e "$plugins/$f" ] && fail "$f is left after the second uninstall"; done
[ "$failures" -eq 0 ] && echo "ok: moved to the folder named, and removed again"
echo "== the mail system beside the plug-in: ADDLOCAL=ALL"
mail_folder='C:\ReportHost\mail-plugins' mail=$WINEPREFIX/drive_c/ReportHost/mail-plugins
host=$WINEPREFIX/drive_c/ReportHost/host
mkdir -p "$host"
cp "$bin/exporthost.exe" "$bin/qolrm.dll" "$host/"
mail_files=(vim32.dll vim32check.exe vim32.example.json vim32-readme.txt)
msi /i "$(winepath -w "$old_msi")" "INSTALLDIR=$mail_folder" ADDLOCAL=ALL || fail "msiexec /i ADDLOCAL=ALL exited $?"
for f in "${package_files[@]}" "${mail_files[@]}"; do [ -e "$mail/$f" ] || fail "$f is not installed with the mail system"; done
# The administrator's first configuration: the example copied unchanged (the
# outbox C:\ProgramData\vimdest\outbox, the log beside it), no file added.
cp "$mail/vim32.example.json" "$mail/vim32.json"
cp "$mail/vim32.json" "$work/vim32.json.mine"
log_win='C:\ProgramData\vimdest\vim32.log'
checked() {  # checked WHEN: vim32check as installed passes every step
  local out; out=$(env -u VIM32_CONFIG "$root/cmake/wine-run.sh" "$mail/vim32check.exe" </dev/null 2>&1 | tr -d '\r') \
    || fail "vim32check $1 exited $?:"$'\n'"$out"
  grep -qE '^directory +ok: book "VIM_PUBLIC": 2 entries$' <<<"$out" || fail "vim32check $1 did not count the book:"$'\n'"$out"
}
checked "after the install"
event_source='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\vim32'
win reg query "$event_source" /v EventMessageFile 2>/dev/null | tr -d '\r' |
  grep -qE 'EventMessageFile +REG_SZ +C:\\ReportHost\\mail-plugins\\vim32\.dll$' \
  || fail "the event source vim32 is not registered with vim32.dll as its message file"
out=$(env -u VIM32_CONFIG "$root/cmake/wine-run.sh" "$host/exporthost.exe" --plugin "$mail_folder\\vimdest.dll" send --to "Mary Ann Smith" \
        --subject Q3 --no-dialogs --mail-log "$log_win" "$(winepath -w "$root/tests/host/report.txt")" </dev/null 2>&1 | tr -d '\r')
grep -qE '^mail: C:\\ProgramData\\vimdest\\outbox\\new\\.+\.eml$' <<<"$out" && grep -q '^to: Mary Ann Smith' <<<"$out" \
  || fail "a host elsewhere did not send through the mail system beside the plug-in:"$'\n'"$out"
[ "$failures" -eq 0 ] && echo "ok: installed, checked, and a mail sent through it: $(grep '^mail:' <<<"$out")"

echo "== upgrade with the mail system, then uninstall"
msi /i "$(winepath -w "$new_msi")" || fail "msiexec /i of the newer package exited $?"
for f in "${mail_files[@]}"; do [ -e "$mail/$f" ] || fail "$f is gone after the upgrade"; done
cmp -s "$mail/vim32.json" "$work/vim32.json.mine" || fail "the upgrade changed the administrator's vim32.json"
checked "after the upgrade"
msi /x "$(winepath -w "$new_msi")" || fail "msiexec /x exited $?"
for f in "${package_files[@]}" "${mail_files[@]}"; do [ -e "$mail/$f" ] && fail "$f is left after uninstall"; done
cmp -s "$mail/vim32.json" "$work/vim32.json.mine" || fail "the uninstall did not keep the administrator's vim32.json"
[ -s "$WINEPREFIX/drive_c/ProgramData/vimdest/vim32.log" ] || fail "the mail system's log is gone"
[ "$failures" -eq 0 ] && echo "ok: upgraded and removed; vim32.json and the log stay"
rm -rf "$mail" "$host" "$WINEPREFIX/drive_c/ProgramData/vimdest"

# Every registry value the package or the installer wrote for it names the
# product, its codes or its folder: none may be left once the registry is saved.
# The installer keys its records of the product by the upgrade code in its
# packed form (each group reversed, then the last two groups byte by byte).
upgrade_code=$(grep -oE 'UpgradeCode="[0-9A-F-]+"' "$root/package/vimdest.wxs" | grep -oE '[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}')
packed=$(python3 -c '
import sys
g = sys.argv[1].replace("-", "")
swap = lambda s: "".join(s[i + 1] + s[i] for i in range(0, len(s), 2))
print(g[7::-1] + g[11:7:-1] + g[15:11:-1] + swap(g[16:]))' "$upgrade_code")
wineserver -w
grep -qi "$packed" "$WINEPREFIX/system.reg" && fail "the upgrade code $upgrade_code ($packed) is still registered"
leftovers=$(grep -ihE 'vimdest|ReportHost' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" || true)
[ -z "$leftovers" ] || fail "registry values left after uninstall:"$'\n'"$leftovers"
[ "$failures" -eq 0 ] && echo "ok: every file and registry value of the package is gone; the host's files and notes.txt stay"

[ "$failures" -eq 0 ] && echo "PASS" || { echo "$failures failure(s)"; exit 1; }
