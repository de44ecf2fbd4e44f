// Glow: a soft halo of the glow colour around the flames. The heat field is averaged down into
// coarse blocks, enlarged again with quadratic B-spline weights (which blurs it), and the
// blurred heat tints the image in proportion to the glow volume.
#include <string.h>
#include "engine/numeric.h"
#include "engine/render.h"

namespace {

enum { maxGlowBlock = 255 / 5 + 2 };

// Quadratic B-spline shifted by half a cell.
float splineWeight(float d) {
    if (d >= -2.0f && d < -1.0f) {
        float e = d + 2.0f;
        return e * e / 2.0f;
    }
    if (d >= -1.0f && d < 0.0f) {
        float square = d * d;
        return 0.5f - d - square;
    }
    if (d >= 0.0f && d < 1.0f) {
        float e = 1.0f - d;
        return e * e / 2.0f;
    }
    return 0.0f;
}

// The products of the kernel weights the enlargement multiplies every coarse value with,
// [a x 3 + b][j][k] = T[a + 1][j] x T[b + 1][k], kept apart so that the inner loop runs over k.
float enlargeWeights[9][maxGlowBlock][maxGlowBlock];

// Tint results per blurred value g: colour bytes per channel and base byte, and transparency.
struct TintTable {
    uint8_t colour[256][3][256];
    uint8_t opacity[256][256];
};
TintTable tintTable;

struct GlowBuffers {
    int32_t w;           // block size
    int32_t N, M;        // columns and rows of the coarse map
    size_t largeStride;  // N x w
    float* T;            // 4 x w kernel weights
    uint8_t* S;          // N x M coarse map
    uint8_t* G;          // (M x w) x (N x w) enlarged map
};

bool obtainGlowBuffers(const RenderContext& c, GlowBuffers* b) {
    const int32_t w = workingSettings.glowSize / 5 + 2;
    b->w = w;
    b->N = c.W / w + 5;
    b->M = c.H / w + 5;
    b->T = nullptr;
    b->S = nullptr;
    b->G = nullptr;
    const uint64_t small = (uint64_t)b->N * (uint64_t)b->M;
    const uint64_t large = small * (uint64_t)w * (uint64_t)w;
    if (large > (uint64_t)SIZE_MAX / 2) return false;
    b->largeStride = (size_t)b->N * (size_t)w;
    b->T = (float*)engineAlloc(4 * (size_t)w * sizeof(float));
    b->S = (uint8_t*)engineAlloc((size_t)small);
    b->G = (uint8_t*)engineAlloc((size_t)large);
    return b->T && b->S && b->G;
}

void releaseGlowBuffers(GlowBuffers* b) {
    engineFree(b->T);
    engineFree(b->S);
    engineFree(b->G);
    b->T = nullptr;
    b->S = nullptr;
    b->G = nullptr;
}

void buildKernel(const GlowBuffers& b) {
    const int32_t w = b.w;
    for (int32_t r = 0; r < 4; r++) {
        for (int32_t i = 0; i < w; i++) {
            float position = (float)(i + 2) / (float)w;
            b.T[r * w + i] = splineWeight(position - (float)(r - 1));
        }
    }
    for (int32_t a = 0; a < 3; a++)
        for (int32_t bb = 0; bb < 3; bb++)
            for (int32_t j = 0; j < w; j++)
                for (int32_t k = 0; k < w; k++)
                    enlargeWeights[a * 3 + bb][j][k] = b.T[(a + 1) * w + j] * b.T[(bb + 1) * w + k];
}

// Averages the heat of every block into the coarse map. Positions above and left of the field
// repeat the value of the cell read last, across blocks too.
void shrinkHeat(const RenderContext& c, const GlowBuffers& b) {
    const int32_t w = b.w;
    const int32_t fw = c.W + 4;
    const int32_t fh = c.H + 5;
    const size_t stride = (size_t)c.fieldWidth;
    const uint8_t* heat = renderState.heatField;
    const uint8_t* shape = renderState.sourceMap;
    const int mode = workingSettings.sourceMode;
    int32_t last = 0;
    for (int32_t r = 0; r < c.H + 2; r += w) {
        for (int32_t col = 2; col - 2 < c.W + 2; col += w) {
            int32_t sum = 0, count = 0;
            for (int32_t y = r + 2; y >= r - w + 3; y--) {
                const bool rowInside = y >= 0 && y < fh;
                const size_t row = rowInside ? (size_t)y * stride : 0;
                for (int32_t x = col; x >= col - w + 1; x--) {
                    if (rowInside && x >= 0 && x < fw) {
                        int32_t v = heat[row + (size_t)x];
                        if (mode == 0 && shape[row + (size_t)x] == 0) v = 0;
                        if (mode == 1 && shape[row + (size_t)x] != 0) v = 0;
                        last = v;
                    }
                    if (last > 0) {
                        sum += last;
                        count++;
                    }
                }
            }
            if (count > 0) {
                float mean = (float)sum / (float)count;
                if (mean > 255.0f) mean = 255.0f;
                b.S[(size_t)(2 + r / w) * (size_t)b.N + 2 + (size_t)((col - 2) / w)] = (uint8_t)truncToInt(mean);
            }
        }
    }
}

// Enlarges the coarse map block by block; each block mixes the 3 x 3 coarse values around it.
void enlargeHeat(const GlowBuffers& b) {
    const int32_t w = b.w;
    const size_t N = (size_t)b.N;
    for (int32_t R = 2; R <= b.M - 3; R++) {
        for (int32_t i = 2; i <= b.N - 3; i++) {
            float s[9];
            bool any = false;
            for (int32_t a = 0; a < 3; a++) {
                for (int32_t bb = 0; bb < 3; bb++) {
                    uint8_t v = b.S[(size_t)(R + a) * N + (size_t)(i + bb)];
                    s[a * 3 + bb] = (float)v;
                    any = any || v != 0;
                }
            }
            // Nine zero values give zero, which the map already holds.
            if (!any) continue;
            for (int32_t j = 0; j < w; j++) {
                uint8_t* out = b.G + ((size_t)R * (size_t)w + (size_t)j) * b.largeStride + (size_t)i * (size_t)w;
                const float* w0 = enlargeWeights[0][j];
                const float* w1 = enlargeWeights[1][j];
                const float* w2 = enlargeWeights[2][j];
                const float* w3 = enlargeWeights[3][j];
                const float* w4 = enlargeWeights[4][j];
                const float* w5 = enlargeWeights[5][j];
                const float* w6 = enlargeWeights[6][j];
                const float* w7 = enlargeWeights[7][j];
                const float* w8 = enlargeWeights[8][j];
                for (int32_t k = 0; k < w; k++) {
                    float v = w0[k] * s[0];
                    v = v + w1[k] * s[1];
                    v = v + w2[k] * s[2];
                    v = v + w3[k] * s[3];
                    v = v + w4[k] * s[4];
                    v = v + w5[k] * s[5];
                    v = v + w6[k] * s[6];
                    v = v + w7[k] * s[7];
                    v = v + w8[k] * s[8];
                    // Finite and clamped to 0..255, so the plain conversion is the truncation.
                    v = v < 0.0f ? 0.0f : v;
                    v = v > 255.0f ? 255.0f : v;
                    out[k] = (uint8_t)(int32_t)v;
                }
            }
        }
    }
}

void prepareTintTable() {
    const FireSettings& f = workingSettings;
    const float glowRGB[3] = {(float)(f.glowColor & 0xFF), (float)((f.glowColor >> 8) & 0xFF),
                              (float)((f.glowColor >> 16) & 0xFF)};
    const float volume = (float)f.glowVolume;
    TintTable& t = tintTable;
    for (int32_t g = 1; g < 256; g++) {
        // g x volume / (55 x 255): a blurred value of about 55 tints fully at full volume.
        float s = (float)g * 0.0181818f * volume * 0.00392157f;
        if (s > 1.0f) s = 1.0f;
        for (int ch = 0; ch < 3; ch++)
            for (int32_t base = 0; base < 256; base++)
                t.colour[g][ch][base] = (uint8_t)truncToInt((1.0f - s) * (float)base + s * glowRGB[ch]);
        for (int32_t base = 0; base < 256; base++) {
            float v = (float)base + 255.0f * s;
            if (v > 255.0f) v = 255.0f;
            t.opacity[g][base] = (uint8_t)truncToInt(v);
        }
    }
}

void tintImage(const RenderContext& c, const GlowBuffers& b) {
    prepareTintTable();
    const TintTable& t = tintTable;
    const int32_t planes = c.planes;
    const size_t origin = 2 * (size_t)b.w;
    for (int32_t y = 0; y < c.H; y++) {
        const uint8_t* glow = b.G + (origin + (size_t)y) * b.largeStride + origin;
        uint8_t* px = c.outData + (ptrdiff_t)y * c.outRowBytes;
        for (int32_t x = 0; x < c.W; x++, px += planes) {
            const int32_t g = glow[x];
            if (g == 0) continue;
            px[0] = t.colour[g][0][px[0]];
            px[1] = t.colour[g][1][px[1]];
            px[2] = t.colour[g][2][px[2]];
            if (planes >= 4) px[3] = t.opacity[g][px[3]];
            if (planes >= 5) px[4] = 255;
        }
    }
}

} // namespace

void glowPass(const RenderContext& c) {
    const RenderState& r = renderState;
    if (!r.heatField || !c.outData || c.W <= 0 || c.H <= 0 || c.planes < 3) return;
    if (c.fieldWidth < c.W + 4 || c.fieldHeight < c.H + 5) return;
    if (!r.sourceMap && workingSettings.sourceMode <= 1) return;

    GlowBuffers b;
    if (obtainGlowBuffers(c, &b)) {
        buildKernel(b);
        shrinkHeat(c, b);
        enlargeHeat(b);
        tintImage(c, b);
    }
    releaseGlowBuffers(&b);
}
