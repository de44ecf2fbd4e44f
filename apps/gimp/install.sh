#!/usr/bin/env bash
# Installs the ZEL Fire plug-in for GIMP 2.10 for the current user: the executable, the preset
# library and the user's guide into GIMP's plug-in folder, ~/.config/GIMP/2.10/plug-ins/zelfire/ (or the folder
# GIMP2_DIRECTORY or XDG_CONFIG_HOME point GIMP to). Presets the user saved into the library stay.
# Usage: install.sh [FOLDER]: FOLDER holds the built plug-in (zelfire and Devi20Rodev); by default
# the folder this script lies in when it came in the Linux package, else the build's
# build/native/gimp-plugin/zelfire. Restart GIMP afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
from=${1:-}
if [ -z "$from" ]; then
  if [ -x "$here/zelfire" ] && [ -d "$here/Devi20Rodev" ]; then
    from=$here
  else
    from=$(cd "$here/../.." && pwd)/build/native/gimp-plugin/zelfire
  fi
fi
if [ ! -x "$from/zelfire" ] || [ ! -d "$from/Devi20Rodev" ]; then
  echo "install.sh: no built plug-in in $from (run: bash scripts/main.sh)" >&2
  exit 1
fi

# GIMP's own rule for its folder: GIMP2_DIRECTORY (relative to the home folder unless absolute),
# else the user's configuration folder.
if [ -n "${GIMP2_DIRECTORY:-}" ]; then
  case $GIMP2_DIRECTORY in
    /*) gimpdir=$GIMP2_DIRECTORY ;;
    *) gimpdir=$HOME/$GIMP2_DIRECTORY ;;
  esac
else
  gimpdir=${XDG_CONFIG_HOME:-$HOME/.config}/GIMP/2.10
fi
target=$gimpdir/plug-ins/zelfire
mkdir -p "$target/Devi20Rodev"
# A new executable beside the old one, then moved over it: a running GIMP keeps a whole file.
install -m 755 "$from/zelfire" "$target/.zelfire.new"
mv -f "$target/.zelfire.new" "$target/zelfire"
cp -f "$from"/Devi20Rodev/*.zrv "$target/Devi20Rodev/"
# The user's guide, which the dialog's Help button opens: in the package, or made by the main job.
guide=$from/vedu2ps.pdf
[ -f "$guide" ] || guide=$(cd "$here/../.." 2>/dev/null && pwd)/build/side/vedu2ps.pdf
[ -f "$guide" ] && install -m 644 "$guide" "$target/vedu2ps.pdf"
echo "Installed the ZEL Fire plug-in into $target"
echo "Restart GIMP; it is under Filters > Light and Shadow > ZEL Fire... for RGB images."
