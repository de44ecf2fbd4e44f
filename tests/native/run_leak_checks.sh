#!/usr/bin/env bash
# Runs the renderer built with AddressSanitizer and UndefinedBehaviorSanitizer, leak checks on:
# renders in strips, with a selection and a smaller filter rectangle, a preset written and read
# back, a short preview animation, and a render that fails. A check passes when zelfire ends
# with the expected status and no sanitizer said anything.
# Usage: run_leak_checks.sh [ASAN_BUILD_DIR]   (default build/asan, made by scripts/build.sh asan)
# One line per check, then "N passed, M failed"; exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/asan}" 2>/dev/null && pwd) || { echo "no build folder ${1:-build/asan}" >&2; echo "0 passed, 1 failed"; exit 1; }
zelfire=$build/zelfire
if [ ! -x "$zelfire" ]; then
  echo "FAIL $zelfire is missing (bash scripts/build.sh asan)"
  echo "0 passed, 1 failed"
  exit 1
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=86
export LSAN_OPTIONS=exitcode=86
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# check NAME EXPECTED_STATUS zelfire-arguments...
check() {
  local name=$1 want=$2
  shift 2
  "$zelfire" "$@" --quiet >"$work/out.txt" 2>"$work/err.txt"
  local status=$?
  local report
  report=$(grep -E -m1 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: (Address|UndefinedBehavior)Sanitizer' "$work/err.txt")
  if [ "$status" -eq "$want" ] && [ -z "$report" ]; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name: exit $status (want $want)${report:+, $report}"
    sed -n 1,30p "$work/err.txt" | sed 's/^/    /'
    failed=$((failed + 1))
  fi
}

check "sample image" 0 sample "$work/in.png" --size 96x64
check "mask image" 0 sample "$work/mask.png" --size 96x64
check "render, one strip" 0 "$work/in.png" "$work/one.png"
check "render in strips of 7 rows, advanceState walk" 0 "$work/in.png" "$work/strips.png" --rows 7
check "render in strips of 10 rows, continue walk" 0 "$work/in.png" "$work/walk.bmp" --rows 10 --walk continue
check "render with a selection" 0 "$work/in.png" "$work/mask.jpg" --mask "$work/mask.png" --set sparks=1
check "render of a rectangle in strips" 0 "$work/in.png" "$work/rect.png" --rect 8,4,60,40 --rows 9 --set glow=1
check "render at a reduced fire scale in strips" 0 "$work/in.png" "$work/scale.png" --scale 50 --rows 11
check "preset written" 0 "$work/in.png" "$work/set.png" --set oxygen=20 --set layers=1 --save-preset "$work/p.zrv"
check "preset read back" 0 "$work/in.png" "$work/preset.png" --preset "$work/p.zrv"
if [ -f "$work/set.png" ] && cmp -s "$work/set.png" "$work/preset.png"; then
  echo "PASS the preset renders as the settings it was written from"
  passed=$((passed + 1))
else
  echo "FAIL the preset renders as the settings it was written from"
  failed=$((failed + 1))
fi
check "animation as PNG frames" 0 animate "$work/in.png" "$work/frame.png" --frames 3 --size 48x32
check "animation as GIF, rectangle and selection" 0 animate "$work/in.png" "$work/anim.gif" --frames 3 \
  --rect 8,4,60,40 --mask "$work/mask.png"
check "render of a file that is not an image" 1 "$work/p.zrv" "$work/never.png"
check "TIFF written" 0 "$work/in.png" "$work/out.tif" --set iterations=4
check "TIFF read, WebP written" 0 "$work/out.tif" "$work/out.webp" --set iterations=4
check "WebP read, JPEG written" 0 "$work/out.webp" "$work/out.jpg" --set iterations=4
check "animated WebP" 0 animate "$work/in.png" "$work/anim.webp" --frames 3
check "video, FFmpeg opened for it" 0 animate "$work/in.png" "$work/anim.mp4" --frames 3 --size 48x32
check "a clip set on fire and looped" 0 video "$work/anim.mp4" "$work/clip.webm" --loop --source bright:100
check "a clip that is not one" 1 video "$work/p.zrv" "$work/never.mp4"
check "many files, one of them broken" 1 "$work/in.png" "$work/out.tif" "$work/p.zrv" --out-dir "$work/many" \
  --set iterations=4

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
