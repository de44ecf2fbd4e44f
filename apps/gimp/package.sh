#!/usr/bin/env bash
# The Linux package of the GIMP plug-in: DIST/ZelFire2-gimp-linux-ARCH.tar.gz, one folder
# "zelfire" that unpacks straight into GIMP's plug-in folder: the stripped plug-in, the preset
# library, the user's guide (vedu2ps.pdf, which the dialog's Help button opens), install.sh,
# INSTALL.txt and LICENSE.txt. Files in a fixed order with the time of the
# commit and no owner, so that the same sources give the same bytes. Then listed back and checked,
# and installed from the unpacked copy into a scratch home.
# Usage: apps/gimp/package.sh [PLUGIN_DIR [DIST_DIR [GUIDE]]] (defaults: build/native/gimp-plugin/zelfire,
# dist, build/side/vedu2ps.pdf)
# Prints one line per check and "N passed, M failed" last; exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
plugin=${1:-$root/build/native/gimp-plugin/zelfire}
dist=${2:-$root/dist}
guide=${3:-$root/build/side/vedu2ps.pdf}
passed=0
failed=0
pass() { echo "ok   $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ ! -x "$plugin/zelfire" ] || [ ! -d "$plugin/Devi20Rodev" ]; then
  fail "no built plug-in in $plugin"
  finish
fi
if [ ! -s "$guide" ]; then
  fail "no user's guide at $guide (scripts/side_files.sh makes it)"
  finish
fi
mkdir -p "$dist" && dist=$(cd "$dist" && pwd)
tarball=$dist/ZelFire2-gimp-linux-$(uname -m).tar.gz
stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 1704067200)

folder=$work/stage/zelfire
mkdir -p "$folder/Devi20Rodev"
strip -o "$folder/zelfire" "$plugin/zelfire"
cp "$plugin"/Devi20Rodev/*.zrv "$folder/Devi20Rodev/"
# Not executable: GIMP would take any executable in the folder for a plug-in of its own.
install -m 644 "$root/apps/gimp/install.sh" "$folder/install.sh"
install -m 644 "$root/apps/gimp/INSTALL.txt" "$folder/INSTALL.txt"
install -m 644 "$guide" "$folder/vedu2ps.pdf"
install -m 644 "$root/LICENSE" "$folder/LICENSE.txt"
chmod 644 "$folder"/Devi20Rodev/*.zrv
rm -f "$tarball"
(cd "$work/stage" && tar --sort=name --mtime="@$stamp" --owner=0 --group=0 --numeric-owner -cf - zelfire) |
  gzip -n -9 >"$tarball"

expected=$(cd "$work/stage" && find zelfire | LC_ALL=C sort)
listed=$(tar -tzf "$tarball" | sed 's|/$||' | LC_ALL=C sort)
if [ "$expected" = "$listed" ]; then
  pass "$tarball holds the plug-in, $(find "$folder/Devi20Rodev" -name '*.zrv' | wc -l) presets, the guide, install.sh, INSTALL.txt and LICENSE.txt"
else
  diff <(echo "$expected") <(echo "$listed")
  fail "$tarball holds what was staged"
fi
if file "$folder/zelfire" | grep -q "stripped" && ! file "$folder/zelfire" | grep -q "not stripped"; then
  pass "the packaged plug-in is stripped"
else
  fail "the packaged plug-in is stripped"
fi
# Unpacked into a scratch home's GIMP folder, and installed from an unpacked copy by its script.
home=$work/home
mkdir -p "$home/.config/GIMP/2.10/plug-ins" "$work/unpacked"
tar -xzf "$tarball" -C "$home/.config/GIMP/2.10/plug-ins/"
if cmp -s "$home/.config/GIMP/2.10/plug-ins/zelfire/zelfire" "$folder/zelfire" && [ -x "$home/.config/GIMP/2.10/plug-ins/zelfire/zelfire" ]; then
  pass "unpacked into ~/.config/GIMP/2.10/plug-ins the plug-in is in place"
else
  fail "unpacked into ~/.config/GIMP/2.10/plug-ins the plug-in is in place"
fi
tar -xzf "$tarball" -C "$work/unpacked"
if HOME=$work/home2 XDG_CONFIG_HOME= GIMP2_DIRECTORY= bash "$work/unpacked/zelfire/install.sh" >/dev/null &&
  cmp -s "$work/home2/.config/GIMP/2.10/plug-ins/zelfire/zelfire" "$folder/zelfire" &&
  [ -f "$work/home2/.config/GIMP/2.10/plug-ins/zelfire/Devi20Rodev/candle.zrv" ] &&
  cmp -s "$work/home2/.config/GIMP/2.10/plug-ins/zelfire/vedu2ps.pdf" "$guide"; then
  pass "the package's install.sh installs it and its guide for the user"
else
  fail "the package's install.sh installs it for the user"
fi
finish
