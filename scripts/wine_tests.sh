#!/usr/bin/env bash
# Runs the Windows test programs of the x64 build under Wine, on a private Xvfb display:
# winhost (resources, selector runs, message boxes) and the host identification programs.
# Usage: scripts/wine_tests.sh [x64 build dir, default build/win64]
# Needs wine, xvfb and x11-utils. WINEPREFIX defaults to <build dir>/wineprefix. Prints one
# line per check and "N passed, M failed" last; exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/win64}
if ! build=$(cd "$build" 2>/dev/null && pwd); then
  echo "no build directory: ${1:-$root/build/win64}"
  echo "0 passed, 1 failed"
  exit 1
fi

export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko: their installers would ask a person.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine_cmd=$(command -v wine64 || command -v wine)
limit=${ZEL_WINE_TIMEOUT:-600} # seconds per program: a box nobody answers must not hang the run

passed=0
failed=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
  exit $?
}

xvfb_pid=
cleanup() {
  "$(dirname "$wine_cmd")/wineserver" -k >/dev/null 2>&1 || wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
}
trap cleanup EXIT

if [ -z "$wine_cmd" ]; then fail "wine is installed"; finish; fi

# The prefix is made once; later runs reuse it.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  if ! DISPLAY= timeout "$limit" "$wine_cmd" wineboot --init >"$build/wineboot.log" 2>&1; then
    fail "wineboot --init (see $build/wineboot.log)"
    finish
  fi
  timeout 120 wineserver -w 2>/dev/null || true
fi

# A display of our own: the first free one from :77.
display=77
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
ready=0
for _ in $(seq 1 100); do
  if xdpyinfo >/dev/null 2>&1; then ready=1; break; fi
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ "$ready" -ne 1 ]; then fail "Xvfb starts on :$display"; finish; fi

# Static facts of the x64 module that hosts rely on before they call it.
objdump=$(command -v x86_64-w64-mingw32-objdump || command -v objdump)
if [ -f "$build/ZelVedu2.8bf" ] && [ -n "$objdump" ]; then
  headers=$("$objdump" -p "$build/ZelVedu2.8bf" 2>&1)
  if grep -q 'file format pei-x86-64' <<<"$headers"; then pass "module machine is x86-64"; else fail "module machine is x86-64"; fi
  exports=$(echo "$headers" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n -E 's/^\s*\[ *[0-9]+\] (.*)$/\1/p')
  exports=$(echo "$exports" | sort | tr '\n' ' ')
  if [ "$exports" = "DissolveProc ENTRYPOINT " ]; then pass "module exports exactly ENTRYPOINT and DissolveProc"; else fail "module exports exactly ENTRYPOINT and DissolveProc (got: $exports)"; fi
  imports=$(echo "$headers" | sed -n -E 's/^\s*DLL Name: (.*)$/\1/p' | tr '\n' ' ')
  foreign=$(echo "$imports" | tr ' ' '\n' | grep -v -i -E '^(kernel32|user32|gdi32|comdlg32|winmm|shell32|version|msvcrt)\.dll$' | grep -v '^$' | tr '\n' ' ')
  if [ -z "$foreign" ]; then pass "module imports only system DLLs ($imports)"; else fail "module imports only system DLLs (foreign: $foreign)"; fi
  if bash "$root/scripts/check_bitmaps.sh" "$build/ZelVedu2.8bf"; then pass "module carries the skin bitmaps as generated"; else fail "module carries the skin bitmaps as generated"; fi
fi

# winhost: its own checks and totals.
if [ ! -f "$build/winhost.exe" ] || [ ! -f "$build/ZelVedu2.8bf" ]; then
  fail "winhost.exe and ZelVedu2.8bf are built in $build"
else
  out=$(cd "$build" && timeout "$limit" "$wine_cmd" winhost.exe 2>&1)
  rc=$?
  out=$(echo "$out" | tr -d '\r')
  echo "$out" | grep -v -E '^[0-9]+ passed, [0-9]+ failed$'
  totals=$(echo "$out" | grep -E '^[0-9]+ passed, [0-9]+ failed$' | tail -1)
  if [ -n "$totals" ]; then
    passed=$((passed + $(echo "$totals" | cut -d' ' -f1)))
    failed=$((failed + $(echo "$totals" | cut -d' ' -f3)))
  fi
  if [ -z "$totals" ] || { [ "$rc" -ne 0 ] && [ "$(echo "$totals" | cut -d' ' -f3)" -eq 0 ]; }; then
    fail "winhost ran to the end (exit $rc)"
  fi
fi

# Host identification: internal name of the host executable -> hostFlag.
while read -r program expected what; do
  if [ ! -f "$build/$program.exe" ]; then fail "$program.exe is built"; continue; fi
  out=$(cd "$build" && timeout "$limit" "$wine_cmd" "$program.exe" 2>&1 | tr -d '\r')
  got=$(echo "$out" | sed -n -E 's/^hostFlag ([0-9]+)$/\1/p' | tail -1)
  if [ "$got" = "$expected" ]; then
    pass "host identification: $what gives hostFlag $expected"
  else
    fail "host identification: $what gives hostFlag $expected (got: ${out:-nothing})"
  fi
done <<'TABLE'
hostid_premiere 1 internal name "Adobe Premiere"
hostid_lowercase 1 internal name "adobe premiere"
hostid_premiere_pro 0 internal name "Adobe Premiere Pro"
hostid_none 0 no version information
hostid_no_translation 1 no translation entry, strings under 04090000
TABLE

finish
