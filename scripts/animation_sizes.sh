#!/usr/bin/env bash
# Animated WebP against GIF on a real photograph: the preview animation of a 1200 x 800 photo
# (Debian's EveningGlow wallpaper, cut to 3:2) at the automatic fire scale with a photo preset of
# the library, 300 frames, written as GIF and as lossy WebP at the default quality (LOSSLESS=1 adds
# the lossless WebP, which takes minutes); prints each file's size, the time it took and the share of
# the GIF's size. For looking at, it leaves frames 1, 24 and 48 of each as PNG in OUT_DIR, from
# short renders of the same animation (the frames of an animation do not depend on how many follow).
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
preset=$root/resources/presets/Devi20Rodev/photo-ablaze.zrv
animate() { # animate OUT FRAMES [options]
  local target=$1 count=$2
  shift 2
  "$native/zelfire" animate "$work/photo.jpg" "$target" --preset "$preset" --scale auto --size 1200x800 \
    --frames "$count" --quiet "$@"
}
kinds=(gif webp)
[ "${LOSSLESS:-0}" = 1 ] && kinds+=(lossless.webp)
for kind in "${kinds[@]}"; do
  extra=()
  [ "$kind" = lossless.webp ] && extra=(--lossless)
  start=$(date +%s%N)
  animate "$out/fire.$kind" "$frames" "${extra[@]}"
  end=$(date +%s%N)
  size=$(stat -c %s "$out/fire.$kind")
  awk -v k="fire.$kind" -v s="$size" -v t="$(((end - start) / 1000000))" \
    'BEGIN { printf "%-19s %10d bytes  %6.1f s\n", k, s, t / 1000 }'
done
gif=$(stat -c %s "$out/fire.gif")
for kind in "${kinds[@]:1}"; do
  size=$(stat -c %s "$out/fire.$kind")
  awk -v k="fire.$kind" -v s="$size" -v g="$gif" 'BEGIN { printf "%s is %.4f of the GIF (1/%.1f)\n", k, s / g, g / s }'
done
for kind in gif webp; do
  animate "$work/short.$kind" 48
  convert "$work/short.$kind" -coalesce "$work/$kind-%02d.png"
  for n in 1 24 48; do cp "$work/$kind-$(printf %02d $((n - 1))).png" "$out/frame-$kind-$n.png"; done
done
animate "$work/frame.png" 48
for n in 1 24 48; do cp "$work/frame-$(printf %04d "$n").png" "$out/frame-rendered-$n.png"; done
echo "frames to look at: $out/frame-{rendered,gif,webp}-{1,24,48}.png"
