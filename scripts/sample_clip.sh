#!/usr/bin/env bash
# Makes a short clip to set on fire, so that nobody needs a download: a camera pan across a
# photograph of Debian's wallpapers (the built-in sample image when they are missing), 1280 x 720,
# 30 frames a second, with a quiet tone as its sound. Usage: sample_clip.sh OUT.mp4 [SECONDS]
set -euo pipefail
out=$1
seconds=${2:-6}
root=$(cd "$(dirname "$0")/.." && pwd)
photo=/usr/share/wallpapers/EveningGlow/contents/images/1920x1080.jpg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ ! -f "$photo" ]; then
  "$root/build/native/zelfire" sample "$work/sample.png" --size 1920x1080 --quiet
  photo=$work/sample.png
fi
# The picture scaled to 2048 pixels wide and a 1280 x 720 window moved across it, left to right.
ffmpeg -v error -y -loop 1 -framerate 30 -i "$photo" -f lavfi -i "sine=f=220:d=$seconds,volume=0.2" \
  -filter_complex "[0]scale=2048:-2,crop=1280:720:x='(iw-1280)*t/$seconds':y='(ih-720)/2',format=yuv420p[v]" \
  -map "[v]" -map 1 -t "$seconds" -c:v libx264 -preset veryfast -crf 18 -c:a aac -b:a 96k "$out"
