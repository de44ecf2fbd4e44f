#!/usr/bin/env bash
# The automatic fire scale, as a picture: a 24-megapixel photo-like image rendered with a preset
# of the library (fire scale automatic) beside the dialog's preview of the same image after as many
# steps (zelfire animate runs the preview's own arithmetic). Left the preview, right the final
# render, both at three times the preview's size.
# Usage: scripts/preview_vs_final.sh [native build dir] [output folder]. Prints "N passed, M failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(cd "${1:-$root/build/native}" && pwd)
out=${2:-$root/out/ci}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
preset=$root/resources/presets/Devi20Rodev/photo-ablaze.zrv
picture=$out/scale-preview-vs-final.png

# A sunset over dark hills with a bright moon, made small and enlarged to 6000 x 4000.
convert -size 600x400 gradient:'#0a1030'-'#c87838' \( -seed 3 -size 600x400 plasma:grey40-grey60 -blur 0x3 \) \
  -compose overlay -composite -fill '#140c08' -draw "ellipse 150,430 260,120 0,360" \
  -draw "ellipse 470,440 230,110 0,360" -fill '#ffe0a0' -draw "circle 430,150 445,150" "$work/small.png" &&
  convert "$work/small.png" -resize 6000x4000! -type TrueColor "BMP3:$work/photo.bmp"
steps=80 # the preset's iterations: the preview frame after as many steps as the final render runs
"$native/zelfire" "$work/photo.bmp" "$work/final.png" --preset "$preset" --quiet
"$native/zelfire" animate "$work/photo.bmp" "$work/preview.png" --preset "$preset" --frames $steps \
  --size 152x150 --quiet
if [ -f "$work/final.png" ] && [ -f "$work/preview-00$steps.png" ] &&
  convert "$work/preview-00$steps.png" -scale 300% "$work/left.png" &&
  convert "$work/final.png" -resize 456x "$work/right.png" &&
  convert "$work/left.png" "$work/right.png" -background black -gravity center +append "$picture"; then
  echo "PASS preview and final render side by side: $picture"
  echo "1 passed, 0 failed"
else
  echo "FAIL preview and final render side by side"
  echo "0 passed, 1 failed"
  exit 1
fi
