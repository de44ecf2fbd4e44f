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

# The library's range: calm and wild fires, outlines, sparks, colour ramps, drops, glow, wind, the
# flame directions and layers, and every burn-away shape with several burn directions. Burn
# presets keep their front still (burnAnimated=0), so that the flames lick along one clean edge.
preset candle --set density=6 --set speckle=14 --set amplitude=8 --set turbulence=40 --set oxygen=4 --set iterations=80 --set glow=1 --set glowSize=40 --set glowVolume=90 --set glowColor=#FF9A30
preset campfire --set density=40 --set speckle=60 --set amplitude=60 --set oxygen=12 --set iterations=50
preset wildfire --set density=100 --set speckle=60 --set amplitude=100 --set turbulence=220 --set oxygen=6 --set iterations=90 --set windStrength=60 --set windAngle=60 --set alpha=200 --set layers=1
preset outline --set sourceMode=3 --set density=100 --set speckle=8 --set amplitude=10 --set oxygen=14 --set iterations=50
preset aura --set sourceMode=1 --set density=60 --set speckle=30 --set oxygen=8 --set iterations=50
preset spark-storm --set sparks=1 --set sparkDensity=30 --set sparkHeight=255 --set sparkChaos=255 --set density=10 --set speckle=10 --set oxygen=100 --set iterations=60
preset blue-gas --set customGradient=1 --set gradientColor2=#80E0FF --set gradientColor3=#1040FF --set gradientColor4=#000010 --set gradientPos2=60 --set gradientPos3=150 --set density=60 --set speckle=25 --set amplitude=10 --set oxygen=12 --set glow=1 --set glowColor=#2060FF --set glowSize=60 --set glowVolume=120
preset smoulder --set drops=1 --set dropSize=30 --set dropDensity=160 --set oxygen=30 --set density=60 --set speckle=20 --set iterations=60 --set customGradient=1 --set gradientColor1=#FFD070 --set gradientColor2=#FF6010 --set gradientColor3=#801000 --set gradientPos2=50 --set gradientPos3=120
preset glow-halo --set glow=1 --set glowSize=200 --set glowVolume=140 --set glowColor=#FF8040 --set density=30 --set speckle=20 --set oxygen=14 --set iterations=50
preset windswept --set windStrength=140 --set windAngle=20 --set density=80 --set speckle=50 --set iterations=60
preset falling-fire --set direction=4 --set density=60 --set speckle=25 --set oxygen=8 --set iterations=50
preset inferno --set layers=3 --set density=20 --set speckle=25 --set amplitude=40 --set oxygen=14 --set iterations=30
preset dark-fire --set invertSource=1 --set density=30 --set speckle=30 --set oxygen=20 --set iterations=40
preset burn-blend --set burn=1 --set burnShape=0 --set burnDirection=0 --set phase=400 --set burnAnimated=0 --set density=40 --set speckle=20 --set oxygen=25 --set iterations=60
preset burn-page-down --set burn=1 --set burnShape=1 --set burnDirection=4 --set phase=450 --set burnAnimated=0 --set density=40 --set speckle=20 --set oxygen=25 --set iterations=60
preset burn-page-right --set burn=1 --set burnShape=1 --set burnDirection=6 --set phase=450 --set burnAnimated=0 --set density=40 --set speckle=20 --set oxygen=25 --set iterations=60
preset burn-page-corner --set burn=1 --set burnShape=1 --set burnDirection=3 --set phase=450 --set burnAnimated=0 --set density=40 --set speckle=20 --set oxygen=25 --set iterations=60
preset burn-hole --set burn=1 --set burnShape=2 --set phase=550 --set burnAnimated=0 --set density=40 --set speckle=20 --set oxygen=25 --set iterations=60
preset burn-gate --set burn=1 --set burnShape=3 --set phase=750 --set burnAnimated=0 --set density=40 --set speckle=20 --set oxygen=25 --set iterations=60

# For photographs, made by looking at renders of real photos at 2560 and 6000 pixels. They use the
# automatic fire scale, so that a photo of any size gets the fire it gets at 768 pixels. The burn
# presets start their flames on the burn front; the others carry where flames start on the photo
# (its edges or its bright parts: the settings flameSource and flameSourceLevel, zelfire's --source).
preset photo-burning-print --scale auto --set burn=1 --set burnShape=1 --set burnDirection=4 --set phase=420 --set burnAnimated=0 --set density=40 --set speckle=20 --set amplitude=30 --set oxygen=14 --set iterations=70 --set sparks=1 --set sparkDensity=10
preset photo-grass-fire --scale auto --set burn=1 --set burnShape=1 --set burnDirection=0 --set phase=790 --set burnAnimated=0 --set density=25 --set speckle=30 --set amplitude=30 --set turbulence=180 --set oxygen=6 --set iterations=70 --set sparks=1 --set sparkDensity=15
preset photo-ablaze --scale auto --source edges:40 --set oxygen=4 --set iterations=80
preset photo-firestorm --scale auto --source edges:30 --set density=70 --set speckle=40 --set amplitude=30 --set turbulence=180 --set oxygen=5 --set iterations=80 --set sparks=1 --set sparkDensity=6 --set windStrength=25 --set windAngle=75
preset photo-embers --scale auto --source edges:50 --set density=15 --set speckle=16 --set amplitude=12 --set oxygen=12 --set iterations=50 --set sparks=1 --set sparkDensity=6 --set sparkHeight=120 --set sparkChaos=160 --set glow=1 --set glowSize=30 --set glowVolume=40 --set glowColor=#FF4000
preset photo-blue-gas --scale auto --source bright:235 --set customGradient=1 --set gradientColor1=#FFFFFF --set gradientColor2=#90E0FF --set gradientColor3=#2050FF --set gradientColor4=#000020 --set gradientPos2=40 --set gradientPos3=120 --set alpha=255 --set density=25 --set speckle=18 --set amplitude=8 --set turbulence=60 --set oxygen=12 --set iterations=60
