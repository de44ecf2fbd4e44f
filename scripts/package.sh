#!/usr/bin/env bash
# The release packages: dist/ZelFire2-win64.zip and dist/ZelFire2-win32.zip, each one folder
# "ZelFire2" to copy into a host's plug-ins folder: the module, the side files of SIDE_DIR
# (scripts/side_files.sh), that architecture's zelfire.exe, INSTALL.txt and LICENSE.txt. Zipped with `zip` in
# a fixed order with fixed times, then listed back and checked; the 64-bit one is also unpacked
# and run under Wine.
# Usage: scripts/package.sh SIDE_DIR  (after scripts/build.sh win64 and win32)
# Prints one line per package and "N passed, M failed" last; exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
side=$(cd "${1:?usage: package.sh SIDE_DIR}" && pwd)
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every file of a package gets the time of the commit it is built from.
stamp=$(TZ=UTC git -C "$root" log -1 --format=%cd --date=format-local:%Y%m%d%H%M.%S 2>/dev/null || echo 202401010000.00)
objdump=$(command -v x86_64-w64-mingw32-objdump || command -v objdump)
passed=0
failed=0

# package NAME BUILD_DIR BITS OTHER_LINE PE_FORMAT
package() {
  local name=$1 build=$2 bits=$3 other=$4 format=$5
  local stage=$work/$name folder=$work/$name/ZelFire2 zipfile=$root/dist/ZelFire2-$name.zip
  mkdir -p "$folder"
  cp "$build/ZelVedu2.8bf" "$build/zelfire.exe" "$side/fire1.wav" "$side/vedu2ps.pdf" "$folder/" || return 1
  cp -r "$side/Devi20Rodev" "$folder/" || return 1
  sed 's/$/\r/' "$root/LICENSE" >"$folder/LICENSE.txt"
  sed -e "s/@BITS@/$bits/g" -e "s/@OTHER@/$other/" "$root/resources/install/INSTALL.txt" | sed 's/$/\r/' >"$folder/INSTALL.txt"
  for binary in ZelVedu2.8bf zelfire.exe; do
    if ! "$objdump" -f "$folder/$binary" | grep -q "file format $format"; then
      echo "FAIL $zipfile: $build/$binary is not $format"
      return 1
    fi
    if ! "$objdump" -t "$folder/$binary" | grep -q "no symbols"; then
      echo "FAIL $zipfile: $build/$binary carries a symbol table (release binaries are stripped)"
      return 1
    fi
  done
  find "$folder" -exec env TZ=UTC touch -h -t "$stamp" {} +
  rm -f "$zipfile"
  (cd "$stage" && find ZelFire2 | LC_ALL=C sort | TZ=UTC zip -X -q -D "$zipfile" -@) || return 1

  # The package holds exactly the folder, and every file in it is intact.
  local expected listed
  expected=$(cd "$stage" && find ZelFire2 -type f | LC_ALL=C sort)
  listed=$(unzip -Z1 "$zipfile" | LC_ALL=C sort)
  if [ "$expected" != "$listed" ] || ! unzip -tq "$zipfile" >/dev/null; then
    echo "FAIL $zipfile does not hold what was staged"
    diff <(echo "$expected") <(echo "$listed") || true
    return 1
  fi
  for required in ZelFire2/ZelVedu2.8bf ZelFire2/zelfire.exe ZelFire2/fire1.wav ZelFire2/vedu2ps.pdf \
                  ZelFire2/INSTALL.txt ZelFire2/LICENSE.txt ZelFire2/Devi20Rodev/candle.zrv; do
    grep -qx "$required" <<<"$listed" || { echo "FAIL $zipfile lacks $required"; return 1; }
  done
  echo "ok   dist/ZelFire2-$name.zip: $(grep -c '' <<<"$listed") files, $(stat -c %s "$zipfile") bytes"
}

mkdir -p dist
if package win64 build/win64 64 "For 32-bit editors use ZelFire2-win32.zip instead." pei-x86-64; then
  passed=$((passed + 1)); else failed=$((failed + 1)); fi
if package win32 build/win32 32 "For 64-bit editors, such as every current Adobe Photoshop, use ZelFire2-win64.zip instead." pei-i386; then
  passed=$((passed + 1)); else failed=$((failed + 1)); fi

# The 64-bit package as a user gets it: unpacked, its zelfire.exe loads the module beside it and
# renders every packaged preset under Wine to the same pixels as the native renderer.
check_unpacked() {
  local unpacked=$work/unpacked preset name same=0 total=0
  export WINEPREFIX=${WINEPREFIX:-$root/build/win64/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  local wine_cmd
  wine_cmd=$(command -v wine64 || command -v wine) || return 1
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    DISPLAY= timeout 600 "$wine_cmd" wineboot --init >/dev/null 2>&1
    timeout 120 wineserver -w 2>/dev/null || true
  fi
  mkdir -p "$unpacked" && (cd "$unpacked" && unzip -q "$root/dist/ZelFire2-win64.zip") || return 1
  build/native/zelfire sample "$unpacked/sample.png" --size 240x120 --quiet || return 1
  for preset in "$unpacked"/ZelFire2/Devi20Rodev/*.zrv; do
    name=$(basename "$preset" .zrv)
    total=$((total + 1))
    build/native/zelfire "$unpacked/sample.png" "$unpacked/$name-native.png" --preset "$preset" --quiet
    (cd "$unpacked" && timeout 300 "$wine_cmd" ZelFire2/zelfire.exe sample.png "$name-win.png" \
      --preset "ZelFire2/Devi20Rodev/$name.zrv" --quiet) >/dev/null 2>&1
    if [ -f "$unpacked/$name-win.png" ] &&
       [ "$(convert "$unpacked/$name-native.png" RGB:- | md5sum)" = "$(convert "$unpacked/$name-win.png" RGB:- | md5sum)" ]; then
      same=$((same + 1))
    else
      echo "     $name.zrv: the packaged renderer differs or failed"
    fi
  done
  wineserver -k >/dev/null 2>&1 || true
  echo "     $same of $total presets the same"
  [ "$total" -gt 0 ] && [ "$same" -eq "$total" ]
}
if [ -f dist/ZelFire2-win64.zip ] && [ -x build/native/zelfire ] && check_unpacked; then
  echo "ok   the unpacked 64-bit package renders every preset under Wine as the native renderer does"
  passed=$((passed + 1))
else
  echo "FAIL the unpacked 64-bit package renders every preset under Wine as the native renderer does"
  failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
