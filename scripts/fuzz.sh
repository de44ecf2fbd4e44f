#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build/fuzz and runs each for a fixed time from its committed
# seeds. Usage: fuzz.sh [SECONDS [TARGET...]]: SECONDS per target (default 20; 0 runs until
# stopped), the targets preset_fuzz, filter_fuzz, preview_fuzz, image_fuzz and gif_fuzz (default all). Prints one line
# per target, then "N passed, M failed"; a crash fails its target and leaves the input that
# caused it in build/fuzz/crashes.
# FUZZ_SEEDS=GLOB starts from the committed seeds whose names match GLOB only (for example '*.tif',
# to spend a run on one format).
# The fuzzer's own finds collect in build/fuzz/corpus/TARGET: fresh on every run, so that a run is
# repeatable (FUZZ_SEED, default 1, seeds the mutations); FUZZ_KEEP=1 keeps them from run to run
# and FUZZ_SEED=0 takes a new seed each time, for long runs.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
shift $(( $# > 0 ? 1 : 0 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(preset_fuzz filter_fuzz preview_fuzz image_fuzz gif_fuzz)
build=$root/build/fuzz
jobs=${JOBS:-2}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (scripts/setup.sh installs it)"
  echo "0 passed, 1 failed"
  exit 1
fi
mkdir -p "$build"
if ! { CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_FUZZ=ON &&
  cmake --build "$build" -j"$jobs" --target "${targets[@]}"; } >"$build/build.log" 2>&1; then
  tail -40 "$build/build.log"
  echo "fuzz: the targets do not build"
  echo "0 passed, ${#targets[@]} failed"
  exit 1
fi
grep -E 'warning:' "$build/build.log" | head -20

seedsOf() { case $1 in preset_fuzz) echo preset ;; image_fuzz) echo image ;; gif_fuzz) echo gif ;; *) echo filter ;; esac; }
passed=0
failed=0
mkdir -p "$build/crashes"
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  [ "${FUZZ_KEEP:-0}" = 1 ] || rm -rf "$corpus"
  mkdir -p "$corpus"
  log=$build/$t.log
  seeds=$root/tests/fuzz/corpus/$(seedsOf "$t")
  if [ -n "${FUZZ_SEEDS:-}" ]; then
    chosen=$build/seeds/$t
    rm -rf "$chosen"
    mkdir -p "$chosen"
    find "$seeds" -maxdepth 1 -type f -name "$FUZZ_SEEDS" -exec cp {} "$chosen" \;
    seeds=$chosen
  fi
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/$t" -max_total_time="$seconds" -seed="${FUZZ_SEED:-1}" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$t-" "$corpus" "$seeds" \
    >"$log" 2>&1
  rc=$?
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  if [ "$rc" -eq 0 ]; then
    echo "$t ok: ${runs:-?} inputs in ${seconds} s, no crash ($(ls "$corpus" | wc -l) new inputs kept)"
    passed=$((passed + 1))
  else
    grep -E -A30 '^==[0-9]+==ERROR|runtime error|deadly signal|Test unit written|ALARM|out-of-memory' "$log" | head -60
    echo "$t FAILED (exit $rc): see $log and build/fuzz/crashes"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
