#!/usr/bin/env bash
# Makes the side files that live beside the module and checks them: "fire1.wav" (the looping
# sound), "vedu2ps.pdf" (the help, with pictures rendered by the native renderer and the dialog
# screenshots of SHOTS_DIR) and the preset library "Devi20Rodev".
# Usage: scripts/side_files.sh OUT_DIR SHOTS_DIR [CI_DIR]
# Needs build/native/zelfire. SHOTS_DIR holds dialog-page1.png and dialog-page2.png
# (scripts/screenshots.sh), and about.png and open-preview.png when they exist. With CI_DIR, the
# presets' contact sheet (presets.png) and the help are copied there too.
# Prints one line per check and "N passed, M failed" last; exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: side_files.sh OUT_DIR SHOTS_DIR [CI_DIR]}
shots=${2:?usage: side_files.sh OUT_DIR SHOTS_DIR [CI_DIR]}
ci=${3:-}
zelfire=$root/build/native/zelfire
library=$root/resources/presets/Devi20Rodev

passed=0
failed=0
pass() { echo "ok   $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
  exit $?
}
if [ ! -x "$zelfire" ]; then fail "$zelfire is built"; finish; fi
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sound: made twice, the same bytes, and a loop without a click.
if bash "$root/resources/sound/make_fire_sound.sh" "$out/fire1.wav" &&
   bash "$root/resources/sound/make_fire_sound.sh" "$work/again.wav"; then
  if cmp -s "$out/fire1.wav" "$work/again.wav"; then pass "fire1.wav comes out the same every time"
  else fail "fire1.wav comes out the same every time"; fi
  while read -r line; do
    case "$line" in
      ok*) pass "fire1.wav: ${line#ok   }" ;;
      FAIL*) fail "fire1.wav: ${line#FAIL }" ;;
    esac
  done < <(python3 "$root/resources/sound/loop.py" check "$out/fire1.wav" | grep -E '^(ok|FAIL)')
else
  fail "fire1.wav is made"
fi

# The preset library, as committed (its native test checks that the files are current).
rm -rf "$out/Devi20Rodev"
cp -r "$library" "$out/Devi20Rodev"
# 82 bytes, or 87 for a preset that carries where its flames start.
count=$(find "$out/Devi20Rodev" -name '*.zrv' \( -size 82c -o -size 87c \) | wc -l)
if [ "$count" -ge 12 ] && [ "$count" -eq "$(find "$out/Devi20Rodev" -type f | wc -l)" ]; then
  pass "Devi20Rodev holds $count presets of 82 or 87 bytes and nothing else"
else
  fail "Devi20Rodev holds at least 12 presets of 82 or 87 bytes and nothing else ($count)"
fi

# The help: its pictures, then the document.
for shot in dialog-page1 dialog-page2 dialog-source; do
  if [ -s "$shots/$shot.png" ]; then pass "screenshot $shot.png for the help"; else fail "screenshot $shots/$shot.png for the help"; fi
done
if bash "$root/resources/help/make_pictures.sh" "$zelfire" "$work/pictures" &&
   python3 "$root/resources/help/build_help.py" "$work/pictures" "$shots" "$out/vedu2ps.pdf"; then
  pages=$(pdfinfo "$out/vedu2ps.pdf" 2>/dev/null | sed -n -E 's/^Pages: *([0-9]+)$/\1/p')
  images=$(pdfimages -list "$out/vedu2ps.pdf" 2>/dev/null | tail -n +3 | wc -l)
  if [ "${pages:-0}" -ge 15 ] && [ "$images" -ge 30 ]; then
    pass "vedu2ps.pdf: $pages pages with $images pictures"
  else
    fail "vedu2ps.pdf: at least 15 pages with 30 pictures (${pages:-0} pages, $images pictures)"
  fi
  # The text in one line, so that words broken over lines or table cells are found.
  pdftotext "$out/vedu2ps.pdf" - | tr -s ' \n' '  ' >"$work/help.txt"
  unnamed=""
  for preset in "$library"/*.zrv; do
    grep -q "$(basename "$preset")" "$work/help.txt" || unnamed="$unnamed $(basename "$preset")"
  done
  if [ -z "$unnamed" ]; then pass "the help describes every preset of the library"
  else fail "the help describes every preset of the library (missing:$unnamed)"; fi
  absent=""
  for word in OXYGEN TURBULENCE SPECKLE AMPLIUDE DENSITY ALPHA "DROP SIZE" "SPARK DENSITY" "SPARK HEIGHT" \
              "SPARK CHAOS" "GLOW SIZE" "GLOW VOLUME" "DROP DENSITY" PHASE ITERATION LAYERS GRADIENT Contour \
              Invert Blend Page Hole Gate Animate "Auto scale" "64-bit" "32-bit" zelfire.exe "USE FIRE" "USE SND"; do
    grep -q -- "$word" "$work/help.txt" || absent="$absent '$word'"
  done
  if [ -z "$absent" ]; then pass "the help explains every control, both packages and the renderer"
  else fail "the help explains every control, both packages and the renderer (missing:$absent)"; fi
  if [ -n "$ci" ]; then
    mkdir -p "$ci"
    cp "$out/vedu2ps.pdf" "$ci/vedu2ps.pdf"
    cp "$work/pictures/presets.png" "$ci/presets.png"
    pass "contact sheet of the presets and the help in $ci"
  fi
else
  fail "vedu2ps.pdf is built"
fi
finish
