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
check() { # check NAME COMMAND...: passes when the command succeeds
  local name=$1
  shift
  if "$@"; then echo "PASS $name"; passed=$((passed + 1)); else echo "FAIL $name"; failed=$((failed + 1)); return 1; fi
}
# Two image files with the same pixels (PNG files of different encoders differ in their bytes).
same_pixels() {
  [ -f "$1" ] && [ -f "$2" ] && [ "$(convert "$1" RGBA:- | md5sum)" = "$(convert "$2" RGBA:- | md5sum)" ]
}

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
# A palette with a transparent entry, 16 bits a channel, and a top-down BMP: the decoders of both
# builds must give the same pixels.
convert "$work/sample.png" -transparent black "PNG8:$work/palette-trns.png" 2>/dev/null
convert "$work/sample.png" -depth 16 "PNG48:$work/deep.png" 2>/dev/null
convert "$work/sample.png" -flip "BMP3:$work/flipped.bmp" 2>/dev/null
python3 - "$work/flipped.bmp" "$work/topdown.bmp" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
offset, = struct.unpack_from('<I', b, 10)
width, height = struct.unpack_from('<ii', b, 18)
row = (width * 3 + 3) // 4 * 4
rows = [b[offset + i * row: offset + (i + 1) * row] for i in range(height)]
struct.pack_into('<i', b, 22, -height)  # top-down: the stored rows in the opposite order
b[offset:offset + row * height] = b''.join(reversed(rows))
open(sys.argv[2], 'wb').write(b)
PY
# TIFF: 16 bits LZW-compressed, 8 bits with alpha in planes (decoded by WIC under Windows).
convert "$work/sample.png" -depth 16 -compress lzw "$work/deep.tif" 2>/dev/null
convert "$work/alpha.png" -compress zip "$work/alpha.tif" 2>/dev/null
# Large enough for the automatic fire scale to reduce: by 2 through the host's reduced copy, and
# by 1200 / 768 through the plug-in's own reduction.
"$native/zelfire" sample "$work/wide.png" --size 1536x768 --quiet
"$native/zelfire" sample "$work/wider.png" --size 1200x600 --quiet

cases=(
  "default|sample.png|"
  "sparks-glow-layers|sample.png|--set sparks=1 --set glow=1 --set layers=1 --set iterations=20"
  "wind-drops-strips|sample.png|--set windStrength=180 --set windAngle=60 --set drops=1 --rows 17 --walk continue"
  "burn-circle|sample.png|--set burn=1 --set burnShape=2 --set phase=500 --rows 23"
  "burn-front-mask|sample.png|--set burn=1 --set burnShape=1 --set burnDirection=6 --mask $work/mask.png"
  "alpha-source0|alpha.png|--set sourceMode=0 --set glow=1 --rect 10,5,300,150"
  "gradient-direction|sample.png|--set customGradient=1 --set direction=3 --set sparks=1"
  "palette-transparency|palette-trns.png|--set iterations=8"
  "sixteen-bits|deep.png|--set iterations=8"
  "top-down-bmp|topdown.bmp|--set iterations=8 --set sparks=1"
  "tiff-16-bits|deep.tif|--set iterations=8"
  "tiff-alpha|alpha.tif|--set iterations=8 --set glow=1"
  "scale-auto-host-copy|wide.png|--scale auto --set density=100 --set speckle=220 --set glow=1 --set layers=1 --set drops=1"
  "scale-auto-own-reduction|wider.png|--scale auto --set sparks=1 --set glow=1 --rows 41"
  "scale-40-own-reduction|sample.png|--scale 40 --walk continue --rows 37 --set sparks=1 --set speckle=250 --set windStrength=120"
  "scale-25-burn-alpha|alpha.png|--scale 25 --set burn=1 --set burnShape=0 --set phase=500 --set sourceMode=0 --set glow=1 --rows 19"
  "scale-50-mask-source1|sample.png|--scale 50 --set sourceMode=1 --set speckle=250 --mask $work/mask.png --rows 23"
  "flames-from-edges|sample.png|--source edges:40 --set sparks=1 --rows 29 --walk continue"
  "flames-from-edges-auto|wider.png|--scale auto --source edges:30 --set glow=1 --rows 41"
  "flames-from-bright-mask|alpha.png|--source bright:200 --mask $work/mask.png --set sparks=1"
  "detail-sideways-layers|wide.png|--scale 25 --set direction=2 --set layers=1 --set glow=1 --rows 53"
  "detail-diagonal|wide.png|--scale 20 --set direction=1 --set windStrength=90 --rows 61"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name input opts <<<"$c"
  # shellcheck disable=SC2086
  "$native/zelfire" "$work/$input" "$work/$name-native.png" $opts --quiet
  # shellcheck disable=SC2086
  (cd "$work" && timeout 600 "$wine_cmd" "$win/zelfire.exe" "$input" "$name-win.png" --plugin "$win/ZelVedu2.8bf" \
    $(echo "$opts" | sed "s|$work/||g") --quiet) >"$work/$name.log" 2>&1
  check "same pixels natively and under Windows: $name" same_pixels "$work/$name-native.png" "$work/$name-win.png" ||
    cat "$work/$name.log"
done
# The module's worker threads (the Windows API's): the same pixels at 1, 2, 3 and 8 threads as the
# native renderer gives, on an image tall enough that every stage cuts its rows into bands.
"$native/zelfire" sample "$work/tall.png" --size 360x720 --quiet
threaded=(
  "default|"
  "sparks-glow-layers|--set sparks=1 --set glow=1 --set layers=2 --set iterations=16"
  "scale-auto-strips|--scale 40 --set glow=1 --set sparks=1 --rows 100"
  "strips-mask|--set sparks=1 --set glow=1 --set iterations=20 --rows 90 --mask $work/tall-mask.png"
)
convert -size 360x720 xc:black -fill white -draw "rectangle 30,40 300,650" "PNG8:$work/tall-mask.png" 2>/dev/null
for c in "${threaded[@]}"; do
  IFS='|' read -r name opts <<<"$c"
  # shellcheck disable=SC2086
  "$native/zelfire" "$work/tall.png" "$work/threads-$name-native.png" $opts --quiet
  for threads in 1 2 3 8; do
    # shellcheck disable=SC2086
    (cd "$work" && timeout 600 "$wine_cmd" "$win/zelfire.exe" tall.png "threads-$name-$threads.png" \
      --plugin "$win/ZelVedu2.8bf" --threads "$threads" $(echo "$opts" | sed "s|$work/||g") --quiet) \
      >"$work/threads-$name.log" 2>&1
    check "same pixels under Windows at $threads threads: $name" same_pixels "$work/threads-$name-native.png" \
      "$work/threads-$name-$threads.png" || cat "$work/threads-$name.log"
  done
done
# The preview animation: every frame the same, and the GIF (our own encoder) the same bytes.
"$native/zelfire" animate "$work/sample.png" "$work/anim-native.png" --frames 12 --set windStrength=90 \
  --set burn=1 --set burnShape=2 --quiet
"$native/zelfire" animate "$work/sample.png" "$work/anim-native.gif" --frames 12 --set windStrength=90 \
  --set burn=1 --set burnShape=2 --quiet
(cd "$work" && timeout 600 "$wine_cmd" "$win/zelfire.exe" animate sample.png anim-win.png --frames 12 \
  --set windStrength=90 --set burn=1 --set burnShape=2 --quiet &&
  timeout 600 "$wine_cmd" "$win/zelfire.exe" animate sample.png anim-win.gif --frames 12 \
  --set windStrength=90 --set burn=1 --set burnShape=2 --quiet) >"$work/anim.log" 2>&1
same=1
for i in $(seq -w 1 12); do
  same_pixels "$work/anim-native-00$i.png" "$work/anim-win-00$i.png" || same=0
done
check "same preview frames natively and under Windows" test "$same" -eq 1 || cat "$work/anim.log"
check "same GIF bytes natively and under Windows" cmp -s "$work/anim-native.gif" "$work/anim-win.gif" || cat "$work/anim.log"
# A loop of the fire alone: the same frames; the Windows APNG (our own chunks over stb's deflate)
# decodes, by FFmpeg's reader, to the same frames.
"$native/zelfire" animate "$work/sample.png" "$work/alone-native.png" --frames 6 --loop --fire-only --quiet
(cd "$work" && timeout 600 "$wine_cmd" "$win/zelfire.exe" animate sample.png alone-win.png --frames 6 --loop \
  --fire-only --quiet && timeout 600 "$wine_cmd" "$win/zelfire.exe" animate sample.png alone-win.apng --frames 6 \
  --loop --fire-only --quiet) >"$work/alone.log" 2>&1
mkdir -p "$work/apng"
ffmpeg -v error -i "$work/alone-win.apng" -pix_fmt rgba "$work/apng/f-%04d.png" >>"$work/alone.log" 2>&1
same=1
for i in 0001 0002 0003 0004 0005 0006; do
  same_pixels "$work/alone-native-$i.png" "$work/alone-win-$i.png" || same=0
  same_pixels "$work/alone-native-$i.png" "$work/apng/f-$i.png" || same=0
done
check "same fire-only loop natively and under Windows, as PNG frames and APNG" test "$same" -eq 1 ||
  cat "$work/alone.log"
# The preview at a reduced fire scale: a window onto the simulation of the whole image on the
# final render's grid (the automatic scale of a 1200-pixel-wide image, shown at 8 image pixels a
# preview pixel).
scaled="--scale auto --set speckle=250 --set glow=1 --set windStrength=90 --set sparks=1"
# shellcheck disable=SC2086
"$native/zelfire" animate "$work/wider.png" "$work/scaled-native.png" --frames 12 $scaled --quiet
# shellcheck disable=SC2086
(cd "$work" && timeout 600 "$wine_cmd" "$win/zelfire.exe" animate wider.png scaled-win.png --frames 12 $scaled \
  --quiet) >"$work/scaled.log" 2>&1
same=1
for i in $(seq -w 1 12); do
  same_pixels "$work/scaled-native-00$i.png" "$work/scaled-win-00$i.png" || same=0
done
check "same preview frames natively and under Windows at a reduced fire scale" test "$same" -eq 1 ||
  cat "$work/scaled.log"

# Messages of the Windows programs: the module missing beside the program, a module of the other
# width, a hostile JPEG that reaches the system decoder, a folder in the way of the output.
mkdir -p "$work/lonely"
cp "$win/zelfire.exe" "$work/lonely/"
python3 - "$win/ZelVedu2.8bf" "$work/x86-like.8bf" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
pe, = struct.unpack_from('<I', b, 0x3C)
struct.pack_into('<H', b, pe + 4, 0x014C)  # the machine field of a 32-bit module
open(sys.argv[2], 'wb').write(b)
PY
python3 - "$work/dht.jpg" <<'PY'
import sys
table = bytes([0xFF, 0xD8, 0xFF, 0xC4, 2059 >> 8, 2059 & 0xFF, 0x13]) + bytes(8) + bytes([0xFF] * 8) + bytes(2040)
frame = bytes([0xFF, 0xC0, 0, 11, 8, 0, 2, 0, 2, 1, 1, 0x11, 0])
scan = bytes([0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0x12, 0x34, 0xFF, 0xD9])
open(sys.argv[1], 'wb').write(table + frame + scan)
PY
mkdir -p "$work/folder.png"
says() { # says NAME EXPECTED-EXIT TEXT COMMAND...: the Windows program exits so and prints TEXT
  local name=$1 want=$2 text=$3
  shift 3
  (cd "$work" && timeout 600 "$wine_cmd" "$@") >"$work/says.log" 2>&1
  local rc=$?
  check "$name" bash -c '[ "$1" = "$2" ] && { [ -z "$3" ] || grep -q -F -- "$3" "$4"; }' _ "$rc" "$want" "$text" "$work/says.log" ||
    { echo "  exit $rc, expected $want and \"$text\":"; cat "$work/says.log"; }
}
says "Windows: the module missing beside the program is named" 1 \
  "ZelVedu2.8bf not found beside zelfire.exe (or give --plugin)" lonely/zelfire.exe sample.png out.png --quiet
says "Windows: a module of the other width says which program to use" 1 \
  "this module is for 32-bit hosts; use the x86 zelfire.exe" "$win/zelfire.exe" sample.png out.png \
  --plugin x86-like.8bf --quiet
says "Windows: a hostile JPEG is refused by the system decoder" 1 "dht.jpg: damaged" \
  "$win/zelfire.exe" dht.jpg out.png --plugin "$win/ZelVedu2.8bf" --quiet
says "Windows: a folder in the way of the output is named" 1 "folder.png: a folder of that name is in the way" \
  "$win/zelfire.exe" sample.png folder.png --plugin "$win/ZelVedu2.8bf" --quiet
says "Windows: JPEG output" 0 "" "$win/zelfire.exe" sample.png win.jpg --plugin "$win/ZelVedu2.8bf" \
  --set iterations=4 --quiet
check "Windows: the JPEG it wrote reads natively" "$native/zelfire" "$work/win.jpg" "$work/win-jpg.png" \
  --set iterations=1 --quiet
# A camera JPEG with a colour profile (Wine's own sRGB profile, a real one) and EXIF (orientation
# 6): the Windows program turns it upright and carries the profile into PNG, JPEG and TIFF as the
# native one does.
python3 - "$work/sample.png" "$work/camera.jpg" "$WINEPREFIX/drive_c/windows/system32/spool/drivers/color/srgb color space profile.icm" <<'PY'
import struct, subprocess, sys
jpeg = subprocess.run(["convert", sys.argv[1], "-quality", "90", "jpg:-"], check=True, capture_output=True).stdout
icc = open(sys.argv[3], "rb").read()
exif = b"II*\0" + struct.pack("<IH", 8, 1) + struct.pack("<HHIHH", 274, 3, 1, 6, 0) + struct.pack("<I", 0)
segments = b""
for marker, payload in ((0xE1, b"Exif\0\0" + exif), (0xE2, b"ICC_PROFILE\0\1\1" + bytes(icc))):
    segments += bytes((0xFF, marker)) + struct.pack(">H", len(payload) + 2) + payload
open(sys.argv[2], "wb").write(jpeg[:2] + segments + jpeg[2:])
open(sys.argv[2] + ".icc", "wb").write(bytes(icc))
PY
for ending in png jpg tif; do
  "$native/zelfire" "$work/camera.jpg" "$work/camera-native.$ending" --set iterations=4 --quiet
  says "Windows: a camera JPEG into .$ending" 0 "" "$win/zelfire.exe" camera.jpg "camera-win.$ending" \
    --plugin "$win/ZelVedu2.8bf" --set iterations=4 --quiet
  check "Windows: the colour profile carried into .$ending" \
    bash -c 'convert "$1" "$2.icc" 2>/dev/null && cmp -s "$2.icc" "$3"' _ "$work/camera-win.$ending" \
    "$work/camera-win-$ending" "$work/camera.jpg.icc"
  check "Windows: the camera JPEG upright in .$ending, as natively" \
    bash -c '[ "$(identify -format %wx%h "$1")" = "$(identify -format %wx%h "$2")" ] && [ "$(identify -format %wx%h "$1")" = 160x320 ]' _ \
    "$work/camera-win.$ending" "$work/camera-native.$ending"
done
# TIFF is written by our own code in both: the same bytes. WebP is refused before any render.
"$native/zelfire" "$work/sample.png" "$work/native.tif" --set iterations=4 --quiet
says "Windows: TIFF output" 0 "" "$win/zelfire.exe" sample.png win.tif --plugin "$win/ZelVedu2.8bf" \
  --set iterations=4 --quiet
check "same TIFF bytes natively and under Windows" cmp -s "$work/native.tif" "$work/win.tif"
says "Windows: WebP output is refused before the render" 2 "and .tif or .tiff (WebP: the Linux build of zelfire)" \
  "$win/zelfire.exe" sample.png out.webp --plugin "$win/ZelVedu2.8bf" --quiet
says "Windows: video is refused before the render" 2 "video (MP4, WebM) is written by the Linux build of zelfire" \
  "$win/zelfire.exe" animate sample.png out.mp4 --quiet
says "Windows: many files at once, each by a program of its own" 0 "2 files rendered into many" \
  "$win/zelfire.exe" sample.png deep.tif --out-dir many --format tif --plugin "$win/ZelVedu2.8bf" --set iterations=4
"$native/zelfire" "$work/sample.png" "$work/sample-fire.tif" --set iterations=4 --quiet
check "the same bytes from many files at once under Windows as from one run natively" \
  cmp -s "$work/sample-fire.tif" "$work/many/sample-fire.tif"
check "Windows: no output and no temporary left beside the failed outputs" \
  bash -c '[ ! -e "$1/out.png" ] && [ -z "$(ls "$1" | grep "\.tmp$")" ]' _ "$work"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
