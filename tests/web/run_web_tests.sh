#!/usr/bin/env bash
# The browser page's suite: builds the page (scripts/build_web.sh) into PAGE_DIR, makes the
# fixtures (a photo, zelfire's renders of it at the full and the automatic fire scale with the
# preset photo-ablaze, a damaged PNG, a text file named .png, a 100-megapixel picture, a damaged
# preset) and runs tests/web/web_test.mjs in Debian's chromium, headless.
# Usage: tests/web/run_web_tests.sh [NATIVE_BUILD_DIR [PAGE_DIR [OUT_DIR]]]. Ends with
# "N passed, M failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
page=${2:-$root/build/web}
out=${3:-$root/out/ci}
mkdir -p "$page" "$out"
page=$(cd "$page" && pwd)
out=$(cd "$out" && pwd)
fail() { echo "FAIL $1"; echo "0 passed, 1 failed"; exit 1; }
[ -x "$build/zelfire" ] || fail "zelfire is not built ($build/zelfire)"
[ -d "$root/tests/web/node_modules/puppeteer-core" ] || fail "puppeteer-core is missing (scripts/setup.sh runs npm ci in tests/web)"
command -v chromium >/dev/null || fail "chromium is missing (scripts/setup.sh installs it)"
bash "$root/scripts/build_web.sh" "$page" >/dev/null || fail "the page does not build (scripts/build_web.sh)"

work=$(mktemp -d /tmp/zelweb.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$root/tests/gimp/pngcheck.py" "$work/"
photo=/usr/share/wallpapers/EveningGlow/contents/images/1280x800.jpg
if [ -f "$photo" ]; then convert "$photo" "$work/photo.png"; else "$build/zelfire" sample "$work/photo.png" --size 1280x800 --quiet; fi
preset=$root/resources/presets/Devi20Rodev/photo-ablaze.zrv
"$build/zelfire" "$work/photo.png" "$work/zelfire-100.png" --preset "$preset" --scale 100 --strip --quiet
"$build/zelfire" "$work/photo.png" "$work/zelfire-auto.png" --preset "$preset" --scale auto --strip --quiet
head -c 400 "$work/photo.png" >"$work/damaged.png"
echo "these are words, not a picture" >"$work/words.png"
# 10000 x 10000 pixels of one colour: a PNG of a few hundred kilobytes.
python3 - "$work/huge.png" <<'PY'
import struct, sys, zlib
w = h = 10000
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
z = zlib.compressobj(9)
row = b"\0" + bytes([90, 58, 34]) * w
body = b"".join(z.compress(row) for _ in range(h)) + z.flush()
with open(sys.argv[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + chunk(b"IDAT", body) + chunk(b"IEND", b""))
PY
head -c 82 /dev/zero | tr '\0' 'x' >"$work/damaged.zrv"
cd "$root/tests/web" && node web_test.mjs "$page" "$work" "$out"
