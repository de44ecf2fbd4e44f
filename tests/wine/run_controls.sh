#!/usr/bin/env bash
# Runs the toolkit's Windows tests (controltests) under Wine on a private virtual display, then
# the gallery in screenshot mode, and converts its picture to PNG.
# Usage: run_controls.sh BUILD_DIR [OUTPUT_DIR]
#   BUILD_DIR   the x64 Windows build holding controltests.exe and gallery.exe (built beforehand)
#   OUTPUT_DIR  where gallery.png goes (default /work/main/out/ci)
# Ends with one line "N passed, M failed" (the gallery counts as one check); exits non-zero on
# any failure.
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [OUTPUT_DIR]" >&2
  exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "no build folder $1" >&2; echo "0 passed, 1 failed"; exit 1; }
out=${2:-/work/main/out/ci}
mkdir -p "$out" && out=$(cd "$out" && pwd)

export WINEPREFIX=${ZEL_CONTROLS_WINEPREFIX:-/tmp/zel-wine-controls}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

passed=0
failed=0
xvfb_pid=""

cleanup() {
  wineserver -k >/dev/null 2>&1 # this prefix's server only
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT

# A display of our own: the first free number from 78 on.
display=""
for n in $(seq 78 98); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
    display=$n
    break
  fi
done
if [ -z "$display" ]; then
  echo "FAIL no free X display number"
  echo "0 passed, 1 failed"
  exit 1
fi
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
if ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "FAIL Xvfb did not start on :$display"
  echo "0 passed, 1 failed"
  exit 1
fi
export DISPLAY=":$display"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
fi

# 1. The control tests.
if [ -f "$build/controltests.exe" ]; then
  log=$(mktemp)
  timeout 600 wine "$build/controltests.exe" 2>&1 | tr -d '\r' | tee "$log"
  rc=${PIPESTATUS[0]}
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -1)
  p=$(echo "$line" | sed -E 's/^([0-9]+) passed.*/\1/')
  f=$(echo "$line" | sed -E 's/.* ([0-9]+) failed$/\1/')
  p=${p:-0}
  f=${f:-0}
  if [ "$rc" -ne 0 ] && [ "$f" -eq 0 ]; then
    echo "FAIL controltests ended with exit code $rc"
    f=1
  fi
  passed=$((passed + p))
  failed=$((failed + f))
  rm -f "$log"
else
  echo "FAIL $build/controltests.exe is missing"
  failed=$((failed + 1))
fi

# 2. The gallery's screenshot.
shot="$out/gallery.bmp"
rm -f "$shot" "$out/gallery.png"
if [ -f "$build/gallery.exe" ] &&
   timeout 120 wine "$build/gallery.exe" --screenshot "$(winepath -w "$shot" 2>/dev/null)" 2>&1 | tr -d '\r' &&
   [ -s "$shot" ] && convert "$shot" "$out/gallery.png" && [ -s "$out/gallery.png" ]; then
  rm -f "$shot"
  echo "ok   gallery screenshot written to $out/gallery.png"
  passed=$((passed + 1))
else
  echo "FAIL gallery screenshot"
  failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
