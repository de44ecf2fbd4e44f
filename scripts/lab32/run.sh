#!/usr/bin/env bash
# Runs one command in the 32-bit lab's virtual machine (made by scripts/lab32/setup.sh) and
# returns its output and exit status.
# Usage: scripts/lab32/run.sh [--timeout SECONDS] [--share DIR] [--writable] [--] COMMAND...
#   --share DIR    the host folder the command runs in (mounted read-write at /mnt/share)
#   --timeout S    the whole boot's limit (default 1800); past it the machine is stopped
#   --writable     changes to the disk are kept (only the set-up uses it); otherwise every run
#                  starts from the same disk and several runs may share it at once
# COMMAND runs under /bin/sh inside the machine, as root, in /mnt/share. Exit status: the
# command's own; 124 when the time ran out; 125 when the lab could not run it.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${ZEL_LAB32_CACHE:-/var/tmp/zelfire-lab32}
limit=1800
share=""
writable=0
while [ $# -gt 0 ]; do
  case "$1" in
    --timeout) limit=$2; shift 2 ;;
    --share) share=$2; shift 2 ;;
    --writable) writable=1; shift ;;
    --) shift; break ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 125 ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then echo "usage: run.sh [--timeout S] [--share DIR] [--writable] [--] COMMAND..." >&2; exit 125; fi
for f in disk.ext4 vmlinux initrd.gz; do
  if [ ! -f "$cache/$f" ]; then echo "run.sh: no lab in $cache (run scripts/lab32/setup.sh)" >&2; exit 125; fi
done
if [ -n "$share" ]; then
  share=$(cd "$share" 2>/dev/null && pwd) || { echo "run.sh: no folder $share" >&2; exit 125; }
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/lab32-run.XXXXXX")
tailer=""
cleanup() {
  [ -n "$tailer" ] && kill "$tailer" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/lab"
printf '%s\n' "$*" >"$work/lab/job.sh"
: >"$work/out" && : >"$work/err" && : >"$work/status"

# Hardware virtualization only where the processor offers it; otherwise emulation, with a model
# of processor that the stock kernel and Wine run on (-cpu max made the guest kernel oops).
if [ -w /dev/kvm ] && grep -q -E '^flags.*\b(vmx|svm)\b' /proc/cpuinfo; then
  accel=(-accel kvm -cpu host)
else
  accel=(-accel tcg,thread=multi -cpu Nehalem)
fi
drive="file=$cache/disk.ext4,if=virtio,format=raw,cache=unsafe,aio=threads"
[ "$writable" -eq 1 ] || drive="$drive,snapshot=on"
shares=(-virtfs "local,path=$work/lab,mount_tag=lab,security_model=none,readonly=on")
[ -n "$share" ] && shares+=(-virtfs "local,path=$share,mount_tag=share,security_model=passthrough")
cpus=${ZEL_LAB32_CPUS:-2}
memory=${ZEL_LAB32_MEMORY:-3072}

tail -n +1 -f "$work/out" &
tailer=$!
timeout --kill-after=15 "$limit" qemu-system-x86_64 "${accel[@]}" -smp "$cpus" -m "$memory" \
  -nodefaults -no-user-config -display none -monitor none -no-reboot \
  -kernel "$cache/vmlinux" -initrd "$cache/initrd.gz" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 mitigations=off tsc=reliable rdinit=/init" \
  -serial "file:$work/console" -drive "$drive" "${shares[@]}" \
  -device virtio-serial-pci \
  -chardev "file,id=out,path=$work/out" -device virtserialport,chardev=out,name=out,nr=1 \
  -chardev "file,id=err,path=$work/err" -device virtserialport,chardev=err,name=err,nr=2 \
  -chardev "file,id=status,path=$work/status" -device virtserialport,chardev=status,name=status,nr=3 \
  >"$work/qemu.log" 2>&1
rc=$?
sleep 0.3
kill "$tailer" 2>/dev/null
wait "$tailer" 2>/dev/null
tailer=""
cat "$work/err" >&2
status=$(tr -dc '0-9' <"$work/status")
if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
  echo "run.sh: the machine ran out of its $limit s" >&2
  exit 124
fi
if [ -z "$status" ]; then
  echo "run.sh: the job reported no exit status (qemu exit $rc)" >&2
  tail -n 40 "$work/qemu.log" "$work/console" >&2
  exit 125
fi
exit "$status"
