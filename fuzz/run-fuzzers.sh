#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz) and runs each for SECONDS seconds
# (default 60), starting from the seeds in fuzz/seeds/<target>/ and keeping what
# it finds in build/fuzz/corpus/<target>/. The targets run side by side, as
# many at a time as VIMDEST_JOBS (else the cores), each for its whole time.
# Prints each target's executions as it ends; a crash, leak or failed check
# ends that target with status 1 for the run and leaves the input beside the
# corpus.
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

# One target's run; its words go to the terminal when it ends.
fuzz_one() {
  local target=$1 name corpus log seeds=()
  name=$(basename "$target")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus" "build/fuzz/findings/$name"
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  log=build/fuzz/$name.log
  if "$target" -max_total_time="$SECONDS_PER_TARGET" -print_final_stats=1 \
       -artifact_prefix="build/fuzz/findings/$name/" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "fuzz $name: ${runs:-?} executions in ${SECONDS_PER_TARGET} s (${rate:-?}/s), no failure"
  else
    { echo "fuzz $name: FAILED, see $log"; tail -n 40 "$log"; } >&2
    return 1
  fi
}

status=0
running=0
for target in build/fuzz/bin/fuzz_*; do
  [ -x "$target" ] || continue
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
