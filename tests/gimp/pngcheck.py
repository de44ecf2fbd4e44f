#!/usr/bin/env python3
"""PNG checks for the GIMP plug-in's tests, with nothing but the standard library: reads 8-bit
grey, RGB and RGBA PNGs (as GIMP and zelfire write them) and compares them pixel by pixel.

  pngcheck.py same A B                     A and B hold the same pixels
  pngcheck.py differ A B                   A and B differ somewhere
  pngcheck.py selection ORIG OUT REF MASK  OUT equals REF where MASK is 255, ORIG where it is 0,
                                           and lies between the two where it is partly selected
  pngcheck.py alpha IN OUT                 writes IN (RGB) with an alpha that fades across it
  pngcheck.py bounds MASK                  prints X,Y,W,H of the selected (non-zero) pixels of a grey mask
  pngcheck.py info A                       size, channels and the count of each mask value kind
Exit status 0 when the check holds; a line says what was found."""
import struct
import sys
import zlib


def read_png(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(f'{path}: not a PNG')
    pos, idat, header = 8, [], None
    while pos + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat.append(body)
        elif kind == b'IEND':
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ValueError(f'{path}: only 8-bit grey, RGB and RGBA without interlace (depth {depth}, type {colour})')
    raw = zlib.decompress(b''.join(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = prev[i]
                c = prev[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, channels, b''.join(rows)


def write_png(path, width, height, channels, pixels):
    colour = {1: 0, 3: 2, 4: 6}[channels]
    stride = width * channels
    raw = b''.join(b'\x00' + pixels[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, colour, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


def main(argv):
    what = argv[1] if len(argv) > 1 else ''
    if what in ('same', 'differ') and len(argv) == 4:
        a, b = read_png(argv[2]), read_png(argv[3])
        if a[:3] != b[:3]:
            print(f'{argv[2]} is {a[0]}x{a[1]}x{a[2]}, {argv[3]} {b[0]}x{b[1]}x{b[2]}')
            return 1
        n = a[2]
        differing = sum(1 for i in range(0, len(a[3]), n) if a[3][i:i + n] != b[3][i:i + n])
        print(f'{differing} of {a[0] * a[1]} pixels differ')
        return 0 if (differing == 0) == (what == 'same') else 1
    if what == 'selection' and len(argv) == 6:
        orig, out, ref, mask = (read_png(p) for p in argv[2:6])
        w, h, n, _ = orig
        if out[:3] != (w, h, n) or ref[:3] != (w, h, n) or mask[:2] != (w, h) or mask[2] != 1:
            print('the images do not match in size or channels (the mask must be grey)')
            return 1
        o, g, r, m = orig[3], out[3], ref[3], mask[3]
        counts = {'inside': 0, 'outside': 0, 'edge': 0}
        bad = {'inside': 0, 'outside': 0, 'edge': 0}
        burning = 0
        for p in range(w * h):
            s = slice(p * n, p * n + n)
            v = m[p]
            kind = 'inside' if v == 255 else 'outside' if v == 0 else 'edge'
            counts[kind] += 1
            if kind == 'inside':
                ok = g[s] == r[s]
                burning += g[s] != o[s]
            elif kind == 'outside':
                ok = g[s] == o[s]
            else:
                ok = all(min(a, b) - 1 <= c <= max(a, b) + 1 for a, b, c in zip(o[s], r[s], g[s]))
            bad[kind] += not ok
        print('selected %d (%d differ from the reference, %d burn), unselected %d (%d changed), '
              'edge %d (%d outside the blend)' % (counts['inside'], bad['inside'], burning, counts['outside'],
                                                  bad['outside'], counts['edge'], bad['edge']))
        return 0 if not any(bad.values()) and burning > 0 and counts['inside'] > 0 else 1
    if what == 'alpha' and len(argv) == 4:
        w, h, n, px = read_png(argv[2])
        if n != 3:
            print(f'{argv[2]}: not RGB')
            return 1
        out = bytearray()
        for y in range(h):
            for x in range(w):
                out += px[(y * w + x) * 3:(y * w + x) * 3 + 3]
                out.append(max(1, min(255, 255 - (x - w // 3) * 255 // (w // 3 + 1))))
        write_png(argv[3], w, h, 4, bytes(out))
        print(f'{argv[3]}: {w}x{h} with alpha')
        return 0
    if what == 'bounds' and len(argv) == 3:
        w, h, n, px = read_png(argv[2])
        if n != 1:
            print(f'{argv[2]}: not a grey mask')
            return 1
        xs = [p % w for p in range(w * h) if px[p]]
        ys = [p // w for p in range(w * h) if px[p]]
        if not xs:
            print(f'{argv[2]}: nothing selected')
            return 1
        print(f'{min(xs)},{min(ys)},{max(xs) - min(xs) + 1},{max(ys) - min(ys) + 1}')
        return 0
    if what == 'info' and len(argv) == 3:
        w, h, n, px = read_png(argv[2])
        line = f'{w}x{h}, {n} channels'
        if n == 1:
            line += ', %d at 0, %d at 255, %d between' % (px.count(0), px.count(255), len(px) - px.count(0) - px.count(255))
        print(line)
        return 0
    print(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
