#!/usr/bin/env bash
# Static checks of the 32-bit module, which cannot run on this machine: machine type, the
# undecorated export, system-only imports, the PiPL, AETE and strings read out of the PE file and
# compared with bytes freshly built from host/property_resources.h, and the record layout
# assertions compiled for i686.
# Usage: scripts/check_x86.sh [x86 build dir, default build/win32]
# Prints one line per check and "N passed, M failed" last; exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/win32}
module="$build/ZelVedu2.8bf"
objdump=$(command -v i686-w64-mingw32-objdump || command -v x86_64-w64-mingw32-objdump || command -v objdump)
cxx86=$(command -v i686-w64-mingw32-g++-win32 || command -v i686-w64-mingw32-g++)
pe="python3 $root/scripts/pe_resources.py"

passed=0
failed=0
check() { # check NAME COMMAND...: passes when the command succeeds
  local name=$1
  shift
  if "$@"; then echo "PASS $name"; passed=$((passed + 1)); else echo "FAIL $name"; failed=$((failed + 1)); fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
  exit $?
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ ! -f "$module" ]; then
  echo "FAIL $module exists"
  failed=$((failed + 1))
  finish
fi
"$objdump" -p "$module" >"$tmp/headers.txt" 2>&1

check "machine is i386 (objdump: pei-i386)" grep -q 'file format pei-i386' "$tmp/headers.txt"
check "machine field is 0x014c" test "$($pe "$module" machine)" = 0x014c

# The export table lists exactly ENTRYPOINT and DissolveProc, with no underscore or @n decoration.
sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' "$tmp/headers.txt" | sed -n -E 's/^\s*\[ *[0-9]+\] (.*)$/\1/p' >"$tmp/exports.txt"
check "exports exactly the undecorated names ENTRYPOINT and DissolveProc" test "$(sort "$tmp/exports.txt" | tr '\n' ' ')" = "DissolveProc ENTRYPOINT "

sed -n -E 's/^\s*DLL Name: (.*)$/\1/p' "$tmp/headers.txt" | tr -d '\r' >"$tmp/imports.txt"
system_dlls='^(kernel32|user32|gdi32|comdlg32|winmm|shell32|version|msvcrt)\.dll$'
foreign=$(grep -v -i -E "$system_dlls" "$tmp/imports.txt" | tr '\n' ' ')
check "imports only system DLLs ($(tr '\n' ' ' <"$tmp/imports.txt"| sed 's/ $//'))" test -z "$foreign"
[ -n "$foreign" ] && echo "  foreign imports: $foreign"
check "no GCC runtime DLL (libgcc, libstdc++, libwinpthread)" bash -c "! grep -q -i -E 'libgcc|libstdc|winpthread' '$tmp/imports.txt'"

# Resources: compared with bytes built now from the table, not only with the committed files.
if c++ -std=c++17 -I "$root" -DZEL_SOURCE_DIR="\"$root\"" "$root/tools/resgen/resgen.cpp" -o "$tmp/resgen" 2>"$tmp/resgen.log" &&
  "$tmp/resgen" "$tmp" >/dev/null; then
  $pe "$module" resource PIPL 16000 1033 >"$tmp/module_pipl.bin"
  $pe "$module" resource AETE 16000 1033 >"$tmp/module_aete.bin"
  check "PiPL 16000 (language 1033) is 422 bytes" test "$(stat -c %s "$tmp/module_pipl.bin")" = 422
  check "PiPL equals the x86 table bytes" cmp -s "$tmp/module_pipl.bin" "$tmp/pipl_x86.bin"
  check "committed resources/pipl_x86.bin is current" cmp -s "$root/resources/pipl_x86.bin" "$tmp/pipl_x86.bin"
  check "AETE 16000 (language 1033) is 395 bytes" test "$(stat -c %s "$tmp/module_aete.bin")" = 395
  check "AETE equals the table bytes" cmp -s "$tmp/module_aete.bin" "$tmp/aete.bin"
else
  echo "FAIL building the resource generator natively: $(head -5 "$tmp/resgen.log")"
  failed=$((failed + 1))
fi
# Read the property list the way a host does, independent of the generator.
check "PiPL walks as ten properties with 'wx86' naming ENTRYPOINT and no '8664'" python3 - "$tmp/module_pipl.bin" <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read()
if len(b) < 10 or struct.unpack_from("<h", b, 0)[0] != 1 or struct.unpack_from("<I", b, 6)[0] != 10:
    sys.exit(1)
at, keys, entry = 10, [], None
for _ in range(10):
    if at + 16 > len(b):
        sys.exit(1)
    vendor, key = b[at:at + 4][::-1], b[at + 4:at + 8][::-1]
    length = struct.unpack_from("<I", b, at + 12)[0]
    if vendor != b"8BIM" or length % 4 or at + 16 + length > len(b):
        sys.exit(1)
    keys.append(key)
    if key == b"wx86":
        entry = b[at + 16:at + 16 + length].split(b"\0")[0]
    at += 16 + length
sys.exit(0 if at == len(b) and entry == b"ENTRYPOINT" and b"8664" not in keys else 1)
PY
check "string 16001 (language 1033) is \"ZEL Fire 2\"" test "$($pe "$module" string 16001 1033)" = "ZEL Fire 2"
about=$($pe "$module" string 16000 1033)
check "string 16000 holds two lines under 255 characters" test -n "$about" -a "$(printf '%s' "$about" | wc -l)" = 1 -a "${#about}" -lt 255

# The record layouts are asserted in host/pi_types.h and host/plugin_state.h; compiling them for
# i686 proves the 32-bit offsets (FilterRecord 488 bytes, PluginState 16, ...).
printf '#include "host/pi_types.h"\n#include "host/plugin_state.h"\nstatic_assert(sizeof(void*) == 4, "i686");\n' >"$tmp/layout.cpp"
check "layout static_asserts of host/pi_types.h and host/plugin_state.h hold for i686" \
  "$cxx86" -std=c++17 -fsyntax-only -Wall -Wextra -I "$root" "$tmp/layout.cpp"

check "carries the $(ls "$root"/resources/bitmaps/*.bmp | wc -l) skin bitmaps as generated (language 1049)" \
  bash "$root/scripts/check_bitmaps.sh" "$module"

finish
