#!/usr/bin/env bash
# Animated WebP against GIF on a real photograph: the preview animation of a 1200 x 800 photo
# (Debian's EveningGlow wallpaper, cut to 3:2) at the automatic fire scale with a photo preset of
# the library, 300 frames, written as GIF and as WebP (lossy at the default quality, and
# lossless); prints each file's size, the time it took and the share of the GIF's size, and leaves
# frames 1, 150 and 300 of each as PNG in OUT_DIR to look at (banding shows there).
# Usage: scripts/animation_sizes.sh [native build dir] [OUT_DIR] [FRAMES]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(cd "${1:-$root/build/native}" && pwd)
out=${2:-$root/out/animation-sizes}
frames=${3:-300}
photo=/usr/share/wallpapers/EveningGlow/contents/images/1920x1200.jpg
[ -f "$photo" ] || { echo "$photo is missing (scripts/setup.sh installs plasma-workspace-wallpapers)"; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert "$photo" -resize 1200x800^ -gravity center -extent 1200x800 -quality 95 "$work/photo.jpg"
preset=$root/resources/presets/Devi20Rodev/photo-campfire.zrv
for kind in gif webp lossless.webp; do
  extra=()
  [ "$kind" = lossless.webp ] && extra=(--lossless)
  start=$(date +%s%N)
  "$native/zelfire" animate "$work/photo.jpg" "$out/fire.$kind" --preset "$preset" --scale auto --size 1200x800 \
    --frames "$frames" --quiet "${extra[@]}"
  end=$(date +%s%N)
  size=$(stat -c %s "$out/fire.$kind")
  awk -v k="fire.$kind" -v s="$size" -v t="$(( (end - start) / 1000000 ))" 'BEGIN { printf "%-19s %10d bytes  %6.1f s\n", k, s, t / 1000 }'
done
gif=$(stat -c %s "$out/fire.gif")
for kind in webp lossless.webp; do
  size=$(stat -c %s "$out/fire.$kind")
  awk -v k="fire.$kind" -v s="$size" -v g="$gif" 'BEGIN { printf "%s is %.3f of the GIF (1/%.1f)\n", k, s / g, g / s }'
done
# Frames to look at: the WebP's as decoded, the GIF's as shown (both built up frame by frame).
for kind in gif webp; do
  convert "$out/fire.$kind" -coalesce "$work/$kind-%03d.png"
  for n in 1 $((frames / 2)) "$frames"; do
    cp "$work/$kind-$(printf %03d $((n - 1))).png" "$out/frame-$kind-$n.png"
  done
done
echo "frames to look at: $out/frame-{gif,webp}-{1,$((frames / 2)),$frames}.png"
