#!/usr/bin/env bash
# Fire on real photographs, as pictures to look at and as two checks. Debian's wallpapers package
# (plasma-workspace-wallpapers, installed by scripts/setup.sh) ships the photos; none is committed.
#   photos-scale.png    three photos at 640 pixels (full fire scale) and at 2560 and 6000 pixels
#                       (automatic scale), whole and as a crop at 1:1; the 6000-pixel render also
#                       at a second place at 1:1 and at 2:1, where the detail finer than the
#                       simulation's cells shows
#   photos-presets.png  six photos: the defaults, every photo preset (each carries where its flames
#                       start), flames from the bright parts and from the edges
# Checks: the automatic scale gives the same fire to one photo at 3000 and at 6000 pixels (both
# reduced to 600 pixels, mean absolute difference at most 2 levels), a difference the same metric
# sees between the full scale and the automatic one; no render shows a magenta pixel.
# Usage: scripts/photo_sheets.sh [NATIVE_BUILD_DIR] [OUT_DIR]. Prints "N passed, M failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
zelfire=$(cd "${1:-$root/build/native}" && pwd)/zelfire
out=${2:-$root/out/ci}
photos=/usr/share/wallpapers
library=$root/resources/presets/Devi20Rodev
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() { # NAME COMMAND...
  local name=$1
  shift
  if "$@"; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    failed=$((failed + 1))
  fi
}
photo() { echo "$photos/$1/contents/images/2560x1600.jpg"; }
if [ ! -f "$(photo EveningGlow)" ]; then
  echo "FAIL the wallpapers package is missing (scripts/setup.sh installs plasma-workspace-wallpapers)"
  echo "0 passed, 1 failed"
  exit 1
fi
# Runs of zelfire two at a time, one on each core.
jobs_running() { jobs -rp | wc -l; }
run() {
  while [ "$(jobs_running)" -ge 2 ]; do wait -n; done
  "$zelfire" "$@" --quiet &
}
tile() { # IN OUT WIDTH: a picture reduced for a sheet
  convert "$1" -resize "$3x" -depth 8 "$2"
}
sheet() { # OUT COLUMNS TILE_GEOMETRY LABELLED_FILES...
  local target=$1 columns=$2 geometry=$3
  shift 3
  montage -define png:exclude-chunk=date,time -depth 8 -font DejaVu-Sans -pointsize 14 -fill '#f3e6d0' \
    -background '#1c1c1c' "$@" -tile "${columns}x" -geometry "$geometry+4+4" "$target"
}
magenta_flames() { # PHOTO RENDER: pixels the fire changed into magenta (red and blue high, green low)
  convert "$2" "$1" -compose difference -composite -separate -evaluate-sequence max -threshold 0 \
    \( "$2" -channel R -separate +channel -threshold 90% \) -compose multiply -composite \
    \( "$2" -channel B -separate +channel -threshold 90% \) -compose multiply -composite \
    \( "$2" -channel G -separate +channel -negate -threshold 60% \) -compose multiply -composite \
    -format '%[fx:round(mean*w*h)]\n' info: | awk '{ printf "%d", $1 }'
}
look=(--preset "$library/photo-ablaze.zrv") # flames from the edges, at level 40

# The same photo at three sizes: 640 at the full scale (the engine's own size), 2560 and 6000 at
# the automatic scale, which gives them the fire of 768 pixels.
scale_photos=(EveningGlow ColorfulCups FallenLeaf)
for p in "${scale_photos[@]}"; do
  convert "$(photo "$p")" -resize 640x400! "$work/$p-640.png"
  cp "$(photo "$p")" "$work/$p-2560.jpg"
  convert "$(photo "$p")" -resize 6000x3750! "$work/$p-6000.png"
done
for p in "${scale_photos[@]}"; do
  run "$work/$p-640.png" "$work/$p-640-fire.png" "${look[@]}" --scale 100
  run "$work/$p-2560.jpg" "$work/$p-2560-fire.png" "${look[@]}" --scale auto
  run "$work/$p-6000.png" "$work/$p-6000-fire.png" "${look[@]}" --scale auto
done
wait
labelled=()
for p in "${scale_photos[@]}"; do
  # The crops show one place of the photo at 1:1, where a flame's edge is.
  read -r fx fy < <(python3 "$root/scripts/fire_spot.py" "$work/$p-6000.png" "$work/$p-6000-fire.png" 0.067)
  for size in 640 2560 6000; do
    tile "$work/$p-$size-fire.png" "$work/$p-$size-whole.png" 400
    labelled+=(-label "$p, $size px" "$work/$p-$size-whole.png")
  done
  # A second place of the 6000-pixel render at 1:1, where another flame's edge is: the detail
  # finer than the simulation's cells, as a print shows it.
  read -r gx gy < <(python3 "$root/scripts/fire_spot.py" "$work/$p-6000.png" "$work/$p-6000-fire.png" 0.15)
  x=$(awk -v f="$gx" 'BEGIN { x = 6000 * f - 200; printf "%d", x < 0 ? 0 : x }')
  y=$(awk -v f="$gy" 'BEGIN { y = 3750 * f - 125; printf "%d", y < 0 ? 0 : y }')
  convert "$work/$p-6000-fire.png" -crop "400x250+$x+$y" +repage "$work/$p-6000-second.png"
  labelled+=(-label "$p, 6000 px, 1:1, elsewhere" "$work/$p-6000-second.png")
  for size in 640 2560 6000; do
    width=$(identify -format %w "$work/$p-$size-fire.png")
    height=$(identify -format %h "$work/$p-$size-fire.png")
    x=$(awk -v w="$width" -v f="$fx" 'BEGIN { printf "%d", w * f - 200 }')
    y=$(awk -v h="$height" -v f="$fy" 'BEGIN { printf "%d", h * f - 125 }')
    [ "$x" -lt 0 ] && x=0
    [ "$y" -lt 0 ] && y=0
    convert "$work/$p-$size-fire.png" -crop "400x250+$x+$y" +repage "$work/$p-$size-crop.png"
    labelled+=(-label "$p, $size px, 1:1" "$work/$p-$size-crop.png")
  done
  # The middle of the 6000-pixel crop at 2:1, each pixel a square: grain or a repeating pattern
  # would show here.
  convert "$work/$p-6000-crop.png" -crop 200x125+100+62 +repage -filter point -resize 200% "$work/$p-6000-twice.png"
  labelled+=(-label "$p, 6000 px, 2:1" "$work/$p-6000-twice.png")
done
check "photos at 640, 2560 and 6000 pixels: $out/photos-scale.png" sheet "$out/photos-scale.png" 4 400x250 "${labelled[@]}"

# One photo at 3000 and 6000 pixels: the automatic scale simulates both on the same 768-pixel
# grid, so reduced to 600 pixels they agree; the full scale at 3000 pixels is another fire.
convert "$work/EveningGlow-6000.png" -resize 3000x1875! "$work/eg-3000.png"
run "$work/eg-3000.png" "$work/eg-3000-auto.png" --scale auto
run "$work/EveningGlow-6000.png" "$work/eg-6000-auto.png" --scale auto
run "$work/eg-3000.png" "$work/eg-3000-full.png" --scale 100
wait
mae() { # A B: mean absolute difference of the two reduced to 600 x 375, in levels of 255
  convert "$1" -resize 600x375! "$work/a.png"
  convert "$2" -resize 600x375! "$work/b.png"
  compare -metric MAE "$work/a.png" "$work/b.png" null: 2>&1 | sed -E 's/.*\(([0-9.e-]+)\).*/\1/' |
    awk '{ printf "%.2f", $1 * 255 }'
}
same=$(mae "$work/eg-3000-auto.png" "$work/eg-6000-auto.png")
other=$(mae "$work/eg-3000-full.png" "$work/eg-6000-auto.png")
echo "mean absolute difference, 3000 and 6000 pixels at the automatic scale: $same levels; full scale at 3000: $other"
check "the automatic scale gives the same fire at 3000 and 6000 pixels" awk -v d="$same" 'BEGIN { exit !(d <= 2) }'
check "the metric sees the full scale's different fire" awk -v d="$other" 'BEGIN { exit !(d > 6) }'

# Six photos: the defaults, every photo preset as it is saved (with where its flames start), bright
# parts and edges.
sheet_photos=(EveningGlow ColorfulCups FallenLeaf Path Kite BytheWater)
columns=(default)
for f in "$library"/photo-*.zrv; do columns+=("$(basename "$f" .zrv):"); done
columns+=("bright:bright:200" "edges:edges:40")
for p in "${sheet_photos[@]}"; do
  for c in "${columns[@]}"; do
    name=${c%%:*}
    source=${c#*:}
    args=(--scale auto)
    [ -f "$library/$name.zrv" ] && args+=(--preset "$library/$name.zrv")
    [ -n "$source" ] && [ "$c" != default ] && args+=(--source "$source")
    run "$(photo "$p")" "$work/$p-$name.png" "${args[@]}"
  done
done
wait
labelled=()
magenta=0
for p in "${sheet_photos[@]}"; do
  for c in "${columns[@]}"; do
    name=${c%%:*}
    source=${c#*:}
    label=$name
    [ "$name" = bright ] || [ "$name" = edges ] && label="source $source"
    [ "$name" != photo-blue-gas ] && magenta=$((magenta + $(magenta_flames "$(photo "$p")" "$work/$p-$name.png")))
    tile "$work/$p-$name.png" "$work/$p-$name-tile.png" 280
    labelled+=(-label "$label" "$work/$p-$name-tile.png")
  done
done
check "photo presets on six photos: $out/photos-presets.png" sheet "$out/photos-presets.png" "${#columns[@]}" 280x175 "${labelled[@]}"
check "no magenta pixel in any render with the built-in colours ($magenta found)" test "$magenta" -eq 0
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
