#!/usr/bin/env bash
# Makes a short clip to set on fire, so that nobody needs a download: a camera pan across a
# photograph of Debian's wallpapers (the built-in sample image when they are missing), 1280 x 720
# unless SIZE says otherwise, 30 frames a second, with a quiet tone as its sound.
# Usage: sample_clip.sh OUT.mp4 [SECONDS] [WxH]
set -euo pipefail
out=$1
seconds=${2:-6}
size=${3:-1280x720}
w=${size%x*}
h=${size#*x}
root=$(cd "$(dirname "$0")/.." && pwd)
photo=/usr/share/wallpapers/EveningGlow/contents/images/1920x1080.jpg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ ! -f "$photo" ]; then
  "$root/build/native/zelfire" sample "$work/sample.png" --size 1920x1080 --quiet
  photo=$work/sample.png
fi
# The picture scaled to 1.6 times the clip's width and a window of the clip's size moved across it,
# left to right.
ffmpeg -v error -y -loop 1 -framerate 30 -i "$photo" -f lavfi -i "sine=f=220:d=$seconds,volume=0.2" \
  -filter_complex "[0]scale=$((w * 8 / 5 / 2 * 2)):-2,crop=$w:$h:x='(iw-$w)*t/$seconds':y='(ih-$h)/2',format=yuv420p[v]" \
  -map "[v]" -map 1 -t "$seconds" -c:v libx264 -preset veryfast -crf 18 -c:a aac -b:a 96k "$out"
