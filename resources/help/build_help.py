#!/usr/bin/env python3
"""Builds the user's help, "vedu2ps.pdf", from vedu2ps.html and help.css with weasyprint.

  build_help.py PICTURES SHOTS OUT.pdf

PICTURES holds the fires that make_pictures.sh renders (every one of them must be there).
SHOTS holds the pictures of the real dialogs (scripts/screenshots.sh): dialog-page1.png and
dialog-page2.png get numbered marks that the text refers to; about.png and open-preview.png are
shown as they are. A missing picture of a dialog becomes a framed note in the document instead of
a broken image, and is named on standard error.
"""
import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Where the dialog's client area starts in a picture of the whole window (frame and caption),
# and the numbered marks, at points of the dialog's own layout (pixels from its top-left corner).
CLIENT_ORIGIN = (4, 23)
MARKS = {
    "dialog-page1": [
        (1, 6, 3), (2, 192, 3), (3, 331, 7), (4, 12, 32), (5, 8, 190), (6, 96, 190),
        (7, 4, 242), (8, 104, 268), (9, 203, 268), (10, 302, 268), (11, 401, 268),
        (12, 172, 37), (13, 336, 37), (14, 470, 128), (15, 4, 179),
    ],
    "dialog-page2": [
        (1, 172, 37), (2, 338, 37), (3, 330, 72), (4, 404, 72), (5, 172, 195),
        (6, 252, 193), (7, 336, 160), (8, 96, 190),
    ],
}
SCALE = 2
PNG_NO_DATES = ["-define", "png:exclude-chunk=date,time"]  # the same picture gives the same bytes


def annotate(src, dst, marks):
    """The picture twice as large (sharp pixels), with a numbered disc at every mark."""
    draw = []
    for number, x, y in marks:
        cx = (x + CLIENT_ORIGIN[0]) * SCALE + 11
        cy = (y + CLIENT_ORIGIN[1]) * SCALE + 11
        draw += ["-fill", "#1e6fd9", "-stroke", "white", "-strokewidth", "2",
                 "-draw", "circle %d,%d %d,%d" % (cx, cy, cx + 11, cy),
                 "-stroke", "none", "-fill", "white", "-pointsize", "12" if number > 9 else "14",
                 "-annotate", "+%d+%d" % (cx - (7 if number > 9 else 4), cy + 5), str(number)]
    subprocess.run(["convert", src, "-filter", "point", "-resize", "%d%%" % (SCALE * 100),
                    "-font", "DejaVu-Sans-Bold"] + draw + PNG_NO_DATES + [dst], check=True)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    pictures, shots, out = (os.path.abspath(a) for a in sys.argv[1:])
    stage = tempfile.mkdtemp(prefix="zel-help-")
    try:
        shutil.copytree(pictures, os.path.join(stage, "pictures"))
        os.mkdir(os.path.join(stage, "shots"))
        html = open(os.path.join(HERE, "vedu2ps.html"), encoding="utf-8").read()

        missing_pictures = [p for p in re.findall(r'src="pictures/([^"]+)"', html)
                            if not os.path.isfile(os.path.join(pictures, p))]
        if missing_pictures:
            sys.exit("build_help.py: pictures missing in %s: %s" % (pictures, ", ".join(missing_pictures)))

        def shot(match):
            classes, name, alt = match.group(1), match.group(2), match.group(3)
            src = os.path.join(shots, name + ".png")
            dst = os.path.join(stage, "shots", name + ".png")
            if not os.path.isfile(src):
                sys.stderr.write("build_help.py: no picture %s; the help shows a note instead\n" % src)
                return '<div class="missing-shot"><p>%s</p><p class="note">This picture is not part of ' \
                       'this edition of the help.</p></div>' % alt
            if name in MARKS:
                annotate(src, dst, MARKS[name])
            else:
                subprocess.run(["convert", src, "-filter", "point", "-resize", "%d%%" % (SCALE * 100)]
                               + PNG_NO_DATES + [dst], check=True)
            return '<img class="%s" src="shots/%s.png" alt="%s">' % (classes, name, alt)

        pattern = r'<img class="(shot[a-z0-9 ]*)" src="shots/([a-z0-9-]+)\.png" alt="([^"]*)">'
        if len(re.findall(pattern, html)) != html.count('src="shots/'):
            sys.exit("build_help.py: write every picture of a dialog as <img class=\"shot\" src=... alt=...>")
        html = re.sub(pattern, shot, html)
        # Everything goes into one self-contained page (pictures as data, the style inline), so
        # that the same sources give the same PDF wherever they are built.
        def embed(match):
            with open(os.path.join(stage, match.group(1)), "rb") as f:
                return 'src="data:image/png;base64,%s"' % base64.b64encode(f.read()).decode()

        html = re.sub(r'src="((?:pictures|shots)/[^"]+\.png)"', embed, html)
        css = open(os.path.join(HERE, "help.css"), encoding="utf-8").read()
        html = html.replace('<link rel="stylesheet" href="help.css">', "<style>\n%s</style>" % css)
        # The fonts' subsets carry a time stamp: a fixed one, unless the caller sets it.
        env = dict(os.environ, SOURCE_DATE_EPOCH=os.environ.get("SOURCE_DATE_EPOCH", "1704067200"))
        result = subprocess.run(["weasyprint", "--base-url", stage, "-", out], input=html,
                                stderr=subprocess.PIPE, text=True, env=env)
        problems = [l for l in result.stderr.splitlines() if l.strip()]
        for line in problems:
            sys.stderr.write("weasyprint: %s\n" % line)
        if result.returncode != 0 or problems:
            sys.exit("build_help.py: weasyprint could not make %s" % out)
    finally:
        shutil.rmtree(stage, ignore_errors=True)


if __name__ == "__main__":
    main()
