#!/usr/bin/env python3
"""Where to look at a render at 1:1: the place whose window holds fire on about half its pixels,
so that a crop shows the edge of a flame rather than the inside of one or no fire at all.

  fire_spot.py PHOTO RENDER WINDOW_SHARE

prints the window's centre as shares of the width and height ("0.42 0.31"). WINDOW_SHARE is the
window's width as a share of the picture's (its height keeps the picture's proportions)."""
import subprocess
import sys

photo, render, share = sys.argv[1], sys.argv[2], float(sys.argv[3])
W, H = 240, 150


def grey(args):
    data = subprocess.run(["convert"] + args + ["-depth", "8", "gray:-"], check=True,
                          capture_output=True).stdout
    return data


# Changed pixels, on a small grid: 1 where the render differs from the photo.
diff = grey([photo, render, "-resize", "%dx%d!" % (W, H), "-compose", "difference", "-composite",
             "-separate", "-evaluate-sequence", "max", "-threshold", "6%"])
fire = [[1 if diff[y * W + x] else 0 for x in range(W)] for y in range(H)]
w = max(2, int(W * share))
h = max(2, int(H * share))
best, spot = None, (0.5, 0.5)
for y in range(0, H - h + 1):
    for x in range(0, W - w + 1, 2):
        n = sum(sum(fire[y + j][x:x + w]) for j in range(0, h, 2)) * 2
        score = abs(n / float(w * h) - 0.5)
        if best is None or score < best:
            best, spot = score, ((x + w / 2.0) / W, (y + h / 2.0) / H)
print("%.3f %.3f" % spot)
