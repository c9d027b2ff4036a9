#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz) and runs each for SECONDS seconds
# (default 60), starting from the seeds in fuzz/seeds/<target>/ and keeping what
# it finds in build/fuzz/corpus/<target>/. Prints each target's executions; the
# first crash, leak or failed check stops the run with status 1 and leaves the
# input beside the corpus.
#
# fuzz/seeds/ holds a few hand-made inputs per target, each named for what it
# shows (a text that trips a case, a minimal file of the format). libFuzzer
# writes what it finds into the first folder it is given and only reads the
# others, so the corpus folder comes first and the seeds stay as committed: a
# case worth keeping is copied there by hand under a name that says what it is.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-60}
JOBS=${VIMDEST_JOBS:-$(nproc 2>/dev/null || echo 2)}

# The build's output is shown only when it fails, so that a target that no
# longer compiles is named rather than ending the run without a word.
build_log=$(mktemp)
trap 'rm -f "$build_log"' EXIT
if ! { cmake --preset fuzz && cmake --build --preset fuzz -j "$JOBS"; } >"$build_log" 2>&1; then
  echo "fuzz: the fuzz targets do not build:" >&2
  grep -E 'error|FAILED' "$build_log" | head -n 40 >&2 || tail -n 40 "$build_log" >&2
  exit 1
fi

status=0
for target in build/fuzz/bin/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus" "build/fuzz/findings/$name"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  log=build/fuzz/$name.log
  if "$target" -max_total_time="$SECONDS_PER_TARGET" -print_final_stats=1 \
       -artifact_prefix="build/fuzz/findings/$name/" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "fuzz $name: ${runs:-?} executions in ${SECONDS_PER_TARGET} s (${rate:-?}/s), no failure"
  else
    echo "fuzz $name: FAILED, see $log" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit $status
