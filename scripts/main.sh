#!/usr/bin/env bash
# The main job: builds the plug-in for both Windows targets into dist/, the standalone renderer
# and the GIMP plug-in, sets a built-in sample image and a real photograph on fire into out/
# (presets of the shipped library), sets a clip it makes itself on fire, makes the side files
# (sound, help, preset library), the two release packages dist/ZelFire2-win64.zip and
# dist/ZelFire2-win32.zip and the GIMP plug-in's Linux package. Prints one line per step with the
# time it took; a step's own output goes to out/main.log and is shown when the step fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mkdir -p out
log=$root/out/main.log
: >"$log"

# step "WHAT" COMMAND...: runs the command with its output in the log, says what and how long.
step() {
  local what=$1 start=$SECONDS
  shift
  printf '%s\xE2\x80\xA6 ' "$what"
  if "$@" >>"$log" 2>&1; then
    echo "$((SECONDS - start)) s"
  else
    echo "failed after $((SECONDS - start)) s; the end of $log:"
    tail -40 "$log"
    exit 1
  fi
}

step "installing what is missing" bash scripts/setup.sh
step "building the native renderer, the GIMP plug-in and the tests" bash scripts/build.sh native
step "building the 64-bit module" bash scripts/build.sh win64
step "building the 32-bit module" bash scripts/build.sh win32

copy_binaries() {
  mkdir -p dist/x64 dist/x86
  cp build/win64/ZelVedu2.8bf dist/x64/
  cp build/win32/ZelVedu2.8bf dist/x86/
  for arch in win64:x64 win32:x86; do
    [ -f "build/${arch%%:*}/zelfire.exe" ] && cp "build/${arch%%:*}/zelfire.exe" "dist/${arch##*:}/"
  done
  cp build/native/zelfire dist/
}
step "copying the modules and renderers into dist" copy_binaries
step "building the browser page into dist/web" bash scripts/build_web.sh dist/web

zelfire=build/native/zelfire
library=resources/presets/Devi20Rodev
photo=/usr/share/wallpapers/EveningGlow/contents/images/1920x1080.jpg
render_samples() {
  "$zelfire" sample out/sample.png --quiet
  "$zelfire" out/sample.png out/fire-default.png --quiet
  "$zelfire" out/sample.png out/fire-burn-page.png --preset "$library/burn-page-down.zrv" --quiet
  "$zelfire" animate out/sample.png out/fire-preview.webp --preset "$library/campfire.zrv" --frames 80 --quiet
  "$zelfire" animate out/sample.png out/fire-preview.gif --preset "$library/campfire.zrv" --frames 80 --quiet
}
step "setting the sample on fire" render_samples
render_photo() {
  "$zelfire" "$photo" out/photo-fire.jpg --preset "$library/photo-ablaze.zrv" --quiet
  "$zelfire" animate "$photo" out/photo-fire.webp --preset "$library/photo-ablaze.zrv" --frames 120 --quiet
}
step "setting a photograph on fire (still and animated WebP)" render_photo
render_clip() {
  bash scripts/sample_clip.sh out/clip.mp4 6
  "$zelfire" video out/clip.mp4 out/clip-fire.mp4 --preset "$library/photo-ablaze.zrv" --scale auto
  ffmpeg -v error -y -ss 3 -i out/clip.mp4 -frames:v 1 out/clip-before.png
  ffmpeg -v error -y -ss 3 -i out/clip-fire.mp4 -frames:v 1 out/clip-after.png
}
step "setting a clip on fire (a 6 s pan across a photo, made here, into MP4 with its sound)" render_clip

# The side files beside the module, with the help's pictures of the real dialog, and the packages.
mkdir -p build/side
step "taking the help's pictures of the dialog under Wine" bash scripts/screenshots.sh build/win64 build/side/shots
if [ -x build/native/gimp-plugin/zelfire/zelfire ]; then
  step "taking the help's picture of the GIMP dialog" bash scripts/gimp_screenshot.sh build/native build/side/shots
fi
step "making the sound, the help and the preset library" bash scripts/side_files.sh build/side build/side/shots
step "packing the release packages" bash scripts/package.sh build/side
# The GIMP plug-in is built with the native tree when libgimp2.0-dev is there.
gimp_plugin=build/native/gimp-plugin/zelfire
if [ -x "$gimp_plugin/zelfire" ]; then
  step "packing the GIMP plug-in" bash apps/gimp/package.sh "$gimp_plugin" dist build/side/vedu2ps.pdf
fi

echo "Plug-in modules:"
echo "  $root/dist/x64/ZelVedu2.8bf  (64-bit hosts)"
echo "  $root/dist/x86/ZelVedu2.8bf  (32-bit hosts)"
echo "Standalone renderer: $root/dist/zelfire (Windows: dist/x64/zelfire.exe, dist/x86/zelfire.exe)"
echo "Release packages (one folder ZelFire2 each: module, fire1.wav, vedu2ps.pdf, Devi20Rodev, zelfire.exe, INSTALL.txt, LICENSE.txt):"
echo "  $root/dist/ZelFire2-win64.zip  (64-bit hosts)"
echo "  $root/dist/ZelFire2-win32.zip  (32-bit hosts)"
if [ -x "$gimp_plugin/zelfire" ]; then
  echo "GIMP 2.10 plug-in (Filters > Light and Shadow > ZEL Fire...): $root/$gimp_plugin/zelfire"
  echo "  install it for yourself: bash apps/gimp/install.sh"
  echo "  Linux package: $(ls "$root"/dist/ZelFire2-gimp-linux-*.tar.gz)"
fi
echo "Rendered images:"
for f in out/sample.png out/fire-default.png out/fire-burn-page.png out/fire-preview.webp out/fire-preview.gif \
  out/photo-fire.jpg out/photo-fire.webp out/clip-fire.mp4 out/clip-before.png out/clip-after.png; do
  echo "  $root/$f"
done
