// Glow: a soft halo of the glow colour around the flames. The heat field is averaged down into
// coarse blocks, enlarged again with quadratic B-spline weights (which blurs it), and the
// blurred heat tints the image in proportion to the glow volume.
#include <string.h>
#include "engine/numeric.h"
#include "engine/render.h"

namespace {

enum { maxGlowBlock = 255 / 5 + 2, laneGroup = 4 };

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

// The products of the kernel weights the enlargement multiplies the 3 x 3 coarse values with:
// [j][k][a x 3 + b] = T[a + 1][j] x T[b + 1][k].
float enlargeWeights[maxGlowBlock][maxGlowBlock][9];

// Tint results per blurred value g: colour bytes per channel and base byte, and transparency.
struct TintTable {
    uint8_t colour[256][3][256];
    uint8_t opacity[256][256];
};
TintTable tintTable;

// The tables depend only on these settings and are made again only when one of them changes
// (not for every strip of a render).
struct TintTableKey {
    bool valid;
    uint32_t colour;
    uint8_t volume;
};
TintTableKey tintTableKey;
int32_t enlargeWeightsBlock; // block size enlargeWeights was made for; 0: none yet

struct GlowBuffers {
    int32_t w;           // block size
    int32_t N, M;        // columns and rows of the coarse map
    size_t largeStride;  // N x w
    size_t laneRow;      // floats in one scratch row: N rounded up to whole lane groups, plus room for b
    float* T;            // 4 x w kernel weights, then the scratch rows of the enlargement
    uint8_t* S;          // N x M coarse map
    uint8_t* G;          // (M x w) x (N x w) enlarged map
};

bool obtainGlowBuffers(const EngineState& e, const RenderContext& c, GlowBuffers* b) {
    const int32_t w = e.settings.glowSize / 5 + 2;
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
    b->laneRow = ((size_t)b->N + laneGroup - 1) / laneGroup * laneGroup + 2 * laneGroup;
    b->T = (float*)engineAlloc((4 * (size_t)w + 4 * b->laneRow) * sizeof(float));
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
    if (enlargeWeightsBlock == w) return;
    enlargeWeightsBlock = w;
    for (int32_t j = 0; j < w; j++)
        for (int32_t k = 0; k < w; k++)
            for (int32_t a = 0; a < 3; a++)
                for (int32_t bb = 0; bb < 3; bb++)
                    enlargeWeights[j][k][a * 3 + bb] = b.T[(a + 1) * w + j] * b.T[(bb + 1) * w + k];
}

// The value a heat cell contributes: sourceMode 0 gathers only heat inside the source shape,
// sourceMode 1 only heat outside it, the other modes all heat.
inline int32_t gatheredHeat(int mode, const uint8_t* heat, const uint8_t* shape, size_t at) {
    if (mode == 0) return shape[at] ? heat[at] : 0;
    if (mode == 1) return shape[at] ? 0 : heat[at];
    return heat[at];
}

// Sum and count of the positive values of a w x w block that lies wholly inside the field. The
// order of the cells does not matter here; only the last one visited, the top-left, is noted.
void sumInsideBlock(const uint8_t* heat, const uint8_t* shape, size_t stride, int32_t x0, int32_t y0, int32_t w,
                    int mode, int32_t* sum, int32_t* count) {
    int32_t s = 0, n = 0;
    for (int32_t y = y0; y < y0 + w; y++) {
        const size_t row = (size_t)y * stride + (size_t)x0;
        const uint8_t* h = heat + row;
        if (mode == 0 || mode == 1) {
            const uint8_t* inside = shape + row;
            const bool wantInside = mode == 0;
            for (int32_t x = 0; x < w; x++) {
                int32_t v = (inside[x] != 0) == wantInside ? h[x] : 0;
                s += v;
                n += v != 0;
            }
        } else {
            for (int32_t x = 0; x < w; x++) {
                s += h[x];
                n += h[x] != 0;
            }
        }
    }
    *sum = s;
    *count = n;
}

// Averages the heat of every block into the coarse map. Blocks along the top and left edges
// reach outside the field; there a position repeats the value of the cell read last, which
// carries over from block to block (0 before the first cell).
void shrinkHeat(const EngineState& e, const RenderContext& c, const GlowBuffers& b) {
    const int32_t w = b.w;
    const int32_t fw = c.W + 4;
    const int32_t fh = c.H + 5;
    const size_t stride = (size_t)c.fieldWidth;
    const uint8_t* heat = e.render.heatField;
    const uint8_t* shape = e.render.sourceMap;
    const int mode = e.settings.sourceMode;
    int32_t last = 0;
    for (int32_t r = 0; r < c.H + 2; r += w) {
        for (int32_t col = 2; col - 2 < c.W + 2; col += w) {
            // Cells from (col, r + 2) back to (col - w + 1, r - w + 3); the bottom and right ends
            // never pass the field's last row and column.
            const int32_t x0 = col - w + 1, y0 = r - w + 3;
            int32_t sum = 0, count = 0;
            if (x0 >= 0 && y0 >= 0) {
                sumInsideBlock(heat, shape, stride, x0, y0, w, mode, &sum, &count);
                last = gatheredHeat(mode, heat, shape, (size_t)y0 * stride + (size_t)x0);
            } else {
                for (int32_t y = r + 2; y >= y0; y--) {
                    for (int32_t x = col; x >= x0; x--) {
                        if (y >= 0 && y < fh && x >= 0 && x < fw)
                            last = gatheredHeat(mode, heat, shape, (size_t)y * stride + (size_t)x);
                        if (last > 0) {
                            sum += last;
                            count++;
                        }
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

// Enlarges the coarse map: G[(R x w + j) x N x w + i x w + k] mixes the 3 x 3 coarse values
// from (R, i) on with the weights of (j, k). One coarse row at a time, the values for every i
// are computed side by side for a fixed (j, k).
void enlargeHeat(const GlowBuffers& b) {
    const int32_t w = b.w;
    const size_t N = (size_t)b.N;
    float* coarse[3] = {b.T + 4 * w, b.T + 4 * w + b.laneRow, b.T + 4 * w + 2 * b.laneRow};
    float* result = b.T + 4 * w + 3 * b.laneRow;
    const int32_t first = 2, last = b.N - 3;
    for (int32_t R = 2; R <= b.M - 3; R++) {
        const uint8_t* rows = b.S + (size_t)R * N;
        bool any = false;
        for (size_t i = 0; i < 3 * N; i++) any = any || rows[i] != 0;
        // Three zero rows give zero, which the map already holds.
        if (!any) continue;
        for (int32_t a = 0; a < 3; a++)
            for (size_t i = 0; i < N; i++) coarse[a][i] = (float)rows[(size_t)a * N + i];
        const float* c0 = coarse[0];
        const float* c1 = coarse[1];
        const float* c2 = coarse[2];
        for (int32_t j = 0; j < w; j++) {
            uint8_t* line = b.G + ((size_t)R * (size_t)w + (size_t)j) * b.largeStride;
            for (int32_t k = 0; k < w; k++) {
                const float* t = enlargeWeights[j][k];
                // Whole lane groups; the scratch rows are long enough for the last one, whose
                // extra results are not stored.
                for (int32_t i0 = first; i0 <= last; i0 += laneGroup) {
                    float v[laneGroup];
                    for (int32_t l = 0; l < laneGroup; l++) {
                        const int32_t i = i0 + l;
                        v[l] = t[0] * c0[i];
                        v[l] = v[l] + t[1] * c0[i + 1];
                        v[l] = v[l] + t[2] * c0[i + 2];
                        v[l] = v[l] + t[3] * c1[i];
                        v[l] = v[l] + t[4] * c1[i + 1];
                        v[l] = v[l] + t[5] * c1[i + 2];
                        v[l] = v[l] + t[6] * c2[i];
                        v[l] = v[l] + t[7] * c2[i + 1];
                        v[l] = v[l] + t[8] * c2[i + 2];
                        v[l] = v[l] < 0.0f ? 0.0f : v[l];
                        v[l] = v[l] > 255.0f ? 255.0f : v[l];
                    }
                    memcpy(result + i0, v, sizeof v);
                }
                // Finite and clamped to 0..255, so the plain conversion is the truncation.
                uint8_t* out = line + k;
                for (int32_t i = first; i <= last; i++) out[(size_t)i * (size_t)w] = (uint8_t)(int32_t)result[i];
            }
        }
    }
}

void prepareTintTable(const EngineState& e) {
    const FireSettings& f = e.settings;
    TintTableKey& key = tintTableKey;
    if (key.valid && key.colour == f.glowColor && key.volume == f.glowVolume) return;
    key.valid = true;
    key.colour = f.glowColor;
    key.volume = f.glowVolume;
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

} // namespace

void prepareGlowTint(const EngineState& e) { prepareTintTable(e); }

void tintGlowRow(uint8_t* px, const uint8_t* glow, int32_t W, int32_t planes) {
    const TintTable& t = tintTable;
    for (int32_t x = 0; x < W; x++, px += planes) {
        const int32_t g = glow[x];
        if (g == 0) continue;
        px[0] = t.colour[g][0][px[0]];
        px[1] = t.colour[g][1][px[1]];
        px[2] = t.colour[g][2][px[2]];
        if (planes >= 4) px[3] = t.opacity[g][px[3]];
        if (planes >= 5) px[4] = 255;
    }
}

namespace {

bool glowReady(const EngineState& e, const RenderContext& c) {
    const RenderState& r = e.render;
    if (!r.heatField || c.W <= 0 || c.H <= 0) return false;
    if (c.fieldWidth < c.W + 4 || c.fieldHeight < c.H + 5) return false;
    return r.sourceMap || e.settings.sourceMode > 1;
}

} // namespace

void glowPass(const EngineState& e, const RenderContext& c) {
    if (!c.outData || c.planes < 3 || !glowReady(e, c)) return;
    GlowBuffers b;
    if (obtainGlowBuffers(e, c, &b)) {
        buildKernel(b);
        shrinkHeat(e, c, b);
        enlargeHeat(b);
        prepareTintTable(e);
        const size_t origin = 2 * (size_t)b.w;
        forRowBands(e, c.H, bandCount(e, c.H, 32), [&](int32_t, int32_t y0, int32_t y1) {
            for (int32_t y = y0; y < y1; y++)
                tintGlowRow(c.outData + (ptrdiff_t)y * c.outRowBytes,
                            b.G + (origin + (size_t)y) * b.largeStride + origin, c.W, c.planes);
        });
    }
    releaseGlowBuffers(&b);
}

bool glowValues(const EngineState& e, const RenderContext& c, uint8_t* out) {
    if (!out || !glowReady(e, c)) return false;
    GlowBuffers b;
    bool ok = obtainGlowBuffers(e, c, &b);
    if (ok) {
        buildKernel(b);
        shrinkHeat(e, c, b);
        enlargeHeat(b);
        const size_t origin = 2 * (size_t)b.w;
        for (int32_t y = 0; y < c.H; y++)
            memcpy(out + (size_t)y * (size_t)c.W, b.G + (origin + (size_t)y) * b.largeStride + origin, (size_t)c.W);
    }
    releaseGlowBuffers(&b);
    return ok;
}
