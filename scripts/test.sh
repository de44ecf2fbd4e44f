#!/usr/bin/env bash
# Builds everything and runs every test: the documents and the folders' layers, the native suite
# (plain and with the sanitizers), the renderer under the sanitizers with leak checks, the GIMP
# plug-in (its parts natively, then in the real GIMP, headless and with its dialog under Xvfb, its
# Linux package and its fuzz target), the Windows module and programs under Wine (x64), the static
# checks of the 32-bit module and the 32-bit module, programs and dialog run for real in the 32-bit
# lab (scripts/lab32; made once per machine, in the background while the rest runs).
# Ends with one line "total: N passed, M failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh || exit 1
mkdir -p out/ci
bash scripts/lab32/setup.sh >out/ci/lab32-setup.log 2>&1 &
lab_setup=$!
passed=0
failed=0
log=$(mktemp)

count_plain() { # sums the "N passed, M failed" lines of a suite's output
  local p f
  p=$(grep -E '^([A-Za-z-]+: )?[0-9]+ passed, [0-9]+ failed' "$log" | tail -1 | sed -E 's/^([A-Za-z-]+: )?([0-9]+) passed, ([0-9]+) failed.*/\2/')
  f=$(grep -E '^([A-Za-z-]+: )?[0-9]+ passed, [0-9]+ failed' "$log" | tail -1 | sed -E 's/^([A-Za-z-]+: )?([0-9]+) passed, ([0-9]+) failed.*/\3/')
  echo "${p:-0} ${f:-0}"
}

count_gtest() {
  local p f
  p=$(grep -E '^\[  PASSED  \] [0-9]+ test' "$log" | tail -1 | sed -E 's/.* ([0-9]+) test.*/\1/')
  f=$(grep -E '^\[  FAILED  \] [0-9]+ test' "$log" | tail -1 | sed -E 's/.* ([0-9]+) test.*/\1/')
  echo "${p:-0} ${f:-0}"
}

# run_suite NAME COUNTER COMMAND...: a suite that fails to run at all counts as one failure.
run_suite() {
  local name=$1 counter=$2
  shift 2
  echo "=== $name"
  "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  read -r p f < <($counter)
  if [ "$rc" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; fi
  passed=$((passed + p))
  failed=$((failed + f))
  echo "--- $name: $p passed, $f failed (exit $rc)"
}

build_step() {
  echo "=== build $1"
  if ! bash scripts/build.sh "$1" >"out/ci/build-$1.log" 2>&1; then
    tail -50 "out/ci/build-$1.log"
    echo "--- build $1 failed"
    failed=$((failed + 1))
    return 1
  fi
  grep -E 'warning:' "out/ci/build-$1.log" | head -20
  return 0
}

run_suite docs count_plain bash scripts/check_docs.sh
run_suite layers count_plain python3 scripts/check_layers.py
if build_step native; then
  run_suite native count_gtest build/native/zel_tests --gtest_color=no
  run_suite picture count_plain bash scripts/preview_vs_final.sh build/native out/ci
  run_suite photos count_plain bash scripts/photo_sheets.sh build/native out/ci
  run_suite video count_plain bash scripts/video_page.sh build/native out/ci
  run_suite gimp-parts count_gtest build/native/zel_gimp_tests --gtest_color=no
  run_suite gimp count_plain bash tests/gimp/run_gimp_tests.sh build/native out/ci
  run_suite web count_plain bash tests/web/run_web_tests.sh build/native build/web out/ci
fi
# The 32-bit module early: its run in the lab, most of it the emulator's time, goes on beside the
# next suites (waiting first for the lab's set-up when this machine has none yet).
x86_lab=""
win32_built=0
if build_step win32; then
  win32_built=1
  run_suite x86 count_plain bash scripts/check_x86.sh build/win32
  bash scripts/lab32/x86_suite.sh build/native build/win32 out/ci >out/ci/x86-lab.log 2>&1 &
  x86_lab=$!
fi
if build_step asan; then
  run_suite sanitizers count_gtest env ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 build/asan/zel_tests --gtest_color=no
  run_suite leaks count_plain bash tests/native/run_leak_checks.sh build/asan
fi
run_suite fuzz count_plain bash scripts/fuzz.sh 20
# The image target a few minutes longer on TIFF alone, the format with the most ways to size memory.
run_suite fuzz-tiff count_plain env FUZZ_SEEDS='*.tif' bash scripts/fuzz.sh 150 image_fuzz
run_suite gimp-fuzz count_plain bash scripts/fuzz.sh 20 gimp_walk_fuzz
if build_step win64; then
  run_suite wine count_plain bash scripts/wine_tests.sh build/win64
  run_suite controls count_plain bash tests/wine/run_controls.sh build/win64 out/ci
  run_suite dialogs count_plain bash tests/wine/run_dialogs.sh build/win64 out/ci
  run_suite side-files count_plain bash scripts/side_files.sh build/side out/ci out/ci
  # The GIMP package carries the guide the side files made.
  [ -x build/native/gimp-plugin/zelfire/zelfire ] &&
    run_suite gimp-package count_plain bash apps/gimp/package.sh build/native/gimp-plugin/zelfire dist build/side/vedu2ps.pdf
  run_suite renderer count_plain bash scripts/compare_renders.sh build/native build/win64
fi
if [ -n "$x86_lab" ]; then
  wait "$x86_lab"
  x86_rc=$?
  run_suite x86-lab count_plain bash -c 'cat "$1"; exit "$2"' _ out/ci/x86-lab.log "$x86_rc"
fi
[ "$win32_built" -eq 1 ] && run_suite packages count_plain bash scripts/package.sh build/side
wait "$lab_setup" 2>/dev/null
rm -f "$log"
echo "total: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
