#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpus: tests/fuzz/corpus/preset (preset files),
tests/fuzz/corpus/filter (filter runs in the layout of fuzz_case.h, used by filter_fuzz and
preview_fuzz), tests/fuzz/corpus/image (small files of every format zelfire reads, with and
without a profile, EXIF and XMP, made with ImageMagick's convert and by hand) and
tests/fuzz/corpus/gif (frames for the GIF writer). The block's fields, offsets and defaults are read from engine/settings.h.
Run from anywhere; the files are committed, so run it again only when the seeds should change."""
import os
import re
import shutil
import struct
import subprocess
import tempfile
import zlib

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


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def exif_block(orientation):
    """Make "ZelCam", the orientation, and an EXIF directory with the date, little-endian."""
    ifd0_end = 8 + 2 + 3 * 12 + 4
    exif_dir = ifd0_end + 8
    date_at = exif_dir + 2 + 12 + 4
    b = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", 3)
    b += struct.pack("<HHII", 271, 2, 7, ifd0_end)
    b += struct.pack("<HHIHH", 274, 3, 1, orientation, 0)
    b += struct.pack("<HHII", 34665, 4, 1, exif_dir) + struct.pack("<I", 0)
    b += b"ZelCam\0\0" + struct.pack("<H", 1) + struct.pack("<HHII", 36867, 2, 20, date_at) + struct.pack("<I", 0)
    return b + b"2024:05:01 10:00:00\0"


def icc_profile(size):
    b = bytearray(b"\x5a" * size)
    struct.pack_into(">I", b, 0, size)
    b[36:40] = b"acsp"
    struct.pack_into(">I", b, 128, 1)
    b[132:136] = b"desc"
    struct.pack_into(">II", b, 136, 144, size - 144)
    return bytes(b)


XMP = b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF><rdf:Description tiff:Orientation="6"/></rdf:RDF></x:xmpmeta>'


def png(width, height, colour_type, bits, raw, extra=b""):
    head = struct.pack(">IIBBBBB", width, height, bits, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", head) + extra + png_chunk(b"IDAT", zlib.compress(raw)) +
            png_chunk(b"IEND", b""))


def image_seeds(folder):
    w, h = 16, 12
    rgb = b"".join(b"\0" + bytes(v for x in range(w) for v in (x * 16, y * 20, (x + y) * 8)) for y in range(h))
    rgba = b"".join(b"\0" + bytes(v for x in range(w) for v in (x * 16, y * 20, 90, (x * y) % 256)) for y in range(h))
    icc = icc_profile(400)
    seeds = {
        "rgb.png": png(w, h, 2, 8, rgb),
        "rgba.png": png(w, h, 6, 8, rgba),
        "exif-orientation-6.png": png(w, h, 2, 8, rgb, png_chunk(b"eXIf", exif_block(6))),
        "profile-and-xmp.png": png(w, h, 2, 8, rgb, png_chunk(b"iCCP", b"ICC Profile\0\0" + zlib.compress(icc)) +
                                   png_chunk(b"iTXt", b"XML:com.adobe.xmp\0\0\0\0\0" + XMP)),
        "compressed-xmp.png": png(w, h, 2, 8, rgb, png_chunk(b"iTXt", b"XML:com.adobe.xmp\0\1\0\0\0" + zlib.compress(XMP))),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    source = os.path.join(folder, "rgb.png")
    alpha = os.path.join(folder, "rgba.png")
    made = {
        "baseline.jpg": [source, "-quality", "80"],
        "progressive.jpg": [source, "-interlace", "JPEG", "-quality", "70"],
        "grey.jpg": [source, "-colorspace", "gray"],
        "sub-2x1.jpg": [source, "-sampling-factor", "2x1"],
        "cmyk.jpg": [source, "-colorspace", "cmyk"],
        "bottom-up.bmp": [source, "BMP3:"],
        "alpha.bmp": [alpha, "BMP:"],
        "none.tif": [source, "-compress", "none"],
        "lzw.tif": [source, "-compress", "lzw"],
        "deflate16.tif": [source, "-depth", "16", "-compress", "zip"],
        "packbits-alpha.tif": [alpha, "-compress", "rle"],
        "grey.tif": [source, "-colorspace", "gray", "-compress", "lzw"],
        "tiles.tif": [source, "-define", "tiff:tile-geometry=16x16", "-compress", "lzw"],
        "planes.tif": [source, "-interlace", "plane", "-compress", "lzw"],
        "big-endian.tif": [source, "-define", "tiff:endian=msb"],
        "lossy.webp": [source, "-quality", "60"],
        "lossless-alpha.webp": [alpha, "-define", "webp:lossless=true"],
    }
    for name, args in made.items():
        out = os.path.join(folder, name)
        prefix = args[-1] if args[-1].endswith(":") else ""
        command = ["convert"] + (args[:-1] if prefix else args) + [prefix + out]
        subprocess.run(command, check=True)
    # A camera JPEG: EXIF with orientation 6, XMP and a profile in the segments after SOI.
    with open(os.path.join(folder, "baseline.jpg"), "rb") as f:
        jpeg = f.read()
    segments = b""
    for marker, payload in ((0xE1, b"Exif\0\0" + exif_block(6)), (0xE1, b"http://ns.adobe.com/xap/1.0/\0" + XMP),
                            (0xE2, b"ICC_PROFILE\0\1\1" + icc)):
        segments += bytes((0xFF, marker)) + struct.pack(">H", len(payload) + 2) + payload
    with open(os.path.join(folder, "camera.jpg"), "wb") as f:
        f.write(jpeg[:2] + segments + jpeg[2:])
    # TIFFs whose tiles are far larger than the image (tests/native/make_fixtures.py).
    import runpy
    fixtures = runpy.run_path(os.path.join(root, "tests", "native", "make_fixtures.py"))
    for name, make in fixtures["FIXTURES"].items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(make())
    # An animated WebP of two frames.
    with tempfile.TemporaryDirectory() as work:
        second = os.path.join(work, "second.png")
        subprocess.run(["convert", source, "-negate", second], check=True)
        subprocess.run(["convert", "-delay", "3", source, second, "-quality", "50",
                        os.path.join(folder, "animated.webp")], check=True)
    for name in os.listdir(folder):
        assert os.path.getsize(os.path.join(folder, name)) <= 4096, name


image_dir = os.path.join(here, "corpus", "image")
gif_dir = os.path.join(here, "corpus", "gif")
for folder in (image_dir, gif_dir):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
image_seeds(image_dir)
gif_seeds = {
    "few-colours": bytes([20, 15, 3, 0]) + bytes((i * 7) % 256 for i in range(900)),
    "many-colours": bytes([31, 23, 4, 1]) + bytes((i * 131 + i // 7) % 256 for i in range(2400)),
    "noise": bytes([47, 47, 5, 2]) + bytes((i * 2654435761 >> 13) % 256 for i in range(3000)),
    "one-pixel": bytes([0, 0, 0, 1, 200, 100, 50]),
}
for name, data in gif_seeds.items():
    with open(os.path.join(gif_dir, name), "wb") as f:
        f.write(data)
print(f"wrote {len(filter_seeds)} filter seeds, {4 + len(extra)} preset seeds, {len(os.listdir(image_dir))} image "
      f"seeds and {len(gif_seeds)} GIF seeds")
