// Masks by signed distance and source-over painting for the artwork generator.
#include "tools/artgen/canvas.h"
#include "tools/artgen/artmath.h"

namespace art {

Rgb mixRgb(Rgb a, Rgb b, double t) { return Rgb{lerpd(a.r, b.r, t), lerpd(a.g, b.g, t), lerpd(a.b, b.b, t)}; }
Rgb scaleRgb(Rgb c, double f) { return Rgb{c.r * f, c.g * f, c.b * f}; }

// Piecewise-linear ramp over stops whose at values ascend; t before the first stop or after the
// last takes that end's colour. Example: with stops 0 black and 1 white, t = 0.25 mixes a quarter
// of the way toward white. Two stops at the same position make a hard step to the later colour (f
// = 1). count must be at least 1.
Rgb rampColour(const RampStop* stops, int count, double t) {
    if (t <= stops[0].at) return stops[0].colour;
    for (int i = 1; i < count; ++i)
        if (t <= stops[i].at) {
            double span = stops[i].at - stops[i - 1].at;
            double f = span > 0.0 ? (t - stops[i - 1].at) / span : 1.0;
            return mixRgb(stops[i - 1].colour, stops[i].colour, f);
        }
    return stops[count - 1].colour;
}

Canvas makeCanvas(int w, int h) {
    Canvas c;
    c.width = w;
    c.height = h;
    c.px.assign((size_t)w * h, Px{0.0, 0.0, 0.0, 0.0});
    return c;
}

Mask makeMask(int w, int h) {
    Mask m;
    m.width = w;
    m.height = h;
    m.v.assign((size_t)w * h, 0.0);
    return m;
}

// Turns a signed distance (negative inside) into coverage across a one-pixel band: -0.5 or less is
// full, 0 is half, and 0.5 or more is empty.
static double coverageOf(double distance) { return clampd(0.5 - distance, 0.0, 1.0); }

Mask roundRectMask(int w, int h, double x0, double y0, double x1, double y1, double radius) {
    Mask m = makeMask(w, h);
    double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
    // The half extents are shrunk by the radius; the distance is then that of a sharp box of these
    // extents, minus the radius, which rounds the corners.
    double hx = (x1 - x0) / 2.0 - radius, hy = (y1 - y0) / 2.0 - radius;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double qx = fabs(x + 0.5 - cx) - hx, qy = fabs(y + 0.5 - cy) - hy;
            double ox = qx > 0.0 ? qx : 0.0, oy = qy > 0.0 ? qy : 0.0;
            double inside = qx > qy ? qx : qy;
            // Outside the inner box, the length of the positive parts gives the corner distance;
            // inside it, the larger (less negative) of qx and qy gives the distance to the nearest
            // edge.
            double d = sqrt(ox * ox + oy * oy) + (inside < 0.0 ? inside : 0.0) - radius;
            m.v[(size_t)y * w + x] = coverageOf(d);
        }
    return m;
}

Mask ellipseMask(int w, int h, double cx, double cy, double rx, double ry) {
    Mask m = makeMask(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            double k = sqrt(dx * dx + dy * dy);
            // Distance approximated through the smaller radius; exact for circles.
            double d = (k - 1.0) * (rx < ry ? rx : ry);
            m.v[(size_t)y * w + x] = coverageOf(d);
        }
    return m;
}

Mask circleMask(int w, int h, double cx, double cy, double r) { return ellipseMask(w, h, cx, cy, r, r); }

Mask ringMask(int w, int h, double cx, double cy, double rOuter, double rInner) {
    // Subtracting multiplies the outer coverage by one minus the inner, so both edges of the ring
    // stay anti-aliased.
    return maskMinus(circleMask(w, h, cx, cy, rOuter), circleMask(w, h, cx, cy, rInner));
}

Mask segmentsMask(int w, int h, const std::vector<Segment>& segs, double halfWidth) {
    Mask m = makeMask(w, h);
    for (const Segment& s : segs) {
        // Only a box around each segment is visited; halfWidth plus one pixel covers the band
        // where coverage fades to zero, and the box is clamped to the mask.
        double minX = (s.ax < s.bx ? s.ax : s.bx) - halfWidth - 1.0;
        double maxX = (s.ax > s.bx ? s.ax : s.bx) + halfWidth + 1.0;
        double minY = (s.ay < s.by ? s.ay : s.by) - halfWidth - 1.0;
        double maxY = (s.ay > s.by ? s.ay : s.by) + halfWidth + 1.0;
        int x0 = (int)floor(minX), x1 = (int)ceil(maxX), y0 = (int)floor(minY), y1 = (int)ceil(maxY);
        if (x0 < 0) x0 = 0;
        if (y0 < 0) y0 = 0;
        if (x1 > w - 1) x1 = w - 1;
        if (y1 > h - 1) y1 = h - 1;
        double ex = s.bx - s.ax, ey = s.by - s.ay, len2 = ex * ex + ey * ey;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                double px = x + 0.5 - s.ax, py = y + 0.5 - s.ay;
                // t projects the pixel centre onto the segment and is clamped to its ends, which
                // gives round caps; a zero-length segment yields a disc around a.
                double t = len2 > 0.0 ? clampd((px * ex + py * ey) / len2, 0.0, 1.0) : 0.0;
                double dx = px - t * ex, dy = py - t * ey;
                double cov = coverageOf(sqrt(dx * dx + dy * dy) - halfWidth);
                double& v = m.v[(size_t)y * w + x];
                // Taking the maximum rather than a sum keeps joints where segments overlap no
                // denser than the stroke itself.
                if (cov > v) v = cov;
            }
    }
    return m;
}

static bool insidePolygon(const double* xy, int points, double x, double y) {
    bool in = false;
    for (int i = 0, j = points - 1; i < points; j = i++) {
        double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
        // Crossing test along a ray to the right; the first condition rejects horizontal edges, so
        // the division never sees yj equal to yi.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

Mask polygonMask(int w, int h, const double* xy, int points) {
    Mask m = makeMask(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    if (insidePolygon(xy, points, x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0)) ++hits;
            // Sixteen samples per pixel, so coverage moves in steps of 1/16.
            m.v[(size_t)y * w + x] = hits / 16.0;
        }
    return m;
}

// Masks are combined index by index over a's values, so b needs at least as many values as a;
// maskMinus and maskIntersect below follow the same rule.
Mask maskUnion(const Mask& a, const Mask& b) {
    Mask m = a;
    for (size_t i = 0; i < m.v.size(); ++i)
        if (b.v[i] > m.v[i]) m.v[i] = b.v[i];
    return m;
}

Mask maskMinus(const Mask& a, const Mask& b) {
    Mask m = a;
    for (size_t i = 0; i < m.v.size(); ++i) m.v[i] = a.v[i] * (1.0 - b.v[i]);
    return m;
}

Mask maskIntersect(const Mask& a, const Mask& b) {
    Mask m = a;
    for (size_t i = 0; i < m.v.size(); ++i) m.v[i] = a.v[i] * b.v[i];
    return m;
}

Mask maskScaled(const Mask& a, double f) {
    Mask m = a;
    for (double& v : m.v) v = clampd(v * f, 0.0, 1.0);
    return m;
}

// Box blur, separable, zero beyond the edges; a few passes approach a Gaussian.
Mask blurMask(const Mask& src, int radius, int passes) {
    Mask m = src;
    int w = m.width, h = m.height;
    std::vector<double> tmp((size_t)w * h);
    // The window sum is divided by the full window size even where the window reaches past the
    // edge, so coverage fades near the border. With radius 1, a single full pixel becomes 1/3
    // across three columns, then 1/9 over a 3x3 block after the vertical pass. With radius 0 or
    // zero passes, the mask comes back unchanged.
    double norm = 1.0 / (2 * radius + 1);
    for (int p = 0; p < passes; ++p) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double s = 0.0;
                for (int k = -radius; k <= radius; ++k) {
                    int xx = x + k;
                    if (xx >= 0 && xx < w) s += m.v[(size_t)y * w + xx];
                }
                tmp[(size_t)y * w + x] = s * norm;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double s = 0.0;
                for (int k = -radius; k <= radius; ++k) {
                    int yy = y + k;
                    if (yy >= 0 && yy < h) s += tmp[(size_t)yy * w + x];
                }
                m.v[(size_t)y * w + x] = s * norm;
            }
    }
    return m;
}

Mask shiftMask(const Mask& src, int dx, int dy) {
    Mask m = makeMask(src.width, src.height);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            // Content moves by (dx, dy); pixels uncovered by the shift stay zero, and those pushed
            // past the edge are dropped.
            int sx = x - dx, sy = y - dy;
            if (sx >= 0 && sy >= 0 && sx < m.width && sy < m.height)
                m.v[(size_t)y * m.width + x] = src.v[(size_t)sy * m.width + sx];
        }
    return m;
}

Mask growMask(const Mask& src, int radius) {
    Mask b = blurMask(src, radius, 1);
    // Multiplying by 2.5 makes any pixel whose blurred coverage reaches 0.4 full; the union keeps
    // every pixel at least as covered as it was in src.
    for (double& v : b.v) v = clampd(v * 2.5, 0.0, 1.0);
    return maskUnion(b, src);
}

void paintSolid(Canvas& c, const Mask& m, Rgb colour, double opacity) {
    // A shaded paint whose colour is the same for every pixel.
    paintShaded(c, m, [&](int, int) { return colour; }, opacity);
}

void paintAdd(Canvas& c, const Mask& m, Rgb colour, double strength) {
    for (size_t i = 0; i < c.px.size(); ++i) {
        double k = m.v[i] * strength;
        if (k <= 0.0) continue;
        Px& d = c.px[i];
        // Scaling by the destination alpha keeps the premultiplied values consistent: fully
        // transparent pixels gain nothing, and alpha itself is unchanged. Sums may pass 255;
        // toByte clamps them when the canvas is flattened.
        d.r += colour.r * k * d.a;
        d.g += colour.g * k * d.a;
        d.b += colour.b * k * d.a;
    }
}

// Clamps to 0..255, then rounds half up.
static uint8_t toByte(double v) { return (uint8_t)floor(clampd(v, 0.0, 255.0) + 0.5); }

RgbImage flattenCanvas(const Canvas& c, Rgb8 key, double alphaCut) {
    RgbImage img;
    img.width = c.width;
    img.height = c.height;
    img.rgb.assign((size_t)c.width * c.height * 3, 0);
    for (size_t i = 0; i < c.px.size(); ++i) {
        const Px& p = c.px[i];
        Rgb8 o = key;
        // Index 0 is skipped, so the top-left pixel always reads as the key colour.
        if (p.a >= alphaCut && i != 0) {
            double rest = 1.0 - clampd(p.a, 0.0, 1.0);
            // The premultiplied colour is composited over the key, which shows through in
            // proportion 1 - alpha.
            o = Rgb8{toByte(p.r + key.r * rest), toByte(p.g + key.g * rest), toByte(p.b + key.b * rest)};
            if (o.r == key.r && o.g == key.g && o.b == key.b) {
                // Each channel moves one step, up unless it is at 255; a key of (255, 0, 255)
                // would become (254, 1, 254).
                o = Rgb8{(uint8_t)(o.r < 255 ? o.r + 1 : o.r - 1), (uint8_t)(o.g < 255 ? o.g + 1 : o.g - 1),
                         (uint8_t)(o.b < 255 ? o.b + 1 : o.b - 1)};
            }
        }
        img.rgb[i * 3] = o.r;
        img.rgb[i * 3 + 1] = o.g;
        img.rgb[i * 3 + 2] = o.b;
    }
    return img;
}

} // namespace art
