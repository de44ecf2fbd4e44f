#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine (only what is missing).
# The 32-bit lab (scripts/lab32) needs only mmdebstrap and qemu here: its i386 packages go into
# its own disk image, never into this machine's package database.
set -euo pipefail
packages=(cmake g++ make python3 mingw-w64 libz-mingw-w64-dev wine wine64 xvfb imagemagick x11-utils googletest libgtest-dev libstb-dev libgif-dev
  libspng-dev libjpeg62-turbo-dev libtiff-dev libwebp-dev zlib1g-dev libdeflate-dev libisal-dev libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
  chromium ffmpeg emscripten
  plasma-workspace-wallpapers sox weasyprint fonts-dejavu poppler-utils zip unzip clang libclang-rt-14-dev
  mmdebstrap qemu-system-x86 e2fsprogs gimp libgimp2.0-dev gtk2-engines-pixbuf pkg-config xdotool)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# The browser page's tests drive Debian's chromium with puppeteer-core, at the version the lock file
# names (no browser of its own is downloaded).
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -d "$root/tests/web/node_modules/puppeteer-core" ]; then
  echo "Installing puppeteer-core for the browser page's tests"
  (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
