// Heat propagation: every step each cell's heat moves one cell in the flame direction by
// averaging, cools, and the drops layer is laid over it. Also the drops layer itself (blocks of
// the seeding map that drip down) and the smoothing run before each extra layer.
#include <stddef.h>
#include <string.h>
#include "engine/numeric.h"
#include "engine/render.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum Neighbour { fromUp, fromDown, fromLeft, fromRight };

// How one propagation case visits the field. The target lies behind the scan, so heat advances
// exactly one cell per step.
struct HeatCase {
    int8_t targetX, targetY; // target cell relative to the visited cell
    Neighbour skipped;       // the neighbour left out of the average
    bool bottomToTop;
    bool rightToLeft;
};
const HeatCase heatCases[8] = {
    {0, 1, fromDown, true, false},    // down
    {-1, 1, fromDown, true, false},   // down-left
    {-1, 0, fromLeft, false, false},  // left
    {-1, -1, fromUp, false, false},   // up-left
    {0, -1, fromUp, false, false},    // up
    {1, -1, fromUp, false, true},     // up-right
    {1, 0, fromRight, false, true},   // right
    {1, 1, fromDown, true, true},     // down-right
};
static_assert(sizeof heatCases / sizeof heatCases[0] == 8, "one entry per direction code");

// Cooling: the steady loss `oxygen` for cells hotter than it, the step's random loss for cells
// between `turbulence` and `oxygen`. Settings of any value end up as a byte, as the field stores
// them, so both losses work modulo 256.
struct Cooling {
    int32_t oxygen, turbulence;
    uint8_t steadyLoss, randomLoss;
};

Cooling coolingOf(int32_t oxygen, int32_t turbulence, int32_t random) {
    const int64_t modulus = (int64_t)turbulence + 1;
    const int64_t loss = modulus != 0 ? random % modulus : 0; // no random loss without a modulus
    return Cooling{oxygen, turbulence, (uint8_t)oxygen, (uint8_t)loss};
}

void coolingTable(uint8_t table[256], const Cooling& k) {
    for (int32_t h = 0; h < 256; h++) {
        uint8_t loss = h > k.oxygen ? k.steadyLoss : (h > k.turbulence ? k.randomLoss : 0);
        table[h] = (uint8_t)(h - loss);
    }
}

// Any case, cell by cell in the case's order; later cells see what earlier ones wrote.
void propagateCells(const HeatCase& k, ptrdiff_t stride, int32_t n, int32_t m, uint8_t* heat, const uint8_t cool[256]) {
    const ptrdiff_t offsets[4] = {-stride, stride, -1, 1};
    const ptrdiff_t skip = offsets[k.skipped];
    const ptrdiff_t target = (ptrdiff_t)k.targetY * stride + k.targetX;
    for (int32_t ri = 1; ri <= m - 2; ri++) {
        const int32_t r = k.bottomToTop ? m - 1 - ri : ri;
        for (int32_t ci = 1; ci <= n - 2; ci++) {
            const int32_t c = k.rightToLeft ? n - 1 - ci : ci;
            uint8_t* cell = heat + (ptrdiff_t)r * stride + c;
            int32_t sum = cell[0] + cell[-stride] + cell[stride] + cell[-1] + cell[1] - cell[skip];
            cell[target] = (uint8_t)(sum / 4);
            cell[0] = cool[cell[0]];
        }
    }
}

#if defined(__SSE2__)
// "heat > threshold" for bytes, as all-ones or zero per byte, for a threshold of any value.
struct ByteAbove {
    __m128i bias, always, enabled;
};

ByteAbove byteAbove(int32_t threshold) {
    const __m128i ones = _mm_set1_epi8((char)0xFF), zero = _mm_setzero_si128();
    if (threshold < 0) return ByteAbove{zero, ones, ones};
    if (threshold >= 255) return ByteAbove{zero, zero, zero};
    return ByteAbove{_mm_set1_epi8((char)(threshold ^ 0x80)), zero, ones};
}

inline __m128i above(__m128i biasedHeat, const ByteAbove& t) {
    return _mm_and_si128(_mm_or_si128(_mm_cmpgt_epi8(biasedHeat, t.bias), t.always), t.enabled);
}

// Columns c.. of one upward row, 16 at a time; returns the first column it did not do.
int32_t propagateUpWide(uint8_t* dst, const uint8_t* cur, const uint8_t* below, int32_t c, int32_t last,
                        const Cooling& k) {
    const ByteAbove hot = byteAbove(k.oxygen), warm = byteAbove(k.turbulence);
    const __m128i steady = _mm_set1_epi8((char)k.steadyLoss), random = _mm_set1_epi8((char)k.randomLoss);
    const __m128i sign = _mm_set1_epi8((char)0x80), zero = _mm_setzero_si128();
    for (; c + 15 <= last; c += 16) {
        const __m128i left = _mm_loadu_si128((const __m128i*)(cur + c - 1));
        const __m128i biased = _mm_xor_si128(left, sign);
        const __m128i isHot = above(biased, hot);
        const __m128i isWarm = _mm_andnot_si128(isHot, above(biased, warm));
        const __m128i loss = _mm_or_si128(_mm_and_si128(isHot, steady), _mm_and_si128(isWarm, random));
        const __m128i cooled = _mm_sub_epi8(left, loss);
        const __m128i self = _mm_loadu_si128((const __m128i*)(cur + c));
        const __m128i down = _mm_loadu_si128((const __m128i*)(below + c));
        const __m128i right = _mm_loadu_si128((const __m128i*)(cur + c + 1));
        __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(self, zero), _mm_unpacklo_epi8(down, zero));
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(cooled, zero));
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_unpacklo_epi8(right, zero)), 2);
        __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(self, zero), _mm_unpackhi_epi8(down, zero));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(cooled, zero));
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_unpackhi_epi8(right, zero)), 2);
        _mm_storeu_si128((__m128i*)(dst + c), _mm_packus_epi16(lo, hi));
    }
    return c;
}
#else
int32_t propagateUpWide(uint8_t*, const uint8_t*, const uint8_t*, int32_t c, int32_t, const Cooling&) {
    return c;
}
#endif

// Upward case, the default fire, row by row. Visiting top to bottom, cell (c, r) averages the
// untouched cells (c, r), (c, r + 1) and (c + 1, r) with its left neighbour, which has just been
// cooled unless it is column 0. The cooled values of row r are then overwritten by row r + 1's
// targets, except in the last visited row. Gives the same bytes as propagateCells.
// Visited rows r0 to r1 - 1 write rows r0 - 1 to r1 - 2 from rows r0 to r1 as they were; `lastTwo`,
// when given, holds rows r1 - 1 and r1 as they were (the band below overwrites them meanwhile).
void propagateUpRows(ptrdiff_t stride, int32_t n, int32_t r0, int32_t r1, uint8_t* heat, const uint8_t* lastTwo,
                     const uint8_t cool[256], const Cooling& k) {
    for (int32_t r = r0; r < r1; r++) {
        uint8_t* __restrict dst = heat + (ptrdiff_t)(r - 1) * stride;
        const uint8_t* cur = heat + (ptrdiff_t)r * stride;
        const uint8_t* below = cur + stride;
        if (lastTwo && r == r1 - 2) below = lastTwo;
        if (lastTwo && r == r1 - 1) {
            cur = lastTwo;
            below = lastTwo + stride;
        }
        dst[1] = (uint8_t)((cur[1] + below[1] + cur[0] + cur[2]) >> 2);
        for (int32_t c = propagateUpWide(dst, cur, below, 2, n - 2, k); c <= n - 2; c++)
            dst[c] = (uint8_t)((cur[c] + below[c] + cool[cur[c - 1]] + cur[c + 1]) >> 2);
    }
}

// Each visited row writes the row above it from itself and the row below, as they were: bands of
// rows go to the workers, each keeping a copy of the two rows the band below overwrites first.
void propagateUp(const EngineState& e, ptrdiff_t stride, int32_t n, int32_t m, uint8_t* heat, const uint8_t cool[256],
                 const Cooling& k) {
    const int32_t visited = m - 2;
    int32_t bands = bandCount(e, visited, 64);
    uint8_t* kept = bands > 1 ? (uint8_t*)engineAlloc((size_t)(bands - 1) * 2 * (size_t)stride) : nullptr;
    if (!kept) bands = 1;
    if (bands == 1) {
        propagateUpRows(stride, n, 1, m - 1, heat, nullptr, cool, k);
    } else {
        // Band b visits rows 1 + y0 to 1 + y1 - 1, the bounds forEachBand gives it.
        for (int32_t b = 0; b + 1 < bands; b++) {
            const int32_t r1 = 1 + (int32_t)((int64_t)visited * (b + 1) / bands);
            memcpy(kept + (size_t)b * 2 * (size_t)stride, heat + (ptrdiff_t)(r1 - 1) * stride, 2 * (size_t)stride);
        }
        forRowBands(e, visited, bands, [&](int32_t band, int32_t y0, int32_t y1) {
            const uint8_t* lastTwo = band + 1 < bands ? kept + (size_t)band * 2 * (size_t)stride : nullptr;
            propagateUpRows(stride, n, 1 + y0, 1 + y1, heat, lastTwo, cool, k);
        });
    }
    engineFree(kept);
    uint8_t* last = heat + (ptrdiff_t)(m - 2) * stride;
    for (int32_t c = 1; c <= n - 2; c++) last[c] = cool[last[c]];
}

} // namespace

void propagateHeat(EngineState& e, int32_t stride, int32_t cols, int32_t rows, uint8_t* heat, const uint8_t* drops,
                   int32_t oxygen, int32_t turbulence, int32_t caseCode, int32_t dropsOn) {
    // The step draws its random loss whatever the case.
    const int32_t random = fireRand(e.random);
    if (!heat || stride <= 0 || cols <= 0 || rows <= 0) return;
    const int32_t n = cols > stride ? stride : cols;
    if (caseCode >= 0 && caseCode <= 7 && n >= 3 && rows >= 3) {
        const Cooling k = coolingOf(oxygen, turbulence, random);
        uint8_t cool[256];
        coolingTable(cool, k);
        if (caseCode == 4)
            propagateUp(e, stride, n, rows, heat, cool, k);
        else
            propagateCells(heatCases[caseCode], stride, n, rows, heat, cool);
    }
    if (!dropsOn || !drops) return;
    forRowBands(e, rows, bandCount(e, rows, 64), [&](int32_t, int32_t y0, int32_t y1) {
        for (int32_t r = y0; r < y1; r++) {
            const size_t at = (size_t)r * (size_t)stride;
            for (int32_t c = 0; c < n; c++)
                if (drops[at + c] > dropThreshold) heat[at + c] = drops[at + c];
        }
    });
}

void sprinkleDrops(EngineState& e, int32_t stride, int32_t rows, const uint8_t* seedMap, uint8_t* dropMap) {
    if (!seedMap || !dropMap || stride <= 0 || rows <= 0) return;
    const FireSettings& s = e.settings;
    const RenderState& rs = e.render;
    const int32_t bw = truncToInt((float)rs.scaledWidth * (float)s.dropSize / 10000.0f) + 1;
    const int32_t bh = truncToInt((float)rs.scaledHeight * (float)s.dropSize / 6000.0f) + 1;
    const int32_t blocks = truncToInt(1.0f + 0.0002f * (float)s.dropDensity * (float)rs.scaledWidth);
    // No tile to choose from: no block, and no random number drawn. A block size of 0 (from a
    // negative scaled size) has no tiles either; other negative sizes give empty blocks.
    const int64_t tilesX = bw != 0 ? (int64_t)rs.scaledWidth / bw : 0;
    const int64_t tilesY = bh != 0 ? (int64_t)rs.scaledHeight / bh : 0;
    if (tilesX > 0 && tilesY > 0) {
        for (int32_t b = 0; b < blocks; b++) {
            const int64_t x0 = (int64_t)bw * (fireRand(e.random) % tilesX);
            const int64_t y0 = (int64_t)bh * (fireRand(e.random) % tilesY);
            // Clipped to the inner cells 1 < x < stride - 2, 1 < y < rows - 2.
            const int64_t xa = x0 > 2 ? x0 : 2, xb = x0 + bw < (int64_t)stride - 2 ? x0 + bw : (int64_t)stride - 2;
            const int64_t ya = y0 > 2 ? y0 : 2, yb = y0 + bh < (int64_t)rows - 2 ? y0 + bh : (int64_t)rows - 2;
            for (int64_t y = ya; y < yb; y++) {
                const size_t at = (size_t)y * (size_t)stride;
                for (int64_t x = xa; x < xb; x++) {
                    uint8_t v = dropMap[at + x] > seedMap[at + x] ? dropMap[at + x] : seedMap[at + x];
                    dropMap[at + x] = v > dropCeiling ? (uint8_t)dropCeiling : v;
                }
            }
        }
    }
    // Let the drops fall one row: bottom to top, each row from the two above it.
    for (int32_t r = rows - 2; r >= 2; r--) {
        const uint8_t* up = dropMap + (ptrdiff_t)(r - 1) * stride;
        const uint8_t* row = up + stride;
        uint8_t* down = dropMap + (ptrdiff_t)(r + 1) * stride;
        for (int32_t c = 1; c <= stride - 2; c++) {
            int32_t v = (up[c] + row[c - 1] + row[c + 1] + row[c]) / 4;
            down[c] = (uint8_t)(v > 255 ? 255 : v);
        }
    }
}

void smoothHeat(int32_t stride, int32_t rows, uint8_t* heat, int32_t passes) {
    if (!heat || stride <= 0 || rows <= 0) return;
    // Mid heats and near-cold cells take the average of their four neighbours, in place.
    for (int32_t p = 0; p < passes; p++) {
        for (int32_t r = 2; r <= rows - 3; r++) {
            uint8_t* row = heat + (ptrdiff_t)r * stride;
            for (int32_t c = 2; c <= stride - 3; c++) {
                const uint8_t h = row[c];
                if ((h >= 128 && h <= 199) || h <= 9)
                    row[c] = (uint8_t)((row[c - stride] + row[c + stride] + row[c - 1] + row[c + 1]) / 4);
            }
        }
    }
}
