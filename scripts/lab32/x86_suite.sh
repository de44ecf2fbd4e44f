#!/usr/bin/env bash
# The 32-bit module run for real, in one boot of the 32-bit lab (scripts/lab32): the 32-bit test
# host (winhost.exe: selector runs of both walks, strips, mask, filter rectangle, paddings, hosts
# without callbacks, abort, memory offers and failures, the stack at the entry point, the dialog
# opened, cancelled and refused), host identification, the 32-bit zelfire.exe against the native
# renderer's bytes (PNG and BMP inputs, a 6000 x 4000 image in one strip) and the filter's dialog
# played with the keyboard (Escape, Enter) with its About box and both preset dialogs.
# Usage: scripts/lab32/x86_suite.sh [native build] [x86 build] [output dir]
# Prints one line per check and "N passed, M failed" last; exits non-zero on any failure.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
native=$(cd "${1:-$root/build/native}" 2>/dev/null && pwd) || native=""
win=$(cd "${2:-$root/build/win32}" 2>/dev/null && pwd) || win=""
out=${3:-$root/out/ci}
mkdir -p "$out" && out=$(cd "$out" && pwd)
passed=0
failed=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }
check() { # check NAME COMMAND...: passes when the command succeeds
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; return 1; fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
  exit $?
}

if [ -z "$native" ] || [ -z "$win" ] || [ ! -x "$native/zelfire" ] || [ ! -f "$win/ZelVedu2.8bf" ]; then
  fail "the native zelfire and the x86 build are there (${1:-build/native}, ${2:-build/win32})"
  finish
fi
t0=$(date +%s)
if ! bash "$here/setup.sh" >>"$out/lab32-setup.log" 2>&1; then
  tail -20 "$out/lab32-setup.log"
  fail "the 32-bit lab is set up (see $out/lab32-setup.log)"
  finish
fi
echo "lab ready after $(($(date +%s) - t0)) s"

share=$(mktemp -d "${TMPDIR:-/tmp}/zelfire-x86.XXXXXX")
trap 'rm -rf "$share"' EXIT
mkdir -p "$share/bin" "$share/in" "$share/ref" "$share/results"
for f in ZelVedu2.8bf winhost.exe zelfire.exe dialogclick.exe hostid_premiere.exe hostid_lowercase.exe \
  hostid_premiere_pro.exe hostid_none.exe hostid_no_translation.exe; do
  if [ -f "$win/$f" ]; then cp "$win/$f" "$share/bin/"; else fail "$f is built in $win"; fi
done
# The preset library beside the module: the preset dialogs start in it.
cp -r "$root/resources/presets/Devi20Rodev" "$share/bin/"
cp "$here/guest_suite.sh" "$here/guest_dialog.sh" "$share/bin/"
# The module with its machine field set to x64's, to hear what the 32-bit program says of it.
python3 - "$win/ZelVedu2.8bf" "$share/in/x64-like.8bf" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
pe, = struct.unpack_from('<I', b, 0x3C)
struct.pack_into('<H', b, pe + 4, 0x8664)
open(sys.argv[2], 'wb').write(b)
PY

# Inputs, made natively: PNG (colour, with alpha) and a top-down BMP, a mask, a wide image for the
# automatic fire scale and the 6000 x 4000 image.
nz="$native/zelfire"
"$nz" sample "$share/in/sample.png" --size 320x160 --quiet
convert "$share/in/sample.png" \( -size 320x160 gradient:white-gray30 \) -alpha off -compose copy_opacity -composite \
  "PNG32:$share/in/alpha.png" 2>/dev/null
convert -size 320x160 xc:black -fill white -draw "rectangle 40,20 280,140" "PNG8:$share/in/mask.png" 2>/dev/null
convert "$share/in/sample.png" -flip "BMP3:$share/in/flipped.bmp" 2>/dev/null
python3 - "$share/in/flipped.bmp" "$share/in/topdown.bmp" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
offset, = struct.unpack_from('<I', b, 10)
width, height = struct.unpack_from('<ii', b, 18)
row = (width * 3 + 3) // 4 * 4
rows = [b[offset + i * row: offset + (i + 1) * row] for i in range(height)]
struct.pack_into('<i', b, 22, -height)
b[offset:offset + row * height] = b''.join(reversed(rows))
open(sys.argv[2], 'wb').write(b)
PY
rm -f "$share/in/flipped.bmp"
"$nz" sample "$share/in/wide.png" --size 1200x600 --quiet
"$nz" sample "$share/in/big.png" --size 6000x4000 --quiet

# The renders: NAME|INPUT|OPTIONS. Both builds write BMP with the same code: equal bytes.
cases=(
  "default|sample.png|"
  "sparks-glow-layers|sample.png|--set sparks=1 --set glow=1 --set layers=1 --set iterations=20"
  "wind-drops-strips-continue|sample.png|--set windStrength=180 --set windAngle=60 --set drops=1 --rows 17 --walk continue"
  "burn-front-mask|sample.png|--set burn=1 --set burnShape=1 --set burnDirection=6 --mask in/mask.png"
  "alpha-rect-source0|alpha.png|--set sourceMode=0 --set glow=1 --rect 10,5,300,150"
  "top-down-bmp-burn-circle|topdown.bmp|--set iterations=8 --set sparks=1 --set burn=1 --set burnShape=2 --set phase=500 --rows 23"
  "scale-auto-host-copy|wide.png|--scale auto --set density=100 --set speckle=220 --set glow=1 --set layers=1 --set drops=1"
  "scale-40-own-reduction|sample.png|--scale 40 --walk continue --rows 37 --set sparks=1 --set speckle=250 --set windStrength=120"
  "flames-from-edges-auto|wide.png|--scale auto --source edges:30 --set glow=1 --rows 41"
  "flames-from-bright|sample.png|--source bright:200 --set sparks=1 --rows 29 --walk continue"
  "detail-sideways-layers|wide.png|--scale 25 --set direction=2 --set layers=1 --set glow=1 --rows 53"
  "detail-diagonal|wide.png|--scale 20 --set direction=1 --set windStrength=90 --rows 61"
)
tasks="$share/tasks.txt"
: >"$tasks"
# The windows lane: the dialog with the keyboard, then the test host and host identification.
cat >>"$tasks" <<'TASKS'
windows dialog-escape 420 sh bin/guest_dialog.sh in/sample.png results/escape.bmp Escape
windows dialog-enter 420 sh bin/guest_dialog.sh in/sample.png results/enter.bmp Return
windows dialog-nested 420 sh bin/guest_dialog.sh in/sample.png results/nested.bmp Return nested 146 - 1 nested 135 "Open Filter Params" 2 nested 136 "Save Filter Params" 2
windows winhost 900 wine bin/winhost.exe
windows hostid_premiere 120 wine bin/hostid_premiere.exe
windows hostid_lowercase 120 wine bin/hostid_lowercase.exe
windows hostid_premiere_pro 120 wine bin/hostid_premiere_pro.exe
windows hostid_none 120 wine bin/hostid_none.exe
windows hostid_no_translation 120 wine bin/hostid_no_translation.exe
TASKS
# The console lane: the large image first, then the renders.
echo "console big 600 wine bin/zelfire.exe in/big.png results/big.bmp" >>"$tasks"
"$nz" "$share/in/big.png" "$share/ref/big.bmp" --quiet &
big_ref=$!
for c in "${cases[@]}"; do
  IFS='|' read -r name input opts <<<"$c"
  # shellcheck disable=SC2086
  (cd "$share" && "$nz" "in/$input" "ref/$name.bmp" $opts --quiet)
  echo "console $name 300 wine bin/zelfire.exe in/$input results/$name.bmp $opts --quiet" >>"$tasks"
done
anim="--frames 8 --set windStrength=90 --set burn=1 --set burnShape=2"
# shellcheck disable=SC2086
"$nz" animate "$share/in/sample.png" "$share/ref/anim.gif" $anim --quiet
echo "console anim-gif 300 wine bin/zelfire.exe animate in/sample.png results/anim.gif $anim --quiet" >>"$tasks"
echo "console other-width 120 wine bin/zelfire.exe in/sample.png results/other.png --plugin in/x64-like.8bf --quiet" >>"$tasks"
wait "$big_ref"

# One boot for everything.
t=$(date +%s)
bash "$here/run.sh" --share "$share" --timeout "${ZEL_X86_TIMEOUT:-1500}" -- sh bin/guest_suite.sh
rc=$?
echo "the lab's run took $(($(date +%s) - t)) s (exit $rc)"
[ "$rc" -eq 0 ] || fail "the lab's run ended with exit $rc"

result() { cat "$share/results/$1.rc" 2>/dev/null || echo none; }
output() { tr -d '\r' <"$share/results/$1.out" 2>/dev/null; }
show() { output "$1" | tail -"${2:-15}" | sed 's/^/  | /'; }

# winhost: its own checks count one by one.
rc=$(result winhost)
output winhost | grep -E '^(PASS|FAIL) '
totals=$(output winhost | grep -E '^[0-9]+ passed, [0-9]+ failed$' | tail -1)
if [ -n "$totals" ]; then
  passed=$((passed + $(echo "$totals" | cut -d' ' -f1)))
  failed=$((failed + $(echo "$totals" | cut -d' ' -f3)))
fi
if [ -z "$totals" ] || { [ "$rc" != 0 ] && [ "$(echo "$totals" | cut -d' ' -f3)" = 0 ]; }; then
  fail "winhost.exe (x86) ran to the end (exit $rc)"
  show winhost
fi

while read -r program expected what; do
  got=$(output "$program" | sed -n -E 's/^hostFlag ([0-9]+)$/\1/p' | tail -1)
  check "x86 host identification: $what gives hostFlag $expected" test "$got" = "$expected" || show "$program"
done <<'TABLE'
hostid_premiere 1 internal name "Adobe Premiere"
hostid_lowercase 1 internal name "adobe premiere"
hostid_premiere_pro 0 internal name "Adobe Premiere Pro"
hostid_none 0 no version information
hostid_no_translation 1 no translation entry, strings under 04090000
TABLE

for c in "${cases[@]}"; do
  IFS='|' read -r name input opts <<<"$c"
  check "x86 zelfire.exe gives the native renderer's bytes: $name" \
    cmp -s "$share/ref/$name.bmp" "$share/results/$name.bmp" || show "$name"
done
one_strip() { output big | grep -q -F "(6000 x 4000, 3 planes, strips of 4000 rows)"; }
check "x86 zelfire.exe renders 6000 x 4000 in one strip" one_strip || show big
check "x86 zelfire.exe gives the native renderer's bytes: 6000 x 4000" cmp -s "$share/ref/big.bmp" "$share/results/big.bmp"
check "x86 zelfire.exe animates the same GIF bytes" cmp -s "$share/ref/anim.gif" "$share/results/anim.gif" || show anim-gif
check "x86 zelfire.exe says a 64-bit module needs the x64 program" \
  bash -c '[ "$1" = 1 ] && grep -q -F "this module is for 64-bit hosts; use the x64 zelfire.exe" <<<"$2"' _ \
  "$(result other-width)" "$(output other-width)" || show other-width

check "x86 dialog: Escape cancels, exit 3 and no file" \
  bash -c '[ "$1" = 3 ] && [ ! -e "$2" ]' _ "$(result dialog-escape)" "$share/results/escape.bmp" || show dialog-escape
# The preview draws on the same random sequence as the render, so a render after the dialog is
# not the one without it: the file must be a fire over the whole image.
rendered() { # rendered FILE: an image of the input's size whose pixels are not the input's
  [ -s "$1" ] && [ "$(identify -format '%w %h' "$1" 2>/dev/null)" = "320 160" ] &&
    [ "$(convert "$1" RGB:- | md5sum)" != "$(convert "$share/in/sample.png" RGB:- | md5sum)" ]
}
dialog_rendered() { [ "$(result "$1")" = 0 ] && rendered "$share/results/$2"; }
check "x86 dialog: Enter renders the confirmed settings" dialog_rendered dialog-enter enter.bmp || show dialog-enter
cp "$share/results/enter.bmp.png" "$out/x86-dialog.png" 2>/dev/null && echo "screenshot of the x86 dialog: $out/x86-dialog.png"
nested=$(output dialog-nested | grep -c -E '^dialog ".*" opened and closed$')
check "x86 dialog: the About box, the preset open and save dialogs open and close" test "$nested" = 3 || show dialog-nested
check "x86 dialog: after them Enter still renders" dialog_rendered dialog-nested nested.bmp || show dialog-nested

finish
