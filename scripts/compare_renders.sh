#!/usr/bin/env bash
# The Windows renderer (zelfire.exe loading the x64 ZelVedu2.8bf under Wine) must give the same
# bytes as the native one for the same input and settings.
# Usage: scripts/compare_renders.sh [native build dir] [x64 build dir]. Prints "N passed, M failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(cd "${1:-$root/build/native}" && pwd)
win=$(cd "${2:-$root/build/win64}" && pwd)
export WINEPREFIX=${WINEPREFIX:-$win/wineprefix}
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
wine_cmd=$(command -v wine64 || command -v wine)
work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k >/dev/null 2>&1 || true' EXIT
passed=0
failed=0

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  DISPLAY= timeout 600 "$wine_cmd" wineboot --init >/dev/null 2>&1
  timeout 120 wineserver -w 2>/dev/null || true
fi

"$native/zelfire" sample "$work/sample.png" --size 320x160 --quiet
# A 4-plane input: the sample with a transparency ramp, written by ImageMagick.
convert "$work/sample.png" \( -size 320x160 gradient:white-gray30 \) -alpha off -compose copy_opacity -composite \
  "PNG32:$work/alpha.png" 2>/dev/null
convert -size 320x160 xc:black -fill white -draw "rectangle 40,20 280,140" "PNG8:$work/mask.png" 2>/dev/null
# Large enough for the automatic fire scale to reduce (by 8, through the host's reduced copy).
"$native/zelfire" sample "$work/wide.png" --size 1200x600 --quiet

cases=(
  "default|sample.png|"
  "sparks-glow-layers|sample.png|--set sparks=1 --set glow=1 --set layers=1 --set iterations=20"
  "wind-drops-strips|sample.png|--set windStrength=180 --set windAngle=60 --set drops=1 --rows 17 --walk continue"
  "burn-circle|sample.png|--set burn=1 --set burnShape=2 --set phase=500 --rows 23"
  "burn-front-mask|sample.png|--set burn=1 --set burnShape=1 --set burnDirection=6 --mask $work/mask.png"
  "alpha-source0|alpha.png|--set sourceMode=0 --set glow=1 --rect 10,5,300,150"
  "gradient-direction|sample.png|--set customGradient=1 --set direction=3 --set sparks=1"
  "scale-auto-host-copy|wide.png|--scale auto --set density=100 --set speckle=220 --set glow=1 --set layers=1 --set drops=1"
  "scale-40-own-reduction|sample.png|--scale 40 --walk continue --rows 37 --set sparks=1 --set speckle=250 --set windStrength=120"
  "scale-25-burn-alpha|alpha.png|--scale 25 --set burn=1 --set burnShape=0 --set phase=500 --set sourceMode=0 --set glow=1 --rows 19"
  "scale-50-mask-source1|sample.png|--scale 50 --set sourceMode=1 --set speckle=250 --mask $work/mask.png --rows 23"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name input opts <<<"$c"
  # shellcheck disable=SC2086
  "$native/zelfire" "$work/$input" "$work/$name-native.png" $opts --quiet
  # shellcheck disable=SC2086
  (cd "$work" && timeout 600 "$wine_cmd" "$win/zelfire.exe" "$input" "$name-win.png" --plugin "$win/ZelVedu2.8bf" \
    $(echo "$opts" | sed "s|$work/||g") --quiet) >"$work/$name.log" 2>&1
  if [ -f "$work/$name-native.png" ] && [ -f "$work/$name-win.png" ] &&
    [ "$(convert "$work/$name-native.png" RGBA:- | md5sum)" = "$(convert "$work/$name-win.png" RGBA:- | md5sum)" ]; then
    echo "PASS same pixels natively and under Windows: $name"
    passed=$((passed + 1))
  else
    echo "FAIL same pixels natively and under Windows: $name"
    cat "$work/$name.log"
    failed=$((failed + 1))
  fi
done
# The preview animation: every frame the same, at the full scale and with the simulation on
# cells of two preview pixels (25 % of a 320-pixel-wide image shown at 2 pixels a preview pixel).
anims=(
  "anim|--set windStrength=90 --set burn=1 --set burnShape=2"
  "anim-scaled|--scale 25 --set speckle=250 --set glow=1 --set windStrength=90"
)
for a in "${anims[@]}"; do
  IFS='|' read -r name opts <<<"$a"
  # shellcheck disable=SC2086
  "$native/zelfire" animate "$work/sample.png" "$work/$name-native.png" --frames 12 $opts --quiet
  # shellcheck disable=SC2086
  (cd "$work" && timeout 600 "$wine_cmd" "$win/zelfire.exe" animate sample.png "$name-win.png" --frames 12 \
    $opts --quiet) >"$work/$name.log" 2>&1
  same=1
  for i in $(seq -w 1 12); do
    cmp -s "$work/$name-native-00$i.png" "$work/$name-win-00$i.png" || same=0
  done
  if [ "$same" -eq 1 ]; then
    echo "PASS same preview frames natively and under Windows: $name"
    passed=$((passed + 1))
  else
    echo "FAIL same preview frames natively and under Windows: $name"
    cat "$work/$name.log"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
