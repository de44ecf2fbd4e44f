#!/usr/bin/env bash
# Pictures of the real dialogs for the help: runs the dialog tests' cases that take them, of the
# x64 build, under Wine on a private virtual display and turns every picture they write into PNG.
# Usage: scripts/screenshots.sh BUILD_DIR OUT_DIR
# Writes OUT_DIR/dialog-page1.png, dialog-page2.png, dialog-source.png (flames from the edges of a
# real photo, Debian's EveningGlow wallpaper), open-preview.png and about.png. Exits non-zero when
# one of them is missing.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: screenshots.sh BUILD_DIR OUT_DIR}" 2>/dev/null && pwd) || { echo "no build folder $1" >&2; exit 1; }
out=${2:?usage: screenshots.sh BUILD_DIR OUT_DIR}
mkdir -p "$out" && out=$(cd "$out" && pwd)

export WINEPREFIX=${ZEL_SHOTS_WINEPREFIX:-$build/wineprefix-shots}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
work=$(mktemp -d)
cleanup() {
  wineserver -k >/dev/null 2>&1 # this prefix's server only
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

display=""
for n in $(seq 80 96); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
fi
# Wine draws the window frames itself, so that the pictures show the caption.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

# The dialog tests whose cases write the pictures: both pages, the Load dialog's preview, the About box.
photo=()
wallpaper=/usr/share/wallpapers/EveningGlow/contents/images/1280x800.jpg
if [ -f "$wallpaper" ] && convert "$wallpaper" -resize '1200x800!' "BMP3:$work/photo.bmp" 2>/dev/null; then
  photo=(--photo "$(winepath -w "$work/photo.bmp" 2>/dev/null)"
         --preset "$(winepath -w "$root/resources/presets/Devi20Rodev/photo-ablaze.zrv" 2>/dev/null)")
fi
for only in ScreenshotsOfBothPages PresetPreviewBurnsTheSelectedFile AboutBoxOpensFromTheLogo; do
  timeout 600 wine "$build/dialogtests.exe" --only "$only" --out "$(winepath -w "$work" 2>/dev/null)" "${photo[@]}" 2>&1 \
    | tr -d '\r' >>"$work/log.txt"
done
for bmp in "$work"/*.bmp; do
  [ -s "$bmp" ] && convert "$bmp" "$out/$(basename "$bmp" .bmp).png"
done
if [ -s "$out/dialog-page1.png" ] && [ -s "$out/dialog-page2.png" ] && [ -s "$out/dialog-source.png" ] &&
   [ -s "$out/open-preview.png" ] &&
   [ -s "$out/about.png" ]; then
  exit 0
fi
cat "$work/log.txt" >&2
exit 1
