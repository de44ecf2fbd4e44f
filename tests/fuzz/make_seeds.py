#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpus: tests/fuzz/corpus/preset (preset files) and
tests/fuzz/corpus/filter (filter runs in the layout of fuzz_case.h, used by filter_fuzz and
preview_fuzz). The block's fields, offsets and defaults are read from engine/settings.h.
Run from anywhere; the files are committed, so run it again only when the seeds should change."""
import os
import re
import shutil
import struct

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))

fields = {}
with open(os.path.join(root, "engine", "settings.h")) as f:
    for m in re.finditer(r"X\((\w+), (u?int\d+)_t, (\d+), [-\w]+, [-\w]+, ([-\w]+)\)", f.read()):
        fields[m.group(1)] = (m.group(2), int(m.group(3)), int(m.group(4), 0))


def block(**changes):
    b = bytearray(84)
    values = {name: default for name, (_, _, default) in fields.items()}
    values.update(changes)
    for name, value in values.items():
        kind, offset, _ = fields[name]
        if kind == "uint8":
            b[offset] = value & 0xFF
        else:
            struct.pack_into("<I", b, offset, value & 0xFFFFFFFF)
    struct.pack_into("<I", b, 76, 0x6D6F4431)  # the block's signature
    return bytes(b)


def run(width, height, planes, flags=0, rows=0, rect=(0, 0, 0, 0), abort_after=0, fail_after=0,
        preview=(152, 150), frames=2, pixels=b"", **settings):
    head = bytes([width - 1, height - 1, planes - 3, flags, rows, *rect, abort_after, fail_after,
                  preview[0] - 1, preview[1] - 1, frames - 1])
    return head + block(**settings) + pixels


def lettering(width, height, planes):
    """Bright bars on a dark ground, with a pattern of transparency in the extra planes."""
    out = bytearray()
    for y in range(height):
        for x in range(width):
            bright = (x // 3) % 2 == 0 and height // 3 < y < height - 2
            px = [250 if bright else 20 + x % 7, 240 if bright else 10 + y % 5, 30]
            px += [0 if (x + y) % 5 == 0 else 200, 90][: planes - 3]
            out += bytes(px)
    return bytes(out)


WALK, MASK, RECT, SKIP, GREY, PLAIN, ABORT, NOMEM = 1, 2, 4, 8, 16, 32, 64, 128
filter_seeds = {
    "defaults": run(16, 12, 3, pixels=lettering(16, 12, 3), iterations=6),
    "sparks-glow-drops": run(20, 16, 3, pixels=lettering(20, 16, 3), iterations=5, sparks=1, glow=1, glowSize=20,
                             drops=1),
    "layers-wind": run(18, 14, 3, pixels=lettering(18, 14, 3), iterations=4, layers=2, windStrength=120,
                       windAngle=45),
    "burn-circle-far": run(12, 12, 3, pixels=lettering(12, 12, 3), iterations=4, burn=1, burnShape=2,
                           phase=0x7FFFFFFF),
    "burn-band-strips": run(24, 10, 4, rows=3, pixels=lettering(24, 10, 4), iterations=4, burn=1, burnShape=0,
                            burnDirection=6, phase=400),
    "burn-front-continue": run(14, 20, 5, flags=WALK, rows=2, pixels=lettering(14, 20, 5), iterations=4, burn=1,
                               burnShape=1, burnDirection=3, phase=650, sparks=1),
    "scale-auto": run(24, 24, 3, pixels=lettering(24, 24, 3), iterations=4, fireScale=0, density=100),
    "scale-30-own-reduction": run(23, 17, 4, flags=WALK, pixels=lettering(23, 17, 4), iterations=4, fireScale=30,
                                  layers=1, glow=1),
    "mask-rect-outline": run(20, 20, 3, flags=MASK | RECT, rect=(3, 2, 4, 1), pixels=lettering(20, 20, 3),
                             iterations=5, sourceMode=0, sparks=1),
    "one-row-strips": run(1, 24, 3, rows=1, pixels=lettering(1, 24, 3), iterations=3),
    "custom-gradient-direction": run(10, 10, 3, pixels=lettering(10, 10, 3), iterations=5, customGradient=1,
                                     gradientPos2=40, direction=5, sourceMode=3),
    "no-parameters-plain-host": run(9, 7, 3, flags=SKIP | PLAIN, pixels=lettering(9, 7, 3)),
    "grey-image": run(6, 5, 3, flags=GREY, pixels=lettering(6, 5, 3), iterations=2),
    "abort": run(16, 16, 3, flags=ABORT, abort_after=3, pixels=lettering(16, 16, 3), iterations=8, layers=1),
    "out-of-memory": run(16, 16, 3, flags=NOMEM, fail_after=5, pixels=lettering(16, 16, 3), iterations=3,
                         glow=1),
    "tiny-preview": run(24, 18, 3, preview=(7, 5), frames=3, pixels=lettering(24, 18, 3), burn=1, burnShape=3,
                        burnAnimated=1, phase=900),
}

preset_dir = os.path.join(here, "corpus", "preset")
filter_dir = os.path.join(here, "corpus", "filter")
for folder in (preset_dir, filter_dir):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
for name, data in filter_seeds.items():
    with open(os.path.join(filter_dir, name), "wb") as f:
        f.write(data)

library = os.path.join(root, "resources", "presets", "Devi20Rodev")
for name in ("campfire.zrv", "burn-hole.zrv", "photo-firestorm.zrv", "spark-storm.zrv"):
    shutil.copyfile(os.path.join(library, name), os.path.join(preset_dir, name))
with open(os.path.join(library, "inferno.zrv"), "rb") as f:
    inferno = f.read()
extra = {
    "short.zrv": inferno[:81],
    "other-magic.zrv": b"Vex Fire Param 1" + inferno[16:],
    "trailing-bytes.zrv": inferno + b"more bytes after the preset",
    "extreme-values.zrv": inferno[:16] + bytes([0xFF]) * 66,
}
for name, data in extra.items():
    with open(os.path.join(preset_dir, name), "wb") as f:
        f.write(data)
print(f"wrote {len(filter_seeds)} filter seeds and {4 + len(extra)} preset seeds")
