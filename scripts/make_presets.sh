#!/usr/bin/env bash
# Writes the shipped preset library, resources/presets/Devi20Rodev/: one "preset NAME OPTIONS"
# line per file, each made by the renderer's --save-preset from the defaults and its options.
# Usage: scripts/make_presets.sh [ZELFIRE] [FOLDER]  (defaults: build/native/zelfire and the
# library folder). The native tests make every file again from these lines and compare; keep each
# line one line, with no quotes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
zelfire=${1:-$root/build/native/zelfire}
out=${2:-$root/resources/presets/Devi20Rodev}
mkdir -p "$out"
preset() {
  local name=$1
  shift
  "$zelfire" "$@" --save-preset "$out/$name.zrv" --quiet
}

# For large photos: the fire is simulated at the scale of the dialog's preview (--scale auto), so
# that the final render shows the flames the preview shows, whatever the photo's size. At that
# scale a cell covers many pixels, so these use the densest blobs and large heat discs.
preset photo-campfire --scale auto --set density=100 --set speckle=160 --set amplitude=50 --set iterations=60 --set oxygen=8 --set sourceMode=3 --set alpha=200 --set glow=1 --set glowSize=60 --set glowVolume=80
preset photo-inferno --scale auto --set density=100 --set speckle=230 --set amplitude=80 --set iterations=90 --set oxygen=6 --set glow=1 --set glowSize=80 --set glowVolume=120
preset photo-burn-away --scale auto --set burn=1 --set burnShape=1 --set burnDirection=4 --set phase=450 --set burnAnimated=0 --set density=100 --set speckle=200 --set iterations=60 --set glow=1 --set glowSize=40 --set glowVolume=120
preset photo-blue-spirit --scale auto --set density=100 --set speckle=180 --set iterations=70 --set customGradient=1 --set gradientColor2=#40C0FF --set gradientColor3=#2030C0 --set gradientPos2=70 --set gradientPos3=160 --set glow=1 --set glowColor=#3080FF --set glowSize=60 --set glowVolume=90
