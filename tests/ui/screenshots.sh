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
mapfile -t listed < <(cd "$BIN" && wine "$PROGRAM" --list </dev/null | tr -d '\r')
if [ $# -gt 0 ]; then
  scenes=()
  for wanted in "$@"; do
    line=$(printf '%s\n' "${listed[@]}" | awk -F'\t' -v s="$wanted" '$1 == s' | head -n1)
    scenes+=("${line:-$wanted}")
  done
else
  scenes=("${listed[@]}")
fi

status=0
for line in "${scenes[@]}"; do
  [ -n "$line" ] || continue
  scene=${line%%$'\t'*}
  locale=""
  [ "$line" != "$scene" ] && locale=${line#*$'\t'}
  bmp=$work/$scene.bmp
  # One process per scene: the plug-in keeps process-wide state. The locale
  # sets Wine's ANSI code page, which the scene's language needs.
  if (cd "$BIN" && env ${locale:+LC_ALL=$locale} wine "$PROGRAM" "$scene" "$(winepath -w "$bmp" 2>/dev/null)" </dev/null) \
      && [ -s "$bmp" ]; then
    # Without time stamps, so that a picture that did not change stays the same file.
    convert "$bmp" -strip -define png:exclude-chunks=date,time "$OUT/$scene.png"
    echo "  $scene -> docs/screenshots/$scene.png"
  else
    echo "  $scene: FAILED" >&2
    status=1
  fi
done
exit $status
