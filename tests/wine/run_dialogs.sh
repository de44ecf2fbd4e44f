#!/usr/bin/env bash
# Runs the main dialog's Windows tests under Wine on a private virtual display: dialogtests
# (the real dialog opened through the filter host, driven inside its own message loop, with the
# screenshots of both pages), then "zelfire --dialog" played by dialogclick from another
# process: OK with an edit and a saved preset, and Cancel.
# Usage: run_dialogs.sh BUILD_DIR [OUTPUT_DIR]
# Ends with one line "N passed, M failed"; exits non-zero on any failure.
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [OUTPUT_DIR]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" 2>/dev/null && pwd) || { echo "no build folder $1" >&2; echo "0 passed, 1 failed"; exit 1; }
out=${2:-$root/out/ci}
mkdir -p "$out" && out=$(cd "$out" && pwd)

export WINEPREFIX=${ZEL_DIALOGS_WINEPREFIX:-$build/wineprefix-dialogs}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

passed=0
failed=0
pass() { echo "ok   $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }
xvfb_pid=""
work=$(mktemp -d)
cleanup() {
  wineserver -k >/dev/null 2>&1 # this prefix's server only
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

display=""
for n in $(seq 60 76); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
if [ -z "$display" ]; then echo "FAIL no free X display number"; echo "0 passed, 1 failed"; exit 1; fi
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
fi
# Wine draws the window frames itself, so that the screenshots show the caption.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

# 1. The dialog tests, with the screenshots of both pages.
if [ -f "$build/dialogtests.exe" ]; then
  log="$work/dialogtests.log"
  # A real photograph for the picture of the flame source (Debian's wallpapers), where there is one.
  photo=()
  wallpaper=/usr/share/wallpapers/EveningGlow/contents/images/1280x800.jpg
  if [ -f "$wallpaper" ] && convert "$wallpaper" -resize '1200x800!' "BMP3:$work/photo.bmp" 2>/dev/null; then
    photo=(--photo "$(winepath -w "$work/photo.bmp" 2>/dev/null)"
           --preset "$(winepath -w "$root/resources/presets/Devi20Rodev/photo-ablaze.zrv" 2>/dev/null)")
  fi
  timeout 1200 wine "$build/dialogtests.exe" --out "$(winepath -w "$work" 2>/dev/null)" "${photo[@]}" 2>&1 | tr -d '\r' | tee "$log"
  rc=${PIPESTATUS[0]}
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -1)
  p=$(echo "$line" | sed -E 's/^([0-9]+) passed.*/\1/')
  f=$(echo "$line" | sed -E 's/.* ([0-9]+) failed$/\1/')
  p=${p:-0}
  f=${f:-0}
  if [ "$rc" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; echo "FAIL dialogtests ended with exit code $rc"; fi
  passed=$((passed + p))
  failed=$((failed + f))
  for page in dialog-page1 dialog-page2 dialog-source open-preview about; do
    if [ -s "$work/$page.bmp" ] && convert "$work/$page.bmp" "$out/$page.png"; then
      pass "screenshot $out/$page.png"
    else
      fail "screenshot $page"
    fi
  done
else
  fail "$build/dialogtests.exe is missing"
fi

# 2. zelfire --dialog, with a user played by dialogclick from another process.
native_zelfire="$root/build/native/zelfire"
if [ -f "$build/zelfire.exe" ] && [ -f "$build/dialogclick.exe" ] && [ -f "$build/ZelVedu2.8bf" ] && [ -x "$native_zelfire" ]; then
  "$native_zelfire" sample "$work/in.png" --size 240x120 --quiet
  win() { winepath -w "$1" 2>/dev/null; }
  # OK after a click on the sparks check box (115): the render and the preset take the edit.
  (cd "$build" && timeout 300 wine zelfire.exe "$(win "$work/in.png")" "$(win "$work/ok.png")" --dialog \
     --save-preset "$(win "$work/ok.zrv")" --quiet >"$work/ok.log" 2>&1; echo $? >"$work/ok.rc") &
  runner=$!
  (cd "$build" && timeout 120 wine dialogclick.exe click 115 ok) >"$work/click.log" 2>&1
  wait "$runner"
  rc=$(cat "$work/ok.rc")
  sparks=$(od -An -tu1 -j35 -N1 "$work/ok.zrv" 2>/dev/null | tr -d ' ')
  if [ "$rc" = 0 ] && [ -s "$work/ok.png" ] && ! cmp -s "$work/in.png" "$work/ok.png" && [ "$sparks" = 1 ]; then
    pass "zelfire --dialog: OK renders and saves the settings confirmed in the dialog (sparks on)"
  else
    fail "zelfire --dialog with OK (exit $rc, sparks '$sparks'): $(tr -d '\r' <"$work/ok.log" "$work/click.log" | tr '\n' ' ')"
  fi
  # Cancel: exit code 3, a message, no file.
  (cd "$build" && timeout 300 wine zelfire.exe "$(win "$work/in.png")" "$(win "$work/cancel.png")" --dialog \
     >"$work/cancel.log" 2>&1; echo $? >"$work/cancel.rc") &
  runner=$!
  (cd "$build" && timeout 120 wine dialogclick.exe cancel) >>"$work/click.log" 2>&1
  wait "$runner"
  rc=$(cat "$work/cancel.rc")
  if [ "$rc" = 3 ] && [ ! -e "$work/cancel.png" ] && grep -q "cancelled" "$work/cancel.log"; then
    pass "zelfire --dialog: Cancel ends with exit code 3, a message and no file"
  else
    fail "zelfire --dialog with Cancel (exit $rc): $(tr -d '\r' <"$work/cancel.log" | tr '\n' ' ')"
  fi
else
  fail "zelfire.exe, dialogclick.exe, ZelVedu2.8bf and the native zelfire are built"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
