// Drawing surface of the artwork generator: a premultiplied RGBA canvas in doubles, coverage masks
// made from signed distances (so edges come out anti-aliased), and the flattening of a canvas onto
// its key colour.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <vector>

namespace art {

struct Rgb {
    double r, g, b; // 0..255
};
struct Rgb8 {
    uint8_t r, g, b;
};
struct Px {
    double r, g, b, a; // colour premultiplied by a
};
struct Canvas {
    int width = 0, height = 0;
    std::vector<Px> px;
};
struct Mask {
    int width = 0, height = 0;
    std::vector<double> v; // coverage 0..1
};
// A stroke from a to b with round caps.
struct Segment {
    double ax, ay, bx, by;
};
struct RampStop {
    double at;
    Rgb colour;
};
// An opaque picture, top row first, red-green-blue bytes.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

inline Rgb rgb(int r, int g, int b) { return Rgb{(double)r, (double)g, (double)b}; }
Rgb mixRgb(Rgb a, Rgb b, double t);
Rgb scaleRgb(Rgb c, double f);
Rgb rampColour(const RampStop* stops, int count, double t);

Canvas makeCanvas(int w, int h);
Mask makeMask(int w, int h);

// Masks; pixel (x, y) has its centre at (x + 0.5, y + 0.5).
Mask roundRectMask(int w, int h, double x0, double y0, double x1, double y1, double radius);
Mask ellipseMask(int w, int h, double cx, double cy, double rx, double ry);
Mask circleMask(int w, int h, double cx, double cy, double r);
Mask ringMask(int w, int h, double cx, double cy, double rOuter, double rInner);
Mask segmentsMask(int w, int h, const std::vector<Segment>& segs, double halfWidth);
Mask polygonMask(int w, int h, const double* xy, int points); // even-odd, 4x4 supersampled
Mask maskUnion(const Mask& a, const Mask& b);
Mask maskMinus(const Mask& a, const Mask& b);
Mask maskIntersect(const Mask& a, const Mask& b);
Mask maskScaled(const Mask& a, double f); // coverage times f, clamped
Mask blurMask(const Mask& m, int radius, int passes);
Mask shiftMask(const Mask& m, int dx, int dy);
// Coverage grown by about `radius` pixels (a blurred copy, steepened).
Mask growMask(const Mask& m, int radius);

// Painting (source over destination).
void paintSolid(Canvas& c, const Mask& m, Rgb colour, double opacity = 1.0);
// colourAt(x, y) gives the colour of each covered pixel.
template <class F>
void paintShaded(Canvas& c, const Mask& m, F colourAt, double opacity = 1.0) {
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            double a = m.v[(size_t)y * m.width + x] * opacity;
            if (a <= 0.0) continue;
            Rgb s = colourAt(x, y);
            Px& d = c.px[(size_t)y * c.width + x];
            d.r = s.r * a + d.r * (1.0 - a);
            d.g = s.g * a + d.g * (1.0 - a);
            d.b = s.b * a + d.b * (1.0 - a);
            d.a = a + d.a * (1.0 - a);
        }
}
// Adds light: the colour times coverage times strength, on opaque pixels.
void paintAdd(Canvas& c, const Mask& m, Rgb colour, double strength);

// The picture over its key colour: pixels with less coverage than alphaCut become the key; a
// drawn pixel that rounds to the key colour is moved one step off it, so only the background
// carries the key; pixel (0, 0) is always the key.
RgbImage flattenCanvas(const Canvas& c, Rgb8 key, double alphaCut);

} // namespace art
