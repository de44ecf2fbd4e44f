#!/usr/bin/env python3
"""Writes the small hand-made files of the image tests into tests/native/fixtures: TIFFs whose
tiles are far larger than their image (a 16 x 16 picture that declares tiles of 65536 x 65536,
12 GiB or 32 GiB each as a decoder would size them), and one whose tile is larger than its image
as writers make them (a 1024 x 1024 tile, Deflate, around a 16 x 16 picture).
Usage: make_fixtures.py [FOLDER]."""
import os
import struct
import sys
import zlib


def sample(x, y):
    """The picture's bytes: byte x of row y."""
    return (x * 16 + y) & 255


def tiled_tiff(width, height, tile, bits=8, samples=3, extra=None, deflate=False):
    """A little-endian RGB(A) TIFF of one tile. Uncompressed, the tile holds only the image's own
    rows (a decoder that reads it whole finds it short); with Deflate, all of its rows."""
    step = bits // 8
    if deflate:
        row = tile * samples * step
        data = zlib.compress(b"".join(bytes(sample(x, y) if x < width * samples * step and y < height else 0
                                             for x in range(row)) for y in range(tile)), 9)
    else:
        data = bytes(sample(x, y) for y in range(height) for x in range(width * samples * step))
    entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, samples, None), (259, 3, 1, 8 if deflate else 1),
               (262, 3, 1, 2), (277, 3, 1, samples), (322, 4, 1, tile), (323, 4, 1, tile),
               (324, 4, 1, None), (325, 4, 1, len(data))]
    if extra is not None:
        entries.append((338, 3, 1, extra))
    entries.sort()
    directory = 8
    bits_at = directory + 2 + 12 * len(entries) + 4
    data_at = bits_at + 2 * samples
    out = bytearray(b"II*\0" + struct.pack("<IH", directory, len(entries)))
    for tag, kind, count, value in entries:
        if tag == 258:
            packed = struct.pack("<I", bits_at)
        elif tag == 324:
            packed = struct.pack("<I", data_at)
        elif kind == 3:
            packed = struct.pack("<HH", value, 0)
        else:
            packed = struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, count) + packed
    out += struct.pack("<I", 0) + struct.pack("<" + "H" * samples, *([bits] * samples)) + data
    return bytes(out)


FIXTURES = {
    "huge-tiles.tif": lambda: tiled_tiff(16, 16, 65536),
    "huge-tiles-16-bit-alpha.tif": lambda: tiled_tiff(16, 16, 65536, bits=16, samples=4, extra=2),
    "large-tile.tif": lambda: tiled_tiff(16, 16, 1024, deflate=True),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
    os.makedirs(folder, exist_ok=True)
    for name, make in FIXTURES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
