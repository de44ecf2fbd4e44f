// Glyph data of the two faces and their rasterisation.
#include "tools/artgen/fonts.h"
#include <string.h>
#include "tools/artgen/artmath.h"

namespace art {

// ---- Stroke face ------------------------------------------------------------------------------
// Units: capitals 10 high, small letters 7, descenders to -3, y upwards from the baseline.
// Paths: "M x y" starts a line, "L x y" continues it, "A cx cy rx ry from to" continues it with
// an elliptic arc (degrees, counter-clockwise when to > from).
struct StrokeGlyph {
    char ch;
    // Width in glyph units before scaling; glyphAdvance adds the stroke and the spacing, so a
    // glyph with zero advance still takes space.
    double advance;
    // Commands in the syntax described above, parsed again by glyphStrokes each time the glyph is
    // drawn.
    const char* path;
};

// Searched linearly; the first entry for a character wins.
static const StrokeGlyph kStrokeGlyphs[] = {
    {' ', 3.2, ""},
    {'.', 0.0, "M0 0 L0 0.3"},
    {',', 0.8, "M0.8 0.4 L0 -1.6"},
    {'-', 4.0, "M0 4 L4 4"},
    {'+', 6.0, "M0 4 L6 4 M3 1 L3 7"},
    {':', 0.0, "M0 0 L0 0.3 M0 6.2 L0 6.5"},
    {'/', 5.0, "M0 -1 L5 11"},
    {'(', 2.0, "A4.4 4 4.4 7 125 235"},
    {')', 2.0, "A-2.4 4 4.4 7 55 -55"},
    {'\'', 0.0, "M0 10 L0 7.6"},
    {'!', 0.0, "M0 10 L0 3 M0 0 L0 0.3"},
    {'A', 8.0, "M0 0 L4 10 L8 0 M1.5 3.6 L6.5 3.6"},
    {'B', 6.7, "M0 5.2 L3.8 5.2 A3.8 7.6 2.4 2.4 -90 90 L0 10 L0 0 L4.1 0 A4.1 2.6 2.6 2.6 -90 90 L0 5.2"},
    {'C', 7.4, "A4.3 5 4.3 5 45 315"},
    {'D', 7.2, "M0 0 L0 10 L2.6 10 A2.6 5 4.6 5 90 -90 L0 0"},
    {'E', 6.0, "M6 10 L0 10 L0 0 L6 0 M0 5.1 L4.8 5.1"},
    {'F', 5.8, "M5.8 10 L0 10 L0 0 M0 5.1 L4.6 5.1"},
    {'G', 8.6, "A4.3 5 4.3 5 45 360 L5.2 5"},
    {'H', 7.2, "M0 0 L0 10 M7.2 0 L7.2 10 M0 5.1 L7.2 5.1"},
    {'I', 2.6, "M0 10 L2.6 10 M1.3 10 L1.3 0 M0 0 L2.6 0"},
    {'J', 5.2, "M5.2 10 L5.2 2.8 A2.6 2.8 2.6 2.8 0 -170"},
    {'K', 6.8, "M0 0 L0 10 M6.8 10 L0 3.4 M2.4 5.7 L6.8 0"},
    {'L', 5.8, "M0 10 L0 0 L5.8 0"},
    {'M', 9.2, "M0 0 L0 10 L4.6 2.6 L9.2 10 L9.2 0"},
    {'N', 7.2, "M0 0 L0 10 L7.2 0 L7.2 10"},
    {'O', 9.0, "A4.5 5 4.5 5 0 360"},
    {'P', 6.8, "M0 0 L0 10 L4 10 A4 7.3 2.7 2.7 90 -90 L0 4.6"},
    {'Q', 9.2, "A4.5 5 4.5 5 0 360 M5.6 2.6 L9.2 -0.6"},
    {'R', 7.0, "M0 0 L0 10 L4 10 A4 7.3 2.7 2.7 90 -90 L0 4.6 M3.8 4.6 L7 0"},
    {'S', 6.8, "A3.4 7.5 3.2 2.5 25 270 A3.4 2.5 3.4 2.5 90 -155"},
    {'T', 7.6, "M0 10 L7.6 10 M3.8 10 L3.8 0"},
    {'U', 7.0, "M0 10 L0 3.5 A3.5 3.5 3.5 3.5 180 360 L7 10"},
    {'V', 8.0, "M0 10 L4 0 L8 10"},
    {'W', 11.0, "M0 10 L2.75 0 L5.5 10 L8.25 0 L11 10"},
    {'X', 7.2, "M0 0 L7.2 10 M0 10 L7.2 0"},
    {'Y', 7.6, "M0 10 L3.8 5 L7.6 10 M3.8 5 L3.8 0"},
    {'Z', 7.0, "M0 10 L7 10 L0 0 L7 0"},
    {'0', 6.8, "A3.4 5 3.4 5 0 360"},
    {'1', 3.2, "M0.2 7.8 L3.2 10 L3.2 0"},
    {'2', 6.8, "A3.4 6.7 3.3 3.3 160 -38 L0 0 L6.8 0"},
    {'3', 6.8, "A3.4 7.5 3.1 2.5 150 -90 A3.4 2.6 3.4 2.6 90 -150"},
    {'4', 7.2, "M5.4 0 L5.4 10 L0 3 L7.2 3"},
    {'5', 6.8, "M6.2 10 L1.4 10 L1.1 5.6 A3.5 3.3 3.4 3.3 136 -150"},
    {'6', 6.8, "M5.4 10 L0.5 4.3 M6.8 3.2 A3.4 3.2 3.4 3.2 0 360"},
    {'7', 6.8, "M0 10 L6.8 10 L2.2 0"},
    {'8', 6.8, "M6.3 7.6 A3.4 7.6 2.9 2.4 0 360 M6.8 2.6 A3.4 2.6 3.4 2.6 0 360"},
    {'9', 6.8, "M6.8 6.8 A3.4 6.8 3.4 3.2 0 360 M6.7 5.9 L1.4 0"},
    {'a', 6.4, "M6.4 3.5 A3.2 3.5 3.2 3.5 0 360 M6.4 7 L6.4 0"},
    {'b', 6.6, "M0 10 L0 0 M6.6 3.5 A3.3 3.5 3.3 3.5 0 360"},
    {'c', 6.2, "A3.4 3.5 3.4 3.5 45 315"},
    {'d', 6.6, "M6.6 10 L6.6 0 M6.6 3.5 A3.3 3.5 3.3 3.5 0 360"},
    {'e', 6.6, "M0.1 3.5 L6.6 3.5 A3.3 3.5 3.3 3.5 0 315"},
    {'f', 4.6, "A3.6 8 1.6 2 50 180 L2 0 M0 7 L4.4 7"},
    {'g', 6.6, "M6.6 3.5 A3.3 3.5 3.3 3.5 0 360 M6.6 7 L6.6 -0.8 A3.3 -0.8 3.3 2.2 0 -165"},
    {'h', 6.4, "M0 10 L0 0 M0 4 A3.2 4 3.2 3 180 0 L6.4 0"},
    {'i', 0.0, "M0 0 L0 7 M0 9.3 L0 9.6"},
    {'j', 2.0, "M2 7 L2 -1.6 A0.4 -1.6 1.6 1.4 0 -150 M2 9.3 L2 9.6"},
    {'k', 5.8, "M0 10 L0 0 M5.6 7 L0 2.4 M1.9 4 L5.8 0"},
    {'l', 0.0, "M0 10 L0 0"},
    {'m', 9.6, "M0 0 L0 7 M0 4.6 A2.4 4.6 2.4 2.4 180 0 L4.8 0 M4.8 4.6 A7.2 4.6 2.4 2.4 180 0 L9.6 0"},
    {'n', 6.4, "M0 0 L0 7 M0 4 A3.2 4 3.2 3 180 0 L6.4 0"},
    {'o', 6.8, "A3.4 3.5 3.4 3.5 0 360"},
    {'p', 6.6, "M0 7 L0 -3 M6.6 3.5 A3.3 3.5 3.3 3.5 0 360"},
    {'q', 6.6, "M6.6 7 L6.6 -3 M6.6 3.5 A3.3 3.5 3.3 3.5 0 360"},
    {'r', 5.1, "M0 0 L0 7 M0 3.6 A3.8 3.6 3.8 3.4 180 70"},
    {'s', 6.0, "A3 5.25 2.8 1.75 15 270 A3 1.75 3 1.75 90 -160"},
    {'t', 4.4, "M1.6 9.4 L1.6 1.6 A3.4 1.6 1.8 1.6 180 290 M0 7 L4.2 7"},
    {'u', 6.4, "M0 7 L0 3 A3.2 3 3.2 3 180 360 M6.4 7 L6.4 0"},
    {'v', 6.2, "M0 7 L3.1 0 L6.2 7"},
    {'w', 9.2, "M0 7 L2.3 0 L4.6 7 L6.9 0 L9.2 7"},
    {'x', 6.0, "M0 0 L6 7 M0 7 L6 0"},
    {'y', 6.4, "M0 7 L3.2 0 M6.4 7 L2 -3"},
    {'z', 6.0, "M0 7 L6 7 L0 0 L6 0"},
};

// Returns nullptr for characters without an entry; callers then draw nothing for them but still
// advance the pen.
static const StrokeGlyph* findStrokeGlyph(char c) {
    for (const StrokeGlyph& g : kStrokeGlyphs)
        if (g.ch == c) return &g;
    return nullptr;
}

// Decimal numbers parsed by hand: mantissa and power of ten as exact integers, one division.
static const char* parseNumber(const char* p, double* out) {
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // Example: "-2.45" gives mantissa 245 and scale 100, so v = 2.45, and the sign is applied at
    // the end. Digits and one point are consumed until any other character; a number with no
    // digits yields 0.
    long long mantissa = 0, scale = 1;
    bool fraction = false;
    for (; (*p >= '0' && *p <= '9') || *p == '.'; ++p) {
        if (*p == '.') {
            fraction = true;
            continue;
        }
        mantissa = mantissa * 10 + (*p - '0');
        if (fraction) scale *= 10;
    }
    double v = (double)mantissa / (double)scale;
    *out = negative ? -v : v;
    // Returns the position just after the number, so calls can be chained along the path.
    return p;
}

// A point in glyph units, with y upward from the baseline.
struct PathPoint {
    double x, y;
};

// Appends the strokes of one glyph in glyph units (no transform).
static void glyphStrokes(const char* path, std::vector<std::vector<PathPoint>>& lines) {
    // Each M opens a new polyline, while L and A extend the last one. Either opens a line first if
    // none exists yet, so a path may begin with A, as several glyphs do.
    const char* p = path;
    while (*p) {
        while (*p == ' ') ++p;
        char cmd = *p;
        if (!cmd) break;
        ++p;
        if (cmd == 'M' || cmd == 'L') {
            double x, y;
            p = parseNumber(p, &x);
            p = parseNumber(p, &y);
            if (cmd == 'M' || lines.empty()) lines.push_back({});
            lines.back().push_back(PathPoint{x, y});
        } else if (cmd == 'A') {
            double cx, cy, rx, ry, from, to;
            p = parseNumber(p, &cx);
            p = parseNumber(p, &cy);
            p = parseNumber(p, &rx);
            p = parseNumber(p, &ry);
            p = parseNumber(p, &from);
            p = parseNumber(p, &to);
            if (lines.empty()) lines.push_back({});
            // About one step per 7.5 degrees, plus two. A full circle gives 360 / 7.5 + 2 = 50
            // steps and 51 points; an arc of zero span still gives 3 coincident points.
            int steps = (int)(fabs(to - from) / 7.5) + 2;
            for (int i = 0; i <= steps; ++i) {
                // Both ends of the arc are included, so the arc joins exactly onto the point that
                // follows it.
                double a = degToRad(from + (to - from) * i / steps);
                lines.back().push_back(PathPoint{cx + rx * detCos(a), cy + ry * detSin(a)});
            }
        }
    }
}

static double glyphAdvance(char c, const StrokeStyle& s) {
    const StrokeGlyph* g = findStrokeGlyph(c);
    double units = g ? g->advance : 5.0;
    return units * s.capHeight / 10.0 + s.stroke + s.spacing;
}

// Sum of the advances without the spacing after the last character; with the numbers above, "AA"
// measures 21 - 1 = 20. Empty text measures 0.
double strokeTextWidth(const char* text, const StrokeStyle& style) {
    size_t n = strlen(text);
    if (n == 0) return 0.0;
    double w = 0.0;
    for (size_t i = 0; i < n; ++i) w += glyphAdvance(text[i], style);
    return w - style.spacing;
}

void strokeTextSegments(const char* text, const StrokeStyle& style, double x, double baseline,
                        std::vector<Segment>& out) {
    double unit = style.capHeight / 10.0;
    // Starting half a stroke in keeps the round cap of a stroke at glyph x = 0 from reaching left
    // of x.
    double pen = x + style.stroke / 2.0;
    for (const char* c = text; *c; ++c) {
        const StrokeGlyph* g = findStrokeGlyph(*c);
        if (g) {
            std::vector<std::vector<PathPoint>> lines;
            glyphStrokes(g->path, lines);
            for (const auto& line : lines)
                for (size_t i = 0; i < line.size(); ++i) {
                    const PathPoint& a = line[i];
                    // The last point pairs with itself, giving a zero-length segment that draws
                    // only a round dot; this is what makes a single-point line visible.
                    const PathPoint& b = line[i + 1 < line.size() ? i + 1 : i];
                    // Glyph y grows upward while image y grows downward, hence baseline minus y;
                    // slant shears x in proportion to the height above the baseline.
                    double ay = a.y * unit, by = b.y * unit;
                    out.push_back(Segment{pen + a.x * unit + ay * style.slant, baseline - ay,
                                          pen + b.x * unit + by * style.slant, baseline - by});
                }
        }
        // The pen advances even for characters without glyph data, matching strokeTextWidth.
        pen += glyphAdvance(*c, style);
    }
}

Mask strokeTextMask(int w, int h, const char* text, const StrokeStyle& style, double x, double baseline) {
    std::vector<Segment> segs;
    strokeTextSegments(text, style, x, baseline, segs);
    // The half width is half the stroke, so each line is drawn one stroke wide.
    return segmentsMask(w, h, segs, style.stroke / 2.0);
}

Mask strokeTextMaskCentred(int w, int h, const char* text, const StrokeStyle& style, double cx, double baseline) {
    // Starts half the measured width to the left of cx; the measured width leaves out the trailing
    // spacing, so the centring is not pulled to the left.
    return strokeTextMask(w, h, text, style, cx - strokeTextWidth(text, style) / 2.0, baseline);
}

// ---- Pixel face -------------------------------------------------------------------------------
struct PixelGlyph {
    char ch;
    // Seven rows, top row first; '#' marks a lit cell, and the length of the first row gives the
    // glyph's width in cells.
    const char* rows[7];
};

// Searched linearly, like the stroke table; the first entry for a character wins.
static const PixelGlyph kPixelGlyphs[] = {
    {' ', {"...", "...", "...", "...", "...", "...", "..."}},
    {'-', {"...", "...", "...", "###", "...", "...", "..."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"####", "#...", "#...", "###.", "#...", "#...", "####"}},
    {'F', {"####", "#...", "#...", "###.", "#...", "#...", "#..."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'J', {"..###", "....#", "....#", "....#", "#...#", "#...#", ".###."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#...", "#...", "#...", "#...", "#...", "#...", "####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "##..#", "#.#.#", "#..##", "#..##", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
};

static const PixelGlyph* findPixelGlyph(char c) {
    for (const PixelGlyph& g : kPixelGlyphs)
        if (g.ch == c) return &g;
    return nullptr;
}

// A character without an entry takes the width of five cells and draws nothing.
static int pixelGlyphWidth(const PixelGlyph* g) { return g ? (int)strlen(g->rows[0]) : 5; }

// Each glyph plus one blank column, all multiplied by scale, minus the gap after the last glyph.
// Example: "A1" at scale 2 gives (5 + 1) * 2 + (3 + 1) * 2 - 2 = 18. Empty text gives 0.
int pixelTextWidth(const char* text, int scale) {
    int w = 0;
    for (const char* c = text; *c; ++c) w += (pixelGlyphWidth(findPixelGlyph(*c)) + 1) * scale;
    return w > 0 ? w - scale : 0;
}

// Each lit cell becomes a scale-by-scale block of full coverage, with no anti-aliasing; top is the
// upper edge of row 0, not a baseline.
Mask pixelTextMask(int w, int h, const char* text, int x, int top, int scale) {
    Mask m = makeMask(w, h);
    int pen = x;
    for (const char* c = text; *c; ++c) {
        const PixelGlyph* g = findPixelGlyph(*c);
        int gw = pixelGlyphWidth(g);
        if (g)
            for (int r = 0; r < 7; ++r)
                for (int col = 0; col < gw; ++col) {
                    if (g->rows[r][col] != '#') continue;
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx) {
                            int px = pen + col * scale + sx, py = top + r * scale + sy;
                            // Blocks falling outside the mask are clipped, so text may start or
                            // run off the canvas.
                            if (px >= 0 && py >= 0 && px < w && py < h) m.v[(size_t)py * w + px] = 1.0;
                        }
                }
        // Uses the same advance as pixelTextWidth, so the measured and drawn widths agree.
        pen += (gw + 1) * scale;
    }
    return m;
}

} // namespace art
