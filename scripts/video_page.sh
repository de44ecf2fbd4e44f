#!/usr/bin/env bash
# Plays a fire-only WebM in Debian's Chromium (headless) over a checkerboard and takes a picture of
# the page mid-play: OUT/video.png. Checks that the video played (the page marks it when the video
# has run half a second) and that its transparency shows the checkerboard away from the fire.
# Usage: video_page.sh BUILD OUT   (BUILD holds zelfire)
set -uo pipefail
build=${1:?build folder}
out=${2:?output folder}
root=$(cd "$(dirname "$0")/.." && pwd)
zelfire=$build/zelfire
mkdir -p "$out"
out=$(cd "$out" && pwd)
passed=0
failed=0
check() { # check NAME CONDITION-EXIT-CODE
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); echo "ok: $1"; else failed=$((failed + 1)); echo "FAILED: $1"; fi
}
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "FAILED: no chromium (scripts/setup.sh installs it)"
  echo "video: 0 passed, 1 failed"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A real photograph where the wallpapers are installed, else the built-in sample.
photo=/usr/share/wallpapers/EveningGlow/contents/images/2560x1600.jpg
if [ ! -f "$photo" ]; then
  photo=$work/sample.png
  "$zelfire" sample "$photo" --size 480x300 --quiet
fi
"$zelfire" animate "$photo" "$out/video.webm" --fire-only --loop --frames 40 --size 480x300 \
  --source edges:80 --quiet
check "zelfire writes the fire-only WebM" $?

cat >"$out/video.html" <<'HTML'
<!doctype html>
<html><head><meta charset="utf-8"><title>fire over a checkerboard</title>
<style>
  body { margin: 0; background: #fff; }
  #stage { position: absolute; left: 10px; top: 10px; width: 480px; height: 300px;
           background: repeating-conic-gradient(#bbb 0 25%, #fff 0 50%) 0 0 / 32px 32px; }
  video { position: absolute; left: 0; top: 0; width: 480px; height: 300px; }
  #mark { position: absolute; left: 500px; top: 10px; width: 40px; height: 40px; background: rgb(255,0,0); }
</style></head>
<body><div id="stage"><video id="v" src="video.webm" muted autoplay loop playsinline></video></div>
<div id="mark"></div>
<script>
  const v = document.getElementById('v');
  v.addEventListener('timeupdate', () => {
    if (v.currentTime >= 0.5 && v.videoWidth > 0) {
      v.pause();
      document.getElementById('mark').style.background = 'rgb(0,255,0)';
    }
  });
  v.play();
</script></body></html>
HTML

profile=$work/profile
timeout 90 "$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars --mute-audio \
  --autoplay-policy=no-user-gesture-required --user-data-dir="$profile" --window-size=560,330 \
  --virtual-time-budget=5000 --screenshot="$out/video.png" "file://$out/video.html" >"$work/chromium.log" 2>&1
[ -s "$out/video.png" ]
check "chromium takes the picture" $?

pixel() { convert "$out/video.png" -crop "1x1+$1+$2" -depth 8 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info: 2>/dev/null; }
mark=$(pixel 520 30)
[ "$mark" = "0,255,0" ]
check "the video played half a second (mark $mark)" $?
# The video's frame is drawn: some of its pixels are neither checkerboard colour.
colours=$(convert "$out/video.png" -crop 480x300+10+10 +repage -depth 8 -format %c histogram:info:- 2>/dev/null |
  grep -vcE '#(BBBBBB|FFFFFF)')
[ "${colours:-0}" -gt 50 ]
check "the fire shows over the checkerboard ($colours other colours)" $?
# The top left corner of the video is far from the fire: the checkerboard shows through.
corner=$(pixel 14 14)
case "$corner" in 187,187,187 | 255,255,255) r=0 ;; *) r=1 ;; esac
check "the video is transparent away from the fire (corner $corner)" $r
[ "$failed" -eq 0 ] || tail -20 "$work/chromium.log"
echo "video: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
