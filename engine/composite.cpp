// Flame compositing: the heat field becomes palette colour, blended into the output image with a
// cover that grows with the colour's brightness. The main pass and the extra layers share it.
#include <string.h>
#include "engine/numeric.h"
#include "engine/render.h"

namespace {

// Everything a heat value decides, computed once per call so that the pixel loop only looks
// things up. The blend results are the exact bytes the per-pixel formula gives.
struct FlameTable {
    uint8_t colour[256][3];        // red, green, blue of the palette entry the heat picks
    int32_t cover[256];            // trunc(N x 255 + 0.5)
    int32_t coverOfBrightness[256]; // trunc(P x N + 0.5), the layers' transparency
    uint8_t blend[256][3][256];    // [heat][channel][base byte]
};
FlameTable flameTable;

// What the table was last made from: it depends on nothing else, so the strips of a render (and
// the frames of a preview) that share them share the table.
struct FlameTableKey {
    bool valid;
    uint8_t alpha;
    uint8_t palette[256][4];
};
FlameTableKey flameTableKey;

// Heat 155 is the brightest flame; the index grows towards both ends of the heat range.
int32_t brightnessIndex(int32_t k) {
    float t = k > 155 ? (float)(k - 155) * 0.01f : (float)(k - 155) * 0.00645161f;
    float square = t * t;
    int32_t X = truncToInt(square * 255.0f);
    return X > 255 ? 255 : X;
}

void prepareFlameTable(const EngineState& e) {
    const uint8_t(&firePalette)[256][4] = e.firePalette;
    FlameTableKey& key = flameTableKey;
    if (key.valid && key.alpha == e.settings.alpha && memcmp(key.palette, firePalette, sizeof firePalette) == 0)
        return;
    key.valid = true;
    key.alpha = e.settings.alpha;
    memcpy(key.palette, firePalette, sizeof firePalette);
    FlameTable& f = flameTable;
    const float alpha = (float)e.settings.alpha;
    for (int32_t k = 1; k < 256; k++) {
        const uint8_t* entry = firePalette[255 - brightnessIndex(k)];
        const uint8_t rgb[3] = {entry[2], entry[1], entry[0]};
        int32_t P = rgb[0] > rgb[1] ? rgb[0] : rgb[1];
        if (rgb[2] > P) P = rgb[2];
        // With alpha 0 a black colour gives 0 / 0: the NaN cover truncates to INT32_MIN and every
        // byte it produces is 0, as the x86 conversion does.
        float a = (float)P > alpha ? 1.0f : (float)P / alpha;
        float N = a * a;
        memcpy(f.colour[k], rgb, 3);
        f.cover[k] = truncToInt(N * 255.0f + 0.5f);
        f.coverOfBrightness[k] = truncToInt((float)P * N + 0.5f);
        for (int ch = 0; ch < 3; ch++) {
            const float colour = (float)rgb[ch];
            uint8_t* row = f.blend[k][ch];
            for (int base = 0; base < 256; base++)
                row[base] = (uint8_t)truncToInt((1.0f - N) * (float)base + N * colour);
        }
    }
}

bool canPaint(const EngineState& e, const RenderContext& c) {
    const RenderState& r = e.render;
    if (!r.heatField || !c.outData || c.W <= 0 || c.H <= 0 || c.planes < 3) return false;
    if (c.fieldWidth < c.W + 4 || c.fieldHeight < c.H + 5) return false;
    int mode = e.settings.sourceMode;
    return r.sourceMap || mode > 1;
}

inline void blendPixel(uint8_t* px, int32_t k) {
    const FlameTable& f = flameTable;
    px[0] = f.blend[k][0][px[0]];
    px[1] = f.blend[k][1][px[1]];
    px[2] = f.blend[k][2][px[2]];
}

inline void colourPixel(uint8_t* px, int32_t k) { memcpy(px, flameTable.colour[k], 3); }

} // namespace

void prepareFlameColours(const EngineState& e) { prepareFlameTable(e); }

// The layers differ from the main pass in three places: a cold cell never darkens a transparent
// pixel, a four-plane transparent pixel takes the colour's brightness times its cover as
// transparency, and a five-plane opaque pixel takes the cover without keeping a larger one.
void paintFlameRow(const EngineState& e, uint8_t* px, const uint8_t* heat, const uint8_t* shape, int32_t W,
                   int32_t planes, bool layer) {
    const FlameTable& f = flameTable;
    const FireSettings& s = e.settings;
    const int mode = s.sourceMode;
    const bool clearCold = !layer && s.glow && planes >= 4;
    for (int32_t x = 0; x < W; x++, px += planes) {
        const int32_t k = heat[x];
        if (k == 0) {
            // Under a glow a transparent pixel must not keep a colour the glow would reveal.
            if (clearCold && px[3] == 0) px[0] = px[1] = px[2] = 0;
            continue;
        }
        if (mode == 0 && shape[x] == 0) continue;
        if (mode == 1 && shape[x] != 0) continue;

        if (planes == 3) {
            blendPixel(px, k);
        } else if (planes == 4) {
            if (px[3] != 0) {
                blendPixel(px, k);
                px[3] = 255;
            } else {
                colourPixel(px, k);
                px[3] = (uint8_t)(layer ? f.coverOfBrightness[k] : f.cover[k]);
            }
        } else {
            // Five planes or more: only the fourth and fifth are ours to set.
            if (px[3] != 0) {
                colourPixel(px, k);
                int32_t cover = f.cover[k];
                if (!layer && px[3] > cover) cover = px[3];
                px[3] = (uint8_t)cover;
            } else {
                blendPixel(px, k);
                px[3] = (uint8_t)f.cover[k];
            }
            px[4] = 255;
        }
    }
}

namespace {

void paintFlames(const EngineState& e, const RenderContext& c, bool layer) {
    if (!canPaint(e, c)) return;
    prepareFlameTable(e);
    const size_t fw = (size_t)c.fieldWidth;
    // Row 0 of the area takes no flame colour.
    forRowBands(e, c.H - 1, bandCount(e, c.H - 1, 32), [&](int32_t, int32_t y0, int32_t y1) {
        for (int32_t y = 1 + y0; y < 1 + y1; y++) {
            const uint8_t* heat = e.render.heatField + (size_t)(y + 4) * fw + 2;
            const uint8_t* shape = e.render.sourceMap ? e.render.sourceMap + (size_t)(y + 4) * fw + 2 : nullptr;
            paintFlameRow(e, c.outData + (ptrdiff_t)y * c.outRowBytes, heat, shape, c.W, c.planes, layer);
        }
    });
}

} // namespace

void compositeFlames(const EngineState& e, const RenderContext& c) { paintFlames(e, c, false); }

void paintLayerFlames(const EngineState& e, const RenderContext& c) { paintFlames(e, c, true); }
