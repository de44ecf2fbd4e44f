#!/usr/bin/env bash
# The fires shown in the help, rendered by the renderer from the built-in sample image, and
# arranged into labelled figures. Every picture is made here; nothing is drawn by hand.
# Usage: make_pictures.sh ZELFIRE OUT_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
zelfire=${1:?usage: make_pictures.sh ZELFIRE OUT_DIR}
out=${2:?usage: make_pictures.sh ZELFIRE OUT_DIR}
library=$root/resources/presets/Devi20Rodev
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$zelfire" sample "$work/sample.png" --quiet
"$zelfire" sample "$work/wide.png" --size 960x360 --quiet

# render NAME OPTIONS...: one fire on the sample, into the work folder.
render() {
  local name=$1
  shift
  "$zelfire" "$work/sample.png" "$work/$name.png" "$@" --quiet
}
# figure OUT COLUMNS TILE_SIZE NAME=CAPTION...: labelled tiles on the dark page of the figures.
figure() {
  local target=$1 columns=$2 size=$3
  shift 3
  local args=() item
  for item in "$@"; do
    args+=(-label "${item#*=}" "$work/${item%%=*}.png")
  done
  montage -define png:exclude-chunk=date,time -depth 8 -font DejaVu-Sans -pointsize 13 -fill '#f3e6d0' -background '#1c1c1c' \
    "${args[@]}" -tile "${columns}x" -geometry "$size+5+5" "$out/$target"
}

# The preset library: the contact sheet, and each preset alone (presets/NAME.png).
bash "$root/scripts/preset_sheet.sh" "$out/presets.png" "$zelfire" "$out/presets"

# Cover and the first look: the sample before and after, and three presets.
"$zelfire" "$work/wide.png" "$out/cover.png" --set density=60 --set speckle=50 --set amplitude=50 --set oxygen=14 \
  --set iterations=80 --set sparks=1 --set sparkDensity=15 --set sparkHeight=200 --quiet
cp "$work/sample.png" "$work/before.png"
render after
figure before-after.png 2 360x180 "before=The image" "after=ZEL Fire 2 with its first settings"
for name in candle blue-gas burn-hole; do cp "$out/presets/$name.png" "$work/preset-$name.png"; done
figure first-presets.png 3 240x120 "preset-candle=candle.zrv" "preset-blue-gas=blue-gas.zrv" "preset-burn-hole=burn-hole.zrv"

# What the main sliders do: each at a low and a high value, everything else as it starts.
render oxygen-low --set oxygen=4
render oxygen-high --set oxygen=30
render speckle-low --set speckle=10
render speckle-high --set speckle=90
render amplitude-low --set amplitude=5
render amplitude-high --set amplitude=200
render density-low --set density=5
render density-high --set density=100
render alpha-low --set alpha=60
render alpha-high --set alpha=255
figure sliders.png 4 240x120 \
  "oxygen-low=OXYGEN 4" "oxygen-high=OXYGEN 30" "speckle-low=SPECKLE 10" "speckle-high=SPECKLE 90" \
  "amplitude-low=AMPLIUDE 5" "amplitude-high=AMPLIUDE 200" "density-low=DENSITY 5" "density-high=DENSITY 100" \
  "alpha-low=ALPHA 60" "alpha-high=ALPHA 255"

# Sparks, drops and glow.
render sparks --set sparks=1 --set sparkDensity=30 --set sparkHeight=255 --set sparkChaos=255 --set oxygen=60
render drops --set drops=1 --set dropSize=30 --set dropDensity=160 --set oxygen=30
render glow --set glow=1 --set glowSize=150 --set glowVolume=160 --set glowColor=#FF8040
figure effects.png 3 240x120 "sparks=Spark" "drops=Drop" "glow=Glow (orange)"

# Where the flames start and where they are painted, and Invert.
render mode-in --set sourceMode=0
render mode-out --set sourceMode=1
render mode-both --set sourceMode=2
render mode-contour --set sourceMode=3 --set speckle=8 --set density=100
render mode-invert --set invertSource=1 --set oxygen=20
figure source-modes.png 3 240x120 "mode-in=In" "mode-out=Out" "mode-both=Both" "mode-contour=Contour" \
  "mode-invert=Both with Invert"

# The flame direction pad: each picture sits where its button sits.
labels=("up" "up and left" "left" "down and left" "down" "down and right" "right" "up and right")
for d in 0 1 2 3 4 5 6 7; do
  render "direction-$d" --set direction=$d --set density=60 --set oxygen=8
done
cp "$work/sample.png" "$work/direction-none.png"
figure directions.png 3 200x100 "direction-1=${labels[1]}" "direction-0=${labels[0]}" "direction-7=${labels[7]}" \
  "direction-2=${labels[2]}" "direction-none=(the image)" "direction-6=${labels[6]}" \
  "direction-3=${labels[3]}" "direction-4=${labels[4]}" "direction-5=${labels[5]}"

# Wind, the colour ramp and layers.
render wind-none --set density=60
render wind-right --set density=60 --set windStrength=140 --set windAngle=20
render ramp-default --set density=60
render ramp-blue --preset "$library/blue-gas.zrv"
render layers-0 --set density=30
render layers-2 --set density=30 --set layers=2
figure wind.png 2 300x150 "wind-none=No wind" "wind-right=Wind towards the upper right"
figure ramp.png 2 300x150 "ramp-default=Built-in fire colours" "ramp-blue=Custom gradient: white, light blue, blue, black"
figure layers.png 2 300x150 "layers-0=LAYERS 0" "layers-2=LAYERS 2"

# Burn-away: the four shapes, the phase, and the eight directions of the page shape.
burn=(--set burn=1 --set burnAnimated=0 --set density=40 --set speckle=20 --set oxygen=25 --set iterations=60)
render shape-blend "${burn[@]}" --set burnShape=0 --set phase=400
render shape-page "${burn[@]}" --set burnShape=1 --set burnDirection=4 --set phase=450
render shape-hole "${burn[@]}" --set burnShape=2 --set phase=550
render shape-gate "${burn[@]}" --set burnShape=3 --set phase=750
figure burn-shapes.png 2 300x150 "shape-blend=Blend, PHASE 400" "shape-page=Page, PHASE 450" \
  "shape-hole=Hole, PHASE 550" "shape-gate=Gate, PHASE 750"
for p in 200 500 800; do
  render "phase-$p" "${burn[@]}" --set burnShape=1 --set burnDirection=4 --set phase=$p
done
figure burn-phase.png 3 240x120 "phase-200=PHASE 200" "phase-500=PHASE 500" "phase-800=PHASE 800"
for d in 0 1 2 3 4 5 6 7; do
  render "burn-direction-$d" "${burn[@]}" --set burnShape=1 --set burnDirection=$d --set phase=500
done
figure burn-directions.png 3 200x100 \
  "burn-direction-1=top left" "burn-direction-0=top" "burn-direction-7=top right" \
  "burn-direction-2=left" "direction-none=(the image)" "burn-direction-6=right" \
  "burn-direction-3=bottom left" "burn-direction-4=bottom" "burn-direction-5=bottom right"
render burn-animated --set burn=1 --set burnShape=1 --set burnDirection=4 --set phase=500 --set density=40 \
  --set speckle=20 --set oxygen=25 --set iterations=60
figure burn-animate.png 2 300x150 "burn-direction-4=Animate off" "burn-animated=Animate on"


# Real photographs (Debian's wallpapers package; none is committed). The automatic fire scale on
# one photo at three sizes, whole and at 1:1; flames from the whole picture, the edges and the bright
# parts; the photo presets, each with where its flames start.
wallpapers=/usr/share/wallpapers
photo() { echo "$wallpapers/$1/contents/images/2560x1600.jpg"; }
look=(--preset "$library/photo-ablaze.zrv") # flames from the edges, level 40
convert "$(photo EveningGlow)" -resize 640x400! "$work/eg-640.png"
convert "$(photo EveningGlow)" -resize 6000x3750! "$work/eg-6000.png"
"$zelfire" "$work/eg-640.png" "$work/scale-640.png" "${look[@]}" --scale 100 --quiet
"$zelfire" "$(photo EveningGlow)" "$work/scale-2560.png" "${look[@]}" --scale auto --quiet
"$zelfire" "$work/eg-6000.png" "$work/scale-6000.png" "${look[@]}" --scale auto --quiet
# The same place of the picture at 1:1, where a flame's edge is.
read -r fx fy < <(python3 "$root/scripts/fire_spot.py" "$work/eg-6000.png" "$work/scale-6000.png" 0.043)
for size in 640 2560 6000; do
  convert "$work/scale-$size.png" -resize 400x "$work/scale-$size-whole.png"
  x=$(awk -v w="$size" -v f="$fx" 'BEGIN { x = int(w * f - 130); print (x < 0 ? 0 : x) }')
  y=$(awk -v h="$((size * 5 / 8))" -v f="$fy" 'BEGIN { y = int(h * f - 85); print (y < 0 ? 0 : y) }')
  convert "$work/scale-$size.png" -crop "260x170+$x+$y" +repage "$work/scale-$size-crop.png"
done
figure fire-scale.png 3 260x170 "scale-640-whole=640 pixels" "scale-2560-whole=2560 pixels, Auto scale" \
  "scale-6000-whole=6000 pixels, Auto scale" "scale-640-crop=640, at 1:1" "scale-2560-crop=2560, at 1:1" \
  "scale-6000-crop=6000, at 1:1"

convert "$(photo EveningGlow)" -resize 960x600! "$work/photo-plain.png"
"$zelfire" "$work/photo-plain.png" "$work/photo-default.png" --preset "$library/photo-ablaze.zrv" --source whole \
  --quiet
"$zelfire" "$work/photo-plain.png" "$work/photo-edges.png" "${look[@]}" --quiet
"$zelfire" "$work/photo-plain.png" "$work/photo-bright.png" --preset "$library/photo-ablaze.zrv" \
  --source bright:200 --quiet
figure photo-sources.png 2 360x225 "photo-plain=The photo" "photo-default=Flames from the whole picture" \
  "photo-edges=Flames from the edges (level 40)" "photo-bright=Flames from the bright parts (level 200)"

# Animations to share: a loop's last frame beside its first, and the fire alone (on transparency)
# laid over a second photo.
# (The preview's own flames, whose small size suits a frame of 640 pixels.)
"$zelfire" animate "$(photo EveningGlow)" "$work/loop.png" --source edges:80 --loop --frames 40 --size 640x400 --quiet
cp "$work/loop-0040.png" "$work/loop-last.png"
cp "$work/loop-0001.png" "$work/loop-first.png"
"$zelfire" animate "$(photo EveningGlow)" "$work/alone.png" --source edges:80 --fire-only --loop --frames 1 --size 640x400 \
  --quiet
convert "$work/alone-0001.png" \( -size 640x400 pattern:checkerboard \) +swap -compose over -composite "$work/alone-checker.png"
convert "$(photo Autumn)" -resize 640x400! "$work/autumn.png"
convert "$work/autumn.png" "$work/alone-0001.png" -compose over -composite "$work/alone-autumn.png"
figure animation.png 2 360x225 "loop-last=--loop: the last frame ..." "loop-first=... leads into the first" \
  "alone-checker=--fire-only: the fire alone, on transparency" "alone-autumn=... laid over another photo"

labelled=()
for preset in "$library"/photo-*.zrv; do
  name=$(basename "$preset" .zrv)
  case "$name" in
    photo-blue-gas) subject=FallenLeaf ;;
    photo-embers) subject=BytheWater ;;
    photo-firestorm) subject=ColorfulCups ;;
    photo-grass-fire) subject=Path ;;
    *) subject=EveningGlow ;;
  esac
  convert "$(photo "$subject")" -resize 960x600! "$work/$name-in.png"
  "$zelfire" "$work/$name-in.png" "$work/$name-photo.png" --preset "$preset" --quiet
  labelled+=("$name-photo=$name")
done
figure photo-presets.png 2 360x225 "${labelled[@]}"

# A video set on fire: a camera pan across a photo (made here), before and after, at 1 s and 2 s.
bash "$root/scripts/sample_clip.sh" "$work/clip.mp4" 3 640x360
"$zelfire" video "$work/clip.mp4" "$work/clip-fire.mp4" --preset "$library/photo-ablaze.zrv" --scale auto --quiet
for at in 1 2; do
  ffmpeg -v error -y -ss "$at" -i "$work/clip.mp4" -frames:v 1 "$work/clip-$at.png"
  ffmpeg -v error -y -ss "$at" -i "$work/clip-fire.mp4" -frames:v 1 "$work/clip-fire-$at.png"
done
figure video.png 2 320x180 "clip-1=The clip at 1 s ..." "clip-fire-1=... set on fire" "clip-2=At 2 s: the picture moved ..." \
  "clip-fire-2=... and the flames with it"
