#!/usr/bin/env bash
# The browser page's speed beside the native renderer's (a benchmark, not a test): builds the page,
# makes a 1280 x 800 photo and a 24-megapixel one (Debian's EveningGlow wallpaper enlarged), runs
# tests/web/web_bench.mjs in Debian's chromium, and times the native render of the same
# 24-megapixel photo at the automatic fire scale on one core (zelbench's photo stages).
# Usage: scripts/bench_web.sh [NATIVE_BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
work=$(mktemp -d /tmp/zelwebbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
bash "$root/scripts/build_web.sh" "$work/page" >/dev/null
wallpaper=/usr/share/wallpapers/EveningGlow/contents/images/2560x1600.jpg
convert "$wallpaper" -resize 1280x800! "$work/preview.png"
convert "$wallpaper" -resize 6000x4000! "$work/big.png"
(cd "$root/tests/web" && node web_bench.mjs "$work/page" "$work/preview.png" "$work/big.png")
echo "native, the same 24-megapixel photo at the automatic fire scale:"
"$build/zelbench" --only photo --photo "$work/big.png" --photo-auto --repeat 3
