#!/usr/bin/env bash
# Makes the 32-bit lab once: a small virtual machine (stock Debian amd64 kernel, its own root
# file system with i386 Wine, Xvfb and xdotool, a Wine prefix made inside it) that runs 32-bit
# Windows programs. Nothing is installed into this machine's own package database: the lab's
# packages live only in its disk image.
# Usage: scripts/lab32/setup.sh   (root; about 6 GB under the cache folder while it is made,
# about 12 minutes; a second run finds the lab made and returns at once)
# The cache folder is $ZEL_LAB32_CACHE, default /var/tmp/zelfire-lab32 (outside the clone).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${ZEL_LAB32_CACHE:-/var/tmp/zelfire-lab32}
# What the disk holds; a change of this list (or of this file) makes the disk again.
packages=(linux-image-amd64 wine wine32:i386 wine64 fonts-wine xvfb xauth xdotool x11-utils imagemagick
  busybox-static kmod procps)
suite=bookworm
recipe=2 # raise when the way the disk is made changes

disk_key=$(echo "$recipe $suite ${packages[*]}" | sha256sum | cut -c1-16)
boot_key=$(sha256sum <"$here/guest_init.sh" | cut -c1-16)

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9 # one set-up at a time; runs of other clones wait here for the same lab

if [ "$(cat "$cache/disk.key" 2>/dev/null)" = "$disk_key" ] && [ "$(cat "$cache/boot.key" 2>/dev/null)" = "$boot_key" ] &&
  [ -f "$cache/disk.ext4" ] && [ -f "$cache/vmlinux" ] && [ -f "$cache/initrd.gz" ] && [ -d "$cache/bootparts" ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "lab32 setup: needs root (mmdebstrap, mkfs.ext4 -d with the files' owners)" >&2
  exit 1
fi
for tool in mmdebstrap qemu-system-x86_64 mkfs.ext4; do
  command -v "$tool" >/dev/null || { echo "lab32 setup: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
start=$(date +%s)
work="$cache/work"
rm -rf "$work"
mkdir -p "$work"

if [ "$(cat "$cache/base.key" 2>/dev/null)" != "$disk_key" ] || [ ! -f "$cache/disk.ext4" ] || [ ! -d "$cache/bootparts" ]; then
  rm -rf "$cache/base.key" "$cache/disk.key" "$cache/disk.ext4" "$cache/vmlinux" "$cache/boot.key" "$cache/bootparts"
  # The machine's own Debian sources (only those naming a Debian archive), so that no address
  # is written here; they are removed from the disk afterwards.
  sources=()
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -q -E '^[^#]*(deb\.debian\.org|/debian(-security)?/?( |$))' "$f" && sources+=("$f")
  done
  [ ${#sources[@]} -gt 0 ] || { echo "lab32 setup: no Debian apt source on this machine" >&2; exit 1; }
  echo "lab32 setup: root file system (mmdebstrap, ${packages[*]})"
  t=$(date +%s)
  mmdebstrap --quiet --variant=apt --architectures=amd64,i386 --include="$(IFS=,; echo "${packages[*]}")" \
    --aptopt='Acquire::Check-Valid-Until "false"' --aptopt='APT::Install-Recommends "false"' \
    --customize-hook='rm -f "$1"/etc/apt/sources.list "$1"/etc/apt/sources.list.d/*' \
    --customize-hook='mkdir -p "$1"/mnt/lab "$1"/mnt/share "$1"/opt/lab' \
    "$suite" "$work/root" "${sources[@]}"
  echo "lab32 setup: root file system in $(($(date +%s) - t)) s"
  kernel=$(ls "$work/root"/boot/vmlinuz-* | sort -V | tail -1)
  python3 "$here/labtool.py" vmlinux "$kernel" "$cache/vmlinux"
  python3 "$here/labtool.py" bootparts "$work/root" "$cache/bootparts"
  t=$(date +%s)
  # 8 GiB, sparse: the system takes 2.3 GB, the Wine prefix 1.3 GB, and the suites write some more.
  mkfs.ext4 -q -F -L lab32 -E lazy_itable_init=0 -d "$work/root" "$work/disk.ext4" 8G
  rm -rf "$work/root"
  mv "$work/disk.ext4" "$cache/disk.ext4"
  echo "$disk_key" >"$cache/base.key"
  echo "lab32 setup: disk image in $(($(date +%s) - t)) s"
fi
if [ "$(cat "$cache/boot.key" 2>/dev/null)" != "$boot_key" ] || [ ! -f "$cache/initrd.gz" ]; then
  python3 "$here/labtool.py" initramfs "$cache/bootparts" "$here/guest_init.sh" "$cache/initrd.gz"
  echo "$boot_key" >"$cache/boot.key"
fi
if [ "$(cat "$cache/disk.key" 2>/dev/null)" != "$disk_key" ]; then
  # The Wine prefix, made once inside the machine by the 64-bit loader (a WoW64 prefix, as on
  # 64-bit Windows); the only boot that writes into the disk. `wine` is the 32-bit loader there.
  t=$(date +%s)
  if ! ZEL_LAB32_CACHE="$cache" bash "$here/run.sh" --writable --timeout 1500 -- \
    'export WINEPREFIX=/opt/lab/wineprefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
     rm -rf /opt/lab/wineprefix
     /usr/lib/wine/wine64 wineboot --init && wineserver -w && test -f /opt/lab/wineprefix/system.reg &&
     ls /opt/lab/wineprefix/drive_c/windows/syswow64/kernel32.dll'; then
    echo "lab32 setup: making the Wine prefix failed" >&2
    exit 1
  fi
  echo "lab32 setup: Wine prefix in $(($(date +%s) - t)) s"
  echo "$disk_key" >"$cache/disk.key"
fi
rm -rf "$work"
echo "lab32 setup: ready in $(($(date +%s) - start)) s ($(du -sh --apparent-size "$cache" | cut -f1) apparent, $(du -sh "$cache" | cut -f1) used)"
