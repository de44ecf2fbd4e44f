#!/usr/bin/env bash
# The main job: builds the plug-in for both Windows targets into dist/, the standalone renderer
# and the GIMP plug-in, sets a built-in sample image on fire into out/ (default settings and a
# burn-away preset), makes the side files (sound, help, preset library), the two release packages
# dist/ZelFire2-win64.zip and dist/ZelFire2-win32.zip and the GIMP plug-in's Linux package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh native >/dev/null
bash scripts/build.sh win64 >/dev/null
bash scripts/build.sh win32 >/dev/null
mkdir -p dist/x64 dist/x86 out
cp build/win64/ZelVedu2.8bf dist/x64/
cp build/win32/ZelVedu2.8bf dist/x86/
for arch in win64:x64 win32:x86; do
  for exe in zelfire.exe; do
    [ -f "build/${arch%%:*}/$exe" ] && cp "build/${arch%%:*}/$exe" "dist/${arch##*:}/"
  done
done
cp build/native/zelfire dist/

zelfire=build/native/zelfire
"$zelfire" sample out/sample.png --quiet
"$zelfire" out/sample.png out/fire-default.png --quiet
"$zelfire" out/sample.png out/fire-burn-away.png --preset resources/presets/burn-away.zrv --quiet
"$zelfire" animate out/sample.png out/fire-preview.gif --frames 80 --quiet

# The side files beside the module, with the help's pictures of the real dialog, and the packages.
mkdir -p build/side
bash scripts/screenshots.sh build/win64 build/side/shots
if ! bash scripts/side_files.sh build/side build/side/shots >build/side/checks.log 2>&1; then
  cat build/side/checks.log
  exit 1
fi
if ! bash scripts/package.sh build/side >build/side/packages.log; then
  cat build/side/packages.log
  exit 1
fi

# The GIMP plug-in (built with the native tree when libgimp2.0-dev is there) and its package.
gimp_package=""
if [ -x build/native/gimp-plugin/zelfire/zelfire ]; then
  if ! bash gimp/package.sh build/native/gimp-plugin/zelfire dist >build/gimp-package.log 2>&1; then
    cat build/gimp-package.log
    exit 1
  fi
  gimp_package=$(ls dist/ZelFire2-gimp-linux-*.tar.gz)
fi

echo "Plug-in modules:"
echo "  $root/dist/x64/ZelVedu2.8bf  (64-bit hosts)"
echo "  $root/dist/x86/ZelVedu2.8bf  (32-bit hosts)"
echo "Standalone renderer: $root/dist/zelfire (Windows: dist/x64/zelfire.exe, dist/x86/zelfire.exe)"
echo "Release packages (one folder ZelFire2 each: module, fire1.wav, vedu2ps.pdf, Devi20Rodev, zelfire.exe, INSTALL.txt, LICENSE.txt):"
echo "  $root/dist/ZelFire2-win64.zip  (64-bit hosts)"
echo "  $root/dist/ZelFire2-win32.zip  (32-bit hosts)"
if [ -n "$gimp_package" ]; then
  echo "GIMP 2.10 plug-in: $root/build/native/gimp-plugin/zelfire/zelfire"
  echo "  install it for yourself:  bash gimp/install.sh   (Filters > Light and Shadow > ZEL Fire...)"
  echo "  Linux package:            $root/$gimp_package"
fi
echo "Rendered images:"
for f in out/sample.png out/fire-default.png out/fire-burn-away.png out/fire-preview.gif; do
  echo "  $root/$f"
done
