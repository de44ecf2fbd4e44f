#!/bin/busybox sh
# First process of the lab's virtual machine (the initramfs's /init): loads the drivers, mounts
# the disk and the shared folders, runs the job under the disk's own system and powers off.
# The job's standard output, standard error and exit status leave through three virtio serial
# ports; the kernel's messages go to the first serial line.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
while read -r m; do insmod "/modules/$m" || echo "lab: insmod $m failed" >/dev/console; done </modules/order

# The serial port the host named NAME (the device numbers depend on the order of the devices).
port() {
  for p in /sys/class/virtio-ports/*; do
    [ "$(cat "$p/name" 2>/dev/null)" = "$1" ] && [ -c "/dev/${p##*/}" ] && echo "/dev/${p##*/}" && return
  done
  echo /dev/null
}
for _ in $(seq 1 50); do [ -b /dev/vda ] && [ "$(port status)" != /dev/null ] && break; sleep 0.1; done
out=$(port out)
err=$(port err)
status=$(port status)

fail() {
  echo "lab: $*" >/dev/console
  echo "lab: $*" >"$err"
  echo 125 >"$status"
  poweroff -f
}

mount -t ext4 /dev/vda /newroot || fail "cannot mount the disk"
tags=""
for t in /sys/bus/virtio/drivers/9pnet_virtio/virtio*/mount_tag; do
  [ -e "$t" ] && tags="$tags $(tr -d '\0' <"$t")"
done
for tag in $tags; do
  case "$tag" in
    lab) where=/newroot/mnt/lab ;;
    share) where=/newroot/mnt/share ;;
    *) continue ;;
  esac
  mkdir -p "$where"
  # cache=loose: with mmap or none, the loader of 32-bit Wine read zeros for parts of large
  # executables.
  mount -t 9p -o trans=virtio,version=9p2000.L,cache=loose,msize=262144 "$tag" "$where" || fail "cannot mount $tag"
done
[ -f /newroot/mnt/lab/job.sh ] || fail "no job"
mount -t proc proc /newroot/proc
mount -t sysfs sys /newroot/sys
mount -o bind /dev /newroot/dev
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts devpts /newroot/dev/pts
mount -t tmpfs -o size=1g tmpfs /newroot/dev/shm
mount -t tmpfs tmpfs /newroot/tmp
mount -t tmpfs tmpfs /newroot/run
hostname lab32

chroot /newroot /bin/sh -c 'cd /mnt/share 2>/dev/null || cd /; export HOME=/root PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8; exec /bin/sh /mnt/lab/job.sh' \
  >"$out" 2>"$err" </dev/null
echo $? >"$status"
sync
umount /newroot/mnt/share 2>/dev/null
umount /newroot/mnt/lab 2>/dev/null
mount -o remount,ro /newroot 2>/dev/null
sync
poweroff -f
