#!/usr/bin/env bash
# The picture of the GIMP dialog for the user's guide: GIMP 2.10 with its user interface on a
# private Xvfb display and a home folder of its own, the plug-in installed there, a photo (Debian's
# EveningGlow wallpaper) set on fire once with the preset photo-ablaze, then the dialog opened with
# those settings on its second page ("Source and burn"), burning for two seconds, and taken.
# Usage: scripts/gimp_screenshot.sh [NATIVE_BUILD_DIR] OUT_DIR; writes OUT_DIR/gimp-dialog-page2.png.
# Exits non-zero (and writes nothing) when GIMP, the plug-in or the display is missing.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/native}" 2>/dev/null && pwd) || { echo "no build folder ${1:-}" >&2; exit 1; }
out=${2:?usage: gimp_screenshot.sh NATIVE_BUILD_DIR OUT_DIR}
mkdir -p "$out" && out=$(cd "$out" && pwd)
plugin=$build/gimp-plugin/zelfire
for tool in gimp-2.10 gimp-console-2.10 Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
[ -x "$plugin/zelfire" ] || { echo "the GIMP plug-in is not built ($plugin)" >&2; exit 1; }

work=$(mktemp -d /tmp/zelshot.XXXXXX)
xvfb_pid=""
gimp_pid=""
cleanup() {
  if [ -n "$gimp_pid" ]; then kill "$gimp_pid" 2>/dev/null; wait "$gimp_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
unset GIMP2_DIRECTORY DISPLAY
mkdir -p "$HOME"
timeout -k 10 300 gimp-console-2.10 -i -d -f -b '(gimp-quit 0)' >"$work/first.log" 2>&1
bash "$root/apps/gimp/install.sh" "$plugin" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
installed=$HOME/.config/GIMP/2.10/plug-ins/zelfire
wallpaper=/usr/share/wallpapers/EveningGlow/contents/images/1280x800.jpg
[ -f "$wallpaper" ] || { echo "no $wallpaper (plasma-workspace-wallpapers)" >&2; exit 1; }
convert "$wallpaper" "$work/photo.png"

display=""
for n in $(seq 100 120); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

# A run with the preset stores its settings as the last values; the dialog then opens with them.
photo=$work/photo.png
preset=$installed/Devi20Rodev/photo-ablaze.zrv
load="(car (gimp-file-load RUN-NONINTERACTIVE \"$photo\" \"$photo\"))"
run() { echo "(let* ((img $load) (d (car (gimp-image-get-active-drawable img)))) (plug-in-zel-fire $1 img d \"$2\" \"\") (gimp-image-delete img))"; }
timeout -k 10 300 gimp-2.10 -s -d -f -b "$(run RUN-NONINTERACTIVE "$preset")" -b "$(run RUN-INTERACTIVE "")" \
  -b '(gimp-quit 0)' >"$work/gimp.log" 2>&1 &
gimp_pid=$!
window=""
for _ in $(seq 1 1200); do
  window=$(xdotool search --name '^ZEL Fire$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 "$gimp_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || { tail -20 "$work/gimp.log" >&2; echo "the dialog did not open" >&2; exit 1; }
sleep 1
# The second page's tab, where GIMP's theme puts it.
xdotool mousemove --window "$window" 510 59 click 1 2>/dev/null
xdotool mousemove --window "$window" 5 5 2>/dev/null
sleep 2
import -window "$window" "$work/shot.png" && mv "$work/shot.png" "$out/gimp-dialog-page2.png"
timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key --clearmodifiers Escape
wait "$gimp_pid" 2>/dev/null
gimp_pid=""
[ -s "$out/gimp-dialog-page2.png" ]
