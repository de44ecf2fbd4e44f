#!/usr/bin/env bash
# Installs the ZEL Fire plug-in for GIMP 2.10 for the current user: the executable and the preset
# library into GIMP's plug-in folder, ~/.config/GIMP/2.10/plug-ins/zelfire/ (or the folder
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
echo "Installed the ZEL Fire plug-in into $target"
echo "Restart GIMP; it is under Filters > Light and Shadow > ZEL Fire... for RGB images."
