#!/usr/bin/env bash
# The main job: builds the plug-in for both Windows targets into dist/ and the standalone
# renderer, then sets a built-in sample image on fire into out/ (default settings and a
# burn-away preset).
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
# The preset library goes beside each module, where the preset dialogs open.
for arch in x64 x86; do
  rm -rf "dist/$arch/Devi20Rodev"
  cp -r resources/presets/Devi20Rodev "dist/$arch/"
done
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

echo "Plug-in modules:"
echo "  $root/dist/x64/ZelVedu2.8bf  (64-bit hosts)"
echo "  $root/dist/x86/ZelVedu2.8bf  (32-bit hosts)"
echo "Standalone renderer: $root/dist/zelfire (Windows: dist/x64/zelfire.exe, dist/x86/zelfire.exe)"
echo "Rendered images:"
for f in out/sample.png out/fire-default.png out/fire-burn-away.png out/fire-preview.gif; do
  echo "  $root/$f"
done
