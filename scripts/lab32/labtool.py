#!/usr/bin/env python3
"""Helpers of the 32-bit lab's set-up, in plain Python (no cpio or kernel tools needed):

  labtool.py vmlinux VMLINUZ OUT        unpack the ELF kernel from a compressed kernel image
  labtool.py bootparts ROOT PARTS       copy busybox and the modules that mount the disk, the
                                        shared folders and the serial ports (in load order)
  labtool.py initramfs PARTS INIT OUT   a gzipped initramfs of those parts and INIT as /init
"""
import bz2
import gzip
import io
import lzma
import os
import shutil
import stat
import subprocess
import sys
import tempfile

# The drivers the boot needs before the root file system is there; their dependencies follow
# from modules.dep.
WANTED = ["virtio_pci", "virtio_blk", "virtio_console", "ext4", "crc32c_generic", "9p", "9pnet_virtio"]


def _zstd(data):
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        r = subprocess.run(["zstd", "-dc", f.name], capture_output=True)
        return r.stdout


DECODERS = [
    (b"\x1f\x8b\x08", lambda d: gzip.GzipFile(fileobj=io.BytesIO(d)).read()),
    (b"\xfd7zXZ\x00", lambda d: lzma.LZMADecompressor(format=lzma.FORMAT_XZ).decompress(d)),
    (b"\x28\xb5\x2f\xfd", _zstd),
    (b"BZh", lambda d: bz2.BZ2Decompressor().decompress(d)),
    (b"\x5d\x00\x00", lambda d: lzma.LZMADecompressor(format=lzma.FORMAT_ALONE).decompress(d)),
]


def vmlinux(src, out):
    data = open(src, "rb").read()
    for magic, decode in DECODERS:
        at = data.find(magic)
        while at >= 0:
            try:
                elf = decode(data[at:])
            except Exception:
                elf = b""
            if elf[:4] == b"\x7fELF":
                with open(out + ".tmp", "wb") as f:
                    f.write(elf)
                os.replace(out + ".tmp", out)
                return 0
            at = data.find(magic, at + 1)
    print("no ELF kernel found in " + src, file=sys.stderr)
    return 1


def _module_closure(moddir):
    deps = {}
    for line in open(os.path.join(moddir, "modules.dep")):
        path, _, rest = line.partition(":")
        deps[path] = rest.split()
    builtin = set()
    bpath = os.path.join(moddir, "modules.builtin")
    if os.path.exists(bpath):
        builtin = {os.path.basename(l.strip()).split(".ko")[0].replace("-", "_") for l in open(bpath)}
    byname = {os.path.basename(p).split(".ko")[0].replace("-", "_"): p for p in deps}
    order = []

    def visit(path):
        if path in order:
            return
        for d in deps[path]:
            visit(d)
        order.append(path)

    for name in WANTED:
        if name in byname:
            visit(byname[name])
        elif name not in builtin:
            raise SystemExit("module %s is neither a module nor built in" % name)
    return order


def _read_module(path):
    data = open(path, "rb").read()
    if path.endswith(".xz"):
        return lzma.decompress(data)
    if path.endswith(".zst"):
        return _zstd(data)
    if path.endswith(".gz"):
        return gzip.decompress(data)
    return data


class Cpio:
    """The newc format the kernel unpacks."""

    def __init__(self):
        self.out = io.BytesIO()
        self.ino = 1

    def _entry(self, name, mode, data=b"", nlink=1):
        name_b = name.encode() + b"\0"
        header = "070701" + "".join("%08X" % v for v in (
            self.ino, mode, 0, 0, nlink, 0, len(data), 0, 0, 0, 0, len(name_b), 0))
        self.ino += 1
        self.out.write(header.encode() + name_b)
        self.out.write(b"\0" * ((4 - (110 + len(name_b)) % 4) % 4))
        self.out.write(data)
        self.out.write(b"\0" * ((4 - len(data) % 4) % 4))

    def dir(self, name):
        self._entry(name, stat.S_IFDIR | 0o755, nlink=2)

    def file(self, name, data, mode=0o644):
        self._entry(name, stat.S_IFREG | mode, data)

    def finish(self):
        self._entry("TRAILER!!!", 0)
        return self.out.getvalue()


def bootparts(root, parts):
    versions = sorted(os.listdir(os.path.join(root, "lib/modules")))
    if not versions:
        raise SystemExit("no kernel modules in " + root)
    moddir = os.path.join(root, "lib/modules", versions[-1])
    if os.path.exists(parts):
        shutil.rmtree(parts)
    os.makedirs(os.path.join(parts, "modules"))
    shutil.copy(os.path.join(root, "bin/busybox"), os.path.join(parts, "busybox"))
    names = []
    for i, path in enumerate(_module_closure(moddir)):
        name = "%02d-%s" % (i, os.path.basename(path).split(".ko")[0] + ".ko")
        with open(os.path.join(parts, "modules", name), "wb") as f:
            f.write(_read_module(os.path.join(moddir, path)))
        names.append(name)
    with open(os.path.join(parts, "modules", "order"), "w") as f:
        f.write("\n".join(names) + "\n")
    print("boot parts: busybox and %d modules of kernel %s" % (len(names), versions[-1]))
    return 0


def initramfs(parts, init, out):
    c = Cpio()
    for d in ("bin", "dev", "proc", "sys", "newroot", "modules"):
        c.dir(d)
    c.file("bin/busybox", open(os.path.join(parts, "busybox"), "rb").read(), 0o755)
    c.file("init", open(init, "rb").read(), 0o755)
    for name in sorted(os.listdir(os.path.join(parts, "modules"))):
        c.file("modules/" + name, open(os.path.join(parts, "modules", name), "rb").read())
    with open(out + ".tmp", "wb") as f:
        f.write(gzip.compress(c.finish(), 6))
    os.replace(out + ".tmp", out)
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "vmlinux":
        sys.exit(vmlinux(sys.argv[2], sys.argv[3]))
    if len(sys.argv) == 4 and sys.argv[1] == "bootparts":
        sys.exit(bootparts(sys.argv[2], sys.argv[3]))
    if len(sys.argv) == 5 and sys.argv[1] == "initramfs":
        sys.exit(initramfs(sys.argv[2], sys.argv[3], sys.argv[4]))
    print(__doc__, file=sys.stderr)
    sys.exit(2)
