// The larger pictures: the About box artwork (a title burning in procedural flames), the preset
// preview's "FIRE LOAD" source image and the maker's emblem of the preset open dialog.
#include "tools/artgen/artmath.h"
#include "tools/artgen/painters.h"

namespace art {

// Lattice noise: a hash of the lattice point, smoothly interpolated; fixed seeds, no state.
static double latticeValue(int ix, int iy, uint32_t seed) {
    uint32_t h = (uint32_t)ix * 0x8da6b343u ^ (uint32_t)iy * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return (double)(h >> 8) / 16777216.0;
}

static double valueNoise(double x, double y, uint32_t seed) {
    double fx = floor(x), fy = floor(y);
    int ix = (int)fx, iy = (int)fy;
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3.0 - 2.0 * tx);
    ty = ty * ty * (3.0 - 2.0 * ty);
    double a = lerpd(latticeValue(ix, iy, seed), latticeValue(ix + 1, iy, seed), tx);
    double b = lerpd(latticeValue(ix, iy + 1, seed), latticeValue(ix + 1, iy + 1, seed), tx);
    return lerpd(a, b, ty);
}

// Heat rising from a source mask: each step a cell takes the mean of the cells below it, taken a
// little to the side where a slow sway field says, less a cooling that follows a noise pattern
// drifting upward with the flames, so that tongues form and lean.
static std::vector<double> burn(int w, int h, const Mask& source, const Mask& floorSource, int steps) {
    std::vector<double> heat((size_t)w * h, 0.0), next((size_t)w * h, 0.0);
    int rows = h + steps + 2;
    std::vector<double> cooling((size_t)w * rows), sway((size_t)w * rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) {
            double n = 0.6 * valueNoise(x / 7.0, y / 10.0, 11u) + 0.4 * valueNoise(x / 3.5, y / 5.0, 23u);
            cooling[(size_t)y * w + x] = 0.0065 + 0.06 * n * n * n;
            sway[(size_t)y * w + x] = (valueNoise(x / 40.0, y / 24.0, 37u) - 0.5) * 2.4;
        }
    ArtRandom rnd{0x5eed1234u};
    auto at = [&](int xx, int yy) {
        if (xx < 0) xx = 0;
        if (xx >= w) xx = w - 1;
        return yy < h ? heat[(size_t)yy * w + xx] : 0.0;
    };
    for (int s = 0; s < steps; ++s) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                size_t field = (size_t)(y + steps - s) * w + x;
                double sx = x + sway[field];
                double fx = floor(sx);
                int ix = (int)fx;
                double t = sx - fx;
                double a = (at(ix - 1, y + 1) + at(ix, y + 1) * 2.0 + at(ix + 1, y + 1) + at(ix, y + 2) * 2.0) / 6.0;
                double b = (at(ix, y + 1) + at(ix + 1, y + 1) * 2.0 + at(ix + 2, y + 1) + at(ix + 1, y + 2) * 2.0) / 6.0;
                double v = lerpd(a, b, t) - cooling[field];
                next[(size_t)y * w + x] = v > 0.0 ? v : 0.0;
            }
        heat.swap(next);
        for (size_t i = 0; i < heat.size(); ++i) {
            double src = source.v[i] * (0.8 + 0.3 * randomUnit(rnd));
            if (src > heat[i]) heat[i] = src;
            if (floorSource.v[i] > 0.0) {
                int x = (int)(i % (size_t)w);
                double low = floorSource.v[i] * (0.35 + 0.65 * valueNoise(x / 6.0, s / 4.0, 51u));
                if (low > heat[i]) heat[i] = low;
            }
        }
    }
    return heat;
}

void paintAboutArtwork(Canvas& c, const char*, int) {
    int w = c.width, h = c.height;
    // Night-dark ground with a faint warm light behind the title.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double dx = (x + 0.5 - w / 2.0) / (w * 0.6), dy = (y + 0.5 - h * 0.42) / (h * 0.6);
            double g = clampd(1.0 - sqrt(dx * dx + dy * dy), 0.0, 1.0);
            Rgb col = mixRgb(Rgb{5, 3, 3}, Rgb{44, 18, 10}, g * g);
            c.px[(size_t)y * w + x] = Px{col.r, col.g, col.b, 1.0};
        }
    // Title and the fire that rises from it and from the bottom edge.
    StrokeStyle titleStyle{46.0, 7.0, 3.5, 0.1};
    double titleBase = 150.0;
    Mask title = strokeTextMaskCentred(w, h, "ZEL Fire 2", titleStyle, w / 2.0 - 4.0, titleBase);
    Mask floorLine = makeMask(w, h);
    for (int x = 0; x < w; ++x)
        for (int y = h - 3; y < h; ++y) floorLine.v[(size_t)y * w + x] = 0.42;
    std::vector<double> heat = burn(w, h, maskScaled(title, 1.0), floorLine, 260);
    for (size_t i = 0; i < heat.size(); ++i) {
        Rgb f = fireColour(clampd(heat[i] * 1.05, 0.0, 1.0));
        Px& p = c.px[i];
        if (f.r > p.r) p.r = f.r;
        if (f.g > p.g) p.g = f.g;
        if (f.b > p.b) p.b = f.b;
    }
    // Sparks drifting above the flames.
    ArtRandom rnd{0xa11ce5u};
    std::vector<Segment> sparks;
    for (int k = 0; k < 70; ++k) {
        double x = 30.0 + randomUnit(rnd) * (w - 60.0);
        double y = 12.0 + randomUnit(rnd) * 110.0;
        double len = 0.5 + randomUnit(rnd) * 2.5;
        double drift = (randomUnit(rnd) - 0.5) * 1.6;
        if (heat[(size_t)(int)y * w + (int)x] > 0.75) continue;
        sparks.push_back(Segment{x, y, x + drift, y + len});
    }
    Mask sparkMask = segmentsMask(w, h, sparks, 0.6);
    paintSolid(c, blurMask(sparkMask, 1, 2), Rgb{255, 110, 20}, 0.7);
    paintShaded(c, sparkMask, [&](int, int y) { return fireColour(0.97 - 0.25 * y / 130.0); });
    // The title itself: a dark rim, then letters glowing from the top down.
    paintSolid(c, growMask(title, 2), Rgb{26, 6, 2}, 0.85);
    paintFireLetters(c, title, titleBase - titleStyle.capHeight, titleBase, 0.0);
    // Tagline, rule and credits.
    StrokeStyle tagStyle{10.0, 1.6, 3.2, 0.0};
    Mask tag = strokeTextMaskCentred(w, h, "FIRE FILTER PLUG-IN", tagStyle, w / 2.0, 184.0);
    paintSolid(c, growMask(tag, 1), Rgb{10, 4, 2}, 0.7);
    paintGlowLetters(c, tag, Rgb{236, 188, 140}, 0.0);
    std::vector<Segment> rule = {{80.0, 202.5, w - 80.0, 202.5}};
    Mask ruleMask = segmentsMask(w, h, rule, 0.6);
    auto ruleColour = [&](int x, int) { return fireColour(0.85 - 0.6 * fabs(x + 0.5 - w / 2.0) / (w / 2.0 - 80.0)); };
    paintShaded(c, blurMask(ruleMask, 2, 2), ruleColour, 0.8);
    paintShaded(c, ruleMask, ruleColour);
    StrokeStyle makerStyle{15.0, 2.4, 1.8, 0.0};
    Mask maker = strokeTextMaskCentred(w, h, "Tessaravel", makerStyle, w / 2.0, 232.0);
    paintFireLetters(c, maker, 232.0 - 15.0, 232.0, 0.5, Rgb{150, 30, 4});
    StrokeStyle creditStyle{9.0, 1.4, 1.2, 0.0};
    Mask credit = strokeTextMaskCentred(w, h, "Fire engine, interface and artwork", creditStyle, w / 2.0, 254.0);
    paintGlowLetters(c, credit, Rgb{214, 176, 144}, 0.0);
    StrokeStyle smallStyle{8.0, 1.2, 1.1, 0.0};
    Mask copyright = strokeTextMaskCentred(w, h, "Copyright (C) the ZEL Fire 2 authors", smallStyle, w / 2.0, 272.0);
    paintGlowLetters(c, copyright, Rgb{150, 118, 98}, 0.0);
}

// Source picture of the preset preview (120x130): white capitals on navy blue. The preview takes
// every pixel that differs from the top-left one as a bright source of flames.
void paintFireLoad(Canvas& c, const char*, int) {
    int w = c.width, h = c.height; // the navy ground is the key colour the canvas is flattened on
    StrokeStyle style{26.0, 4.6, 2.4, 0.0};
    Mask fire = strokeTextMaskCentred(w, h, "FIRE", style, w / 2.0, 72.0);
    Mask load = strokeTextMaskCentred(w, h, "LOAD", style, w / 2.0, 110.0);
    paintSolid(c, maskUnion(fire, load), Rgb{255, 255, 255});
}

// The maker's emblem (64x64) for the preset open dialog: a flame in an ember ring over "ZEL".
void paintMakerEmblem(Canvas& c, const char*, int) {
    int w = c.width, h = c.height;
    double cx = w / 2.0, cy = h / 2.0, R = 30.5;
    Mask disc = circleMask(w, h, cx, cy, R);
    Mask rim = ringMask(w, h, cx, cy, R, R - 2.2);
    paintShaded(c, maskMinus(disc, rim), [&](int x, int y) {
        double dx = x + 0.5 - cx, dy = y + 0.5 - cy * 0.9;
        return mixRgb(Rgb{70, 26, 12}, Rgb{16, 10, 9}, clampd(sqrt(dx * dx + dy * dy) / R, 0.0, 1.0));
    });
    paintGradient(c, rim, 0.0, h, Rgb{255, 190, 90}, Rgb{170, 50, 10});
    std::vector<double> outer = flameOutline(cx + 2.5, 6.0, cx, 28.5, 9.0);
    std::vector<double> core = flameOutline(cx + 1.2, 16.0, cx + 0.3, 30.5, 4.8);
    Mask flame = polygonMask(w, h, outer.data(), (int)outer.size() / 2);
    Mask flameCore = polygonMask(w, h, core.data(), (int)core.size() / 2);
    paintSolid(c, blurMask(flame, 2, 2), Rgb{255, 90, 10}, 0.55);
    paintShaded(c, flame, [](int, int y) { return fireColour(0.98 - 0.5 * (y - 6.0) / 32.0); });
    paintShaded(c, flameCore, [](int, int y) { return fireColour(1.0 - 0.12 * (y - 16.0) / 20.0); });
    StrokeStyle style{11.0, 2.4, 1.6, 0.0};
    Mask text = strokeTextMaskCentred(w, h, "ZEL", style, cx, 52.0);
    paintSolid(c, growMask(text, 1), Rgb{16, 8, 6}, 0.9);
    paintFireLetters(c, text, 41.0, 52.0, 0.0);
}

} // namespace art
