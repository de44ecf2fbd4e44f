#!/usr/bin/env bash
# Measures and prints: a 5-second loop at 30 frames a second of a 1280 x 800 photograph, written
# as MP4, wall-clock time and the machine's load beside it. Usage: bench_video.sh [BUILD]
set -euo pipefail
build=${1:-build/native}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photo=/usr/share/wallpapers/EveningGlow/contents/images/2560x1600.jpg
[ -f "$photo" ] || { echo "needs plasma-workspace-wallpapers (scripts/setup.sh)"; exit 1; }
convert "$photo" -resize 1280x800! "$work/photo.png"
start=$(date +%s.%N)
"$build/zelfire" animate "$work/photo.png" "$work/fire.mp4" --loop --frames 150 --fps 30 --size 1280x800 \
  --source edges:80 --quiet
end=$(date +%s.%N)
printf 'loop of 150 frames, 1280 x 800, 30 fps, MP4: %.1f s wall, %d bytes\n' "$(awk "BEGIN{print $end - $start}")" \
  "$(stat -c %s "$work/fire.mp4")"
uptime
