#!/usr/bin/env bash
# The preset library at a glance: renders every preset of resources/presets/Devi20Rodev on the
# built-in sample image and puts the pictures, each with its file name, on one contact sheet.
# Usage: scripts/preset_sheet.sh OUT.png [ZELFIRE] [TILES_FOLDER]
# TILES_FOLDER, when given, keeps the single renders (NAME.png) for other documents.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: preset_sheet.sh OUT.png [ZELFIRE] [TILES_FOLDER]}
zelfire=${2:-$root/build/native/zelfire}
library=$root/resources/presets/Devi20Rodev
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tiles=${3:-$work/tiles}
mkdir -p "$tiles" "$(dirname "$out")"

"$zelfire" sample "$work/sample.png" --quiet
labelled=()
for preset in "$library"/*.zrv; do
  name=$(basename "$preset" .zrv)
  "$zelfire" "$work/sample.png" "$tiles/$name.png" --preset "$preset" --quiet
  labelled+=(-label "$name.zrv" "$tiles/$name.png")
done
montage -define png:exclude-chunk=date,time -depth 8 -font DejaVu-Sans -pointsize 15 -fill '#f0e0c8' -background '#1c1c1c' \
  "${labelled[@]}" -tile 4x -geometry 360x180+6+6 "$out"
