#!/usr/bin/env bash
# Measures and prints, with the machine's load beside it:
#   - a 5-second loop at 30 frames a second of a 1280 x 800 photograph, written as MP4;
#   - the sharing formats: 120 frames of the preview at 800 x 500 over a photo into MP4, GIF,
#     animated WebP and WebM;
#   - zelfire video on 10-second clips at 30 frames a second (a pan across a photo, made here with
#     sound) at 1280 x 720 and 1920 x 1080, at --scale auto with photo-ablaze: the time on the
#     clock against the clip's own 10 s, and zelfire's split (decoding, fire, encoding).
# Usage: bench_video.sh [BUILD]
set -euo pipefail
build=${1:-build/native}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photo=/usr/share/wallpapers/EveningGlow/contents/images/2560x1600.jpg
preset=$root/resources/presets/Devi20Rodev/photo-ablaze.zrv
[ -f "$photo" ] || { echo "needs plasma-workspace-wallpapers (scripts/setup.sh)"; exit 1; }
now() { date +%s.%N; }
since() { awk "BEGIN{printf \"%.2f\", $(now) - $1}"; }

convert "$photo" -resize 1280x800! "$work/photo.png"
start=$(now)
"$build/zelfire" animate "$work/photo.png" "$work/fire.mp4" --loop --frames 150 --fps 30 --size 1280x800 \
  --source edges:80 --quiet
printf 'loop of 150 frames, 1280 x 800, 30 fps, MP4: %s s wall, %d bytes\n' "$(since "$start")" \
  "$(stat -c %s "$work/fire.mp4")"

convert "$photo" -resize 800x500! "$work/p800.png"
for format in mp4 gif webp webm; do
  start=$(now)
  "$build/zelfire" animate "$work/p800.png" "$work/share.$format" --frames 120 --size 800x500 --preset "$preset" --quiet
  printf '120 frames, 800 x 500, %-4s: %s s wall, %d bytes\n' "$format" "$(since "$start")" \
    "$(stat -c %s "$work/share.$format")"
done

for size in 1280x720 1920x1080; do
  bash "$root/scripts/sample_clip.sh" "$work/clip.mp4" 10 "$size"
  start=$(now)
  split=$("$build/zelfire" video "$work/clip.mp4" "$work/clip-fire.mp4" --preset "$preset" --scale auto |
    sed -n 's/^zelfire: decoding/decoding/p')
  printf 'video, 10 s at %s, 30 fps, MP4 with sound: %s s wall (%s)\n' "$size" "$(since "$start")" "$split"
done
uptime
