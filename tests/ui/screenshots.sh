#!/usr/bin/env bash
# Renders every screenshot scene of ui_screenshots.exe into docs/screenshots/
# as PNG. ./run screenshots builds win64 and starts Xvfb and Wine first; run by
# hand, DISPLAY and WINEPREFIX must be set already.
#   tests/ui/screenshots.sh [SCENE...]     (default: every scene)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BIN=$ROOT/build/win64/bin
OUT=$ROOT/docs/screenshots
PROGRAM=$BIN/ui_screenshots.exe

[ -n "${DISPLAY:-}" ] || { echo "screenshots: no DISPLAY" >&2; exit 1; }
[ -f "$PROGRAM" ] || { echo "screenshots: $PROGRAM is not built" >&2; exit 1; }
mkdir -p "$OUT"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each line: a scene's name, and after a tab the locale Wine runs it in.
mapfile -t listed < <(cd "$BIN" && "$ROOT/cmake/wine-run.sh" "$PROGRAM" --list </dev/null | tr -d '\r')
if [ $# -gt 0 ]; then
  scenes=()
  for wanted in "$@"; do
    line=$(printf '%s\n' "${listed[@]}" | awk -F'\t' -v s="$wanted" '$1 == s' | head -n1)
    scenes+=("${line:-$wanted}")
  done
else
  scenes=("${listed[@]}")
fi

# One process per picture: the plug-in keeps process-wide state. The locale
# (LANG and LC_ALL) is that of the scene's language: it sets Wine's ANSI code
# page, which the language needs, and the language of what the system itself
# writes, such as a message box's default caption.
render() {  # render SCENE LOCALE FILE.bmp
  (cd "$BIN" && env ${2:+LANG=$2 LC_ALL=$2} "$ROOT/cmake/wine-run.sh" "$PROGRAM" "$1" "$(winepath -w "$3" 2>/dev/null)" </dev/null) \
    && [ -s "$3" ]
}

# Every scene is rendered twice, and both pictures must be the same: one that
# changes from run to run shows what is not settled yet (a font, the focus, a
# paint still to come). Two that differ are kept in build/screenshots-unsettled.
unsettled=$ROOT/build/screenshots-unsettled
rm -rf "$unsettled"
status=0
for line in "${scenes[@]}"; do
  [ -n "$line" ] || continue
  scene=${line%%$'\t'*}
  locale=""
  [ "$line" != "$scene" ] && locale=${line#*$'\t'}
  first=$work/$scene.1.bmp second=$work/$scene.2.bmp
  if ! render "$scene" "$locale" "$first" || ! render "$scene" "$locale" "$second"; then
    echo "  $scene: FAILED" >&2
    status=1
  elif ! cmp -s "$first" "$second"; then
    mkdir -p "$unsettled"
    convert "$first" -strip "$unsettled/$scene.1.png"
    convert "$second" -strip "$unsettled/$scene.2.png"
    echo "  $scene: not the same picture twice (both in build/screenshots-unsettled)" >&2
    status=1
  else
    # Without time stamps, so that a picture that did not change stays the same file.
    convert "$first" -strip -define png:exclude-chunks=date,time "$OUT/$scene.png"
    echo "  $scene -> docs/screenshots/$scene.png"
  fi
done
exit $status
