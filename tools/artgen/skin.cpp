// Colour ramps and plate, rim and letter painting shared by every picture of the skin.
#include "tools/artgen/skin.h"
#include "tools/artgen/artmath.h"

namespace art {

Rgb fireColour(double heat) {
    static const RampStop stops[] = {
        {0.00, {0, 0, 0}},       {0.18, {72, 8, 2}},      {0.38, {178, 34, 6}}, {0.58, {246, 104, 16}},
        {0.76, {255, 178, 52}},  {0.90, {255, 234, 150}}, {1.00, {255, 252, 236}},
    };
    return rampColour(stops, 7, heat);
}

Rgb letterColour(double t) {
    static const RampStop stops[] = {
        {0.00, {255, 248, 214}}, {0.30, {255, 214, 104}}, {0.62, {255, 140, 34}}, {1.00, {222, 64, 14}},
    };
    return rampColour(stops, 4, t);
}

// Each row takes the colour at its pixel centre, clamped to 0..1 between rows y0 and y1; with y0 =
// 10 and y1 = 30, row 19 gets (19.5 - 10) / 20 = 0.475 of the way from top to bottom.
void paintGradient(Canvas& c, const Mask& m, double y0, double y1, Rgb top, Rgb bottom, double opacity) {
    paintShaded(c, m, [&](int, int y) { return mixRgb(top, bottom, clampd((y + 0.5 - y0) / (y1 - y0), 0.0, 1.0)); },
                opacity);
}

Mask roundRectRim(int w, int h, double x0, double y0, double x1, double y1, double radius, double width) {
    // A rim wider than the corner radius clamps the inner radius to 0, so radius 4 and width 6
    // give square inner corners.
    double inner = radius - width > 0.0 ? radius - width : 0.0;
    return maskMinus(roundRectMask(w, h, x0, y0, x1, y1, radius),
                     roundRectMask(w, h, x0 + width, y0 + width, x1 - width, y1 - width, inner));
}

// Three runs of 24 points each (right curve, foot arc, left curve), 144 numbers in all.
std::vector<double> flameOutline(double tipX, double tipY, double cx, double cy, double r) {
    std::vector<double> xy;
    auto bezier = [&](double x0, double y0, double x1, double y1, double x2, double y2) {
        // The curve stops one step short of t = 1, so the next run starts at that point.
        for (int k = 0; k < 24; ++k) {
            double t = k / 24.0, u = 1.0 - t;
            xy.push_back(u * u * x0 + 2.0 * u * t * x1 + t * t * x2);
            xy.push_back(u * u * y0 + 2.0 * u * t * y1 + t * t * y2);
        }
    };
    bezier(tipX, tipY, cx + r * 1.3, cy - r * 1.2, cx + r, cy);
    for (int k = 0; k < 24; ++k) {
        // Angles 0 to 172.5 degrees go from the right of the foot through its bottom; the left
        // curve's first point closes the half circle at 180.
        double a = degToRad(k * 7.5); // through the bottom (y grows downwards)
        xy.push_back(cx + r * detCos(a));
        xy.push_back(cy + r * detSin(a));
    }
    bezier(cx - r, cy, cx - r * 0.9, cy - r * 1.6, tipX, tipY);
    return xy;
}

void paintFireLetters(Canvas& c, const Mask& letters, double top, double bottom, double glow, Rgb glowColour) {
    // The halo goes first so the letters cover it.
    if (glow > 0.0) paintSolid(c, blurMask(letters, 1, 2), glowColour, glow);
    paintShaded(c, letters, [&](int, int y) { return letterColour(clampd((y + 0.5 - top) / (bottom - top), 0.0, 1.0)); });
}

void paintGlowLetters(Canvas& c, const Mask& letters, Rgb colour, double glow) {
    if (glow > 0.0) paintSolid(c, blurMask(letters, 1, 2), colour, glow);
    paintSolid(c, letters, colour);
}

} // namespace art
