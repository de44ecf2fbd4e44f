// Box reduction, smooth enlargement and the grid's area average (see resample.h).
#include "engine/resample.h"
#include <string.h>
#include "engine/render.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A map that cannot be used (a foreign or zero size) is taken as one pixel per cell.
AxisMap usable(const AxisMap& m) {
    if (m.pixel <= 0 || m.cell <= 0) return AxisMap{1, 1, m.origin};
    return m;
}

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

void emitRow(BoxReduction* b) {
    const int32_t channels = b->planes + (b->mask ? 1 : 0);
    const uint64_t total = (uint64_t)b->width * (uint64_t)b->height;
    const int32_t row = b->sumRow;
    const uint64_t* sums = b->sums;
    if (row >= b->rowsFrom && row < b->rowsTo) {
        uint8_t* px = b->pixels + (size_t)row * (size_t)b->cellsX * (size_t)b->planes;
        uint8_t* mask = b->mask ? b->mask + (size_t)row * (size_t)b->cellsX : nullptr;
        // The rounded quotient of a sum (at most 255 total, far below 2^53) estimated in double,
        // within one of the truth, and set right by the remainder: a division's exact result
        // without a division per channel.
        const double reciprocal = 1.0 / (double)total;
        auto average = [&](uint64_t sum) {
            const uint64_t n = sum + total / 2;
            // Through signed integers (the sums are far below 2^63): the conversions are single
            // instructions then.
            uint64_t q = (uint64_t)(int64_t)((double)(int64_t)n * reciprocal);
            // Without branches, which the estimate's side would make a coin toss.
            q -= (uint64_t)(q * total > n);
            q += (uint64_t)((q + 1) * total <= n);
            return (uint8_t)q;
        };
        if (!mask && (uint64_t)257 * total < ((uint64_t)1 << 31)) {
            // Every rounded sum, and the estimate's checks (q at most 256), fit 31 bits: the same
            // steps in 32-bit integers, which vectorise.
            const int32_t count = b->cellsX * b->planes, whole = (int32_t)total;
            for (int32_t k = 0; k < count; k++) {
                const int32_t n = (int32_t)sums[k] + whole / 2;
                int32_t q = (int32_t)((double)n * reciprocal);
                q -= (int32_t)(q * whole > n);
                q += (int32_t)((q + 1) * whole <= n);
                px[k] = (uint8_t)q;
            }
        } else {
            for (int32_t i = 0; i < b->cellsX; i++, sums += channels) {
                for (int32_t ch = 0; ch < b->planes; ch++) *px++ = average(sums[ch]);
                if (mask) mask[i] = average(sums[b->planes]);
            }
        }
    }
    // The second gathered row becomes the first; the new second row starts empty.
    const size_t half = (size_t)b->cellsX * (size_t)channels;
    uint64_t* emitted = b->sums;
    b->sums = b->sumsNext;
    b->sumsNext = emitted;
    memset(b->sumsNext, 0, half * sizeof(uint64_t));
    b->sumRow++;
}

} // namespace

int32_t cellOfPixel(const AxisMap& map, int32_t x, int32_t cells) {
    if (cells <= 1) return 0;
    const AxisMap m = usable(map);
    const int64_t c = floorDiv(2 * ((int64_t)x * m.pixel + m.origin) + m.pixel, 2 * m.cell);
    return c < 0 ? 0 : (c >= cells ? cells - 1 : (int32_t)c);
}

void cellPosition(const AxisMap& map, int32_t x, int32_t cells, int32_t* cell, int32_t* fraction) {
    const AxisMap m = usable(map);
    // The pixel's centre in 256ths of a cell, measured from the centre of cell 0.
    const int64_t t = floorDiv((2 * ((int64_t)x * m.pixel + m.origin) + m.pixel - m.cell) * 128, m.cell);
    const int64_t c = floorDiv(t, 256);
    if (cells <= 1 || c < 0) {
        *cell = 0;
        *fraction = 0;
    } else if (c >= cells - 1) {
        *cell = cells - 1;
        *fraction = 0;
    } else {
        *cell = (int32_t)c;
        *fraction = (int32_t)(t - c * 256);
    }
}

bool beginBoxReduction(BoxReduction* b, int32_t width, int32_t height, int32_t cellsX, int32_t cellsY, int32_t planes,
                       bool mask) {
    memset(b, 0, sizeof *b);
    if (width <= 0 || height <= 0 || cellsX <= 0 || cellsY <= 0 || cellsX > width || cellsY > height) return false;
    if (planes <= 0 || planes > 64) return false;
    const int32_t channels = planes + (mask ? 1 : 0);
    const uint64_t cells = (uint64_t)cellsX * (uint64_t)cellsY;
    if (cells * (uint64_t)channels > (uint64_t)SIZE_MAX / 4) return false;
    b->width = width;
    b->height = height;
    b->cellsX = cellsX;
    b->cellsY = cellsY;
    b->planes = planes;
    b->rowsFrom = 0, b->rowsTo = cellsY;
    b->pixels = (uint8_t*)engineAlloc((size_t)cells * (size_t)planes);
    b->mask = mask ? (uint8_t*)engineAlloc((size_t)cells) : nullptr;
    b->firstCell = (int32_t*)engineAlloc((size_t)width * sizeof(int32_t));
    b->firstWeight = (uint32_t*)engineAlloc((size_t)width * sizeof(uint32_t));
    b->rowSums = (uint32_t*)engineAlloc((size_t)cellsX * (size_t)channels * sizeof(uint32_t));
    b->wholeStart = (int32_t*)engineAlloc((size_t)cellsX * sizeof(int32_t));
    b->wholeEnd = (int32_t*)engineAlloc((size_t)cellsX * sizeof(int32_t));
    b->cuts = (int32_t*)engineAlloc((size_t)width * sizeof(int32_t));
    b->sums = (uint64_t*)engineAlloc(2 * (size_t)cellsX * (size_t)channels * sizeof(uint64_t));
    b->sumsNext = b->sums ? b->sums + (size_t)cellsX * (size_t)channels : nullptr;
    if (!b->pixels || (mask && !b->mask) || !b->firstCell || !b->firstWeight || !b->rowSums || !b->sums ||
        !b->wholeStart || !b->wholeEnd || !b->cuts) {
        releaseBoxReduction(b);
        return false;
    }
    // Source column x covers [x cellsX, (x + 1) cellsX) and cell i covers [i width, (i + 1) width).
    for (int32_t x = 0; x < width; x++) {
        const int64_t start = (int64_t)x * cellsX;
        const int64_t first = start / width;
        int64_t end = (first + 1) * width;
        if (end > start + cellsX) end = start + cellsX;
        b->firstCell[x] = (int32_t)first;
        b->firstWeight[x] = (uint32_t)(end - start);
    }
    // The columns wholly inside each cell are consecutive; the others are listed as cuts.
    for (int32_t i = 0; i < cellsX; i++) b->wholeStart[i] = b->wholeEnd[i] = 0;
    for (int32_t x = 0; x < width; x++) {
        if (b->firstWeight[x] != (uint32_t)cellsX) {
            b->cuts[b->cutCount++] = x;
            continue;
        }
        const int32_t i = b->firstCell[x];
        if (b->wholeStart[i] == b->wholeEnd[i]) b->wholeStart[i] = x;
        b->wholeEnd[i] = x + 1;
    }
    return true;
}

namespace {

// Weighted sums of one source row per cell. The columns that lie wholly inside a cell (the most
// of them when the grid is much coarser) are added up plainly and take the full weight once; a
// column cut by a cell boundary shares its weight between its two cells.
template <int planes, bool withMask>
void sumRow(BoxReduction* b, const uint8_t* __restrict pixels, const uint8_t* __restrict mask) {
    constexpr int channels = planes + (withMask ? 1 : 0);
    const uint32_t full = (uint32_t)b->cellsX;
    uint32_t* __restrict sums = b->rowSums;
    for (int32_t i = 0; i < b->cellsX; i++) {
        // A grid less than twice coarser has cells with no whole column, or one: they take the
        // short ways (the general one would go through the stack).
        const int32_t columns = b->wholeEnd[i] - b->wholeStart[i];
        if (columns == 0) continue;
        if (columns == 1) {
            const int32_t x = b->wholeStart[i];
            for (int ch = 0; ch < planes; ch++) sums[(size_t)i * channels + ch] += (uint32_t)pixels[(size_t)x * planes + ch] * full;
            if (withMask) sums[(size_t)i * channels + planes] += (uint32_t)mask[x] * full;
            continue;
        }
        uint32_t acc[channels] = {0};
        const uint8_t* px = pixels + (size_t)b->wholeStart[i] * planes;
        for (int32_t x = b->wholeStart[i]; x < b->wholeEnd[i]; x++, px += planes) {
            // Unrolled, so that the sums stay in registers.
#pragma GCC unroll 8
            for (int ch = 0; ch < planes; ch++) acc[ch] += px[ch];
            if (withMask) acc[channels - 1] += mask[x];
        }
        for (int ch = 0; ch < channels; ch++) sums[(size_t)i * channels + ch] += acc[ch] * full;
    }
    for (int32_t k = 0; k < b->cutCount; k++) {
        const int32_t x = b->cuts[k];
        const size_t at = (size_t)b->firstCell[x] * channels;
        const uint32_t w = b->firstWeight[x];
        for (int ch = 0; ch < channels; ch++) {
            const uint32_t v = ch < planes ? pixels[(size_t)x * planes + ch] : mask[x];
            sums[at + ch] += w * v;
            sums[at + channels + ch] += (full - w) * v;
        }
    }
}

void sumRowAnyPlanes(BoxReduction* b, const uint8_t* pixels, const uint8_t* mask) {
    const int32_t planes = b->planes;
    const int32_t channels = planes + (b->mask ? 1 : 0);
    const uint32_t full = (uint32_t)b->cellsX;
    uint32_t* sums = b->rowSums;
    for (int32_t x = 0; x < b->width; x++) {
        const size_t at = (size_t)b->firstCell[x] * (size_t)channels;
        const uint32_t w = b->firstWeight[x];
        for (int32_t ch = 0; ch < channels; ch++) {
            uint32_t v = ch < planes ? (pixels ? pixels[(size_t)x * (size_t)planes + (size_t)ch] : 0) : (mask ? mask[x] : 0);
            sums[at + (size_t)ch] += w * v;
            if (w != full) sums[at + (size_t)channels + (size_t)ch] += (full - w) * v;
        }
    }
}

} // namespace

void addBoxRow(BoxReduction* b, const uint8_t* pixels, const uint8_t* mask) {
    if (!b->sums || b->nextRow >= b->height) return;
    const int32_t channels = b->planes + (b->mask ? 1 : 0);
    const size_t half = (size_t)b->cellsX * (size_t)channels;
    memset(b->rowSums, 0, half * sizeof(uint32_t));
    // A missing row (or a missing mask row) counts as zeros: the general path reads neither.
    const int kind = pixels && (mask || !b->mask) ? b->planes * 2 + (b->mask ? 1 : 0) : 0;
    switch (kind) {
    case 2: sumRow<1, false>(b, pixels, mask); break;
    case 6: sumRow<3, false>(b, pixels, mask); break;
    case 7: sumRow<3, true>(b, pixels, mask); break;
    case 8: sumRow<4, false>(b, pixels, mask); break;
    case 9: sumRow<4, true>(b, pixels, mask); break;
    case 10: sumRow<5, false>(b, pixels, mask); break;
    case 11: sumRow<5, true>(b, pixels, mask); break;
    default: sumRowAnyPlanes(b, pixels, mask); break;
    }
    // Source row y covers [y cellsY, (y + 1) cellsY) and grid row j covers [j height, (j + 1) height).
    const int64_t start = (int64_t)b->nextRow * b->cellsY;
    const int32_t row = (int32_t)(start / b->height);
    int64_t end = ((int64_t)row + 1) * b->height;
    if (end > start + b->cellsY) end = start + b->cellsY;
    // Both weights are below 2^31 (at most cellsY): 32 by 32 bit products, which vectorise.
    const uint32_t w = (uint32_t)(end - start);
    const uint32_t rest = (uint32_t)b->cellsY - w;
    while (b->sumRow < row) emitRow(b);
    uint64_t* __restrict upper = b->sums;
    uint64_t* __restrict lower = b->sumsNext;
    const uint32_t* __restrict row32 = b->rowSums;
    for (size_t i = 0; i < half; i++) upper[i] += (uint64_t)w * row32[i];
    if (rest)
        for (size_t i = 0; i < half; i++) lower[i] += (uint64_t)rest * row32[i];
    b->nextRow++;
}

void finishBoxReduction(BoxReduction* b) {
    if (!b->sums) return;
    while (b->sumRow < b->rowsTo) emitRow(b);
}

bool beginBoxBand(BoxReduction* band, const BoxReduction& whole, int32_t rowsFrom, int32_t rowsTo, int32_t* sourceFrom,
                  int32_t* sourceTo) {
    *band = whole;
    band->band = true;
    band->rowSums = nullptr;
    band->sums = band->sumsNext = nullptr;
    if (!whole.sums || rowsFrom < 0 || rowsTo > whole.cellsY || rowsFrom >= rowsTo) return false;
    const int32_t channels = whole.planes + (whole.mask ? 1 : 0);
    band->rowSums = (uint32_t*)engineAlloc((size_t)whole.cellsX * (size_t)channels * sizeof(uint32_t));
    band->sums = (uint64_t*)engineAlloc(2 * (size_t)whole.cellsX * (size_t)channels * sizeof(uint64_t));
    band->sumsNext = band->sums ? band->sums + (size_t)whole.cellsX * (size_t)channels : nullptr;
    if (!band->rowSums || !band->sums) {
        releaseBoxReduction(band);
        return false;
    }
    // Source row y covers [y cellsY, (y + 1) cellsY) and grid row j covers [j height, (j + 1) height).
    const int64_t H = whole.height, C = whole.cellsY;
    const int32_t first = (int32_t)((int64_t)rowsFrom * H / C);
    int32_t end = (int32_t)(((int64_t)rowsTo * H + C - 1) / C);
    if (end > whole.height) end = whole.height;
    band->rowsFrom = rowsFrom, band->rowsTo = rowsTo;
    band->nextRow = first;
    band->sumRow = (int32_t)((int64_t)first * C / H);
    *sourceFrom = first, *sourceTo = end;
    return true;
}

// The block both halves of the sums are in.
static uint64_t* sumsBlock(const BoxReduction* b) {
    return b->sumsNext && b->sumsNext < b->sums ? b->sumsNext : b->sums;
}

void releaseBoxReduction(BoxReduction* b) {
    if (b->band) { // the tables and the result are the whole reduction's
        engineFree(b->rowSums);
        engineFree(sumsBlock(b));
        memset(b, 0, sizeof *b);
        return;
    }
    engineFree(b->pixels);
    engineFree(b->mask);
    engineFree(b->firstCell);
    engineFree(b->firstWeight);
    engineFree(b->rowSums);
    engineFree(sumsBlock(b));
    engineFree(b->wholeStart);
    engineFree(b->wholeEnd);
    engineFree(b->cuts);
    memset(b, 0, sizeof *b);
}

namespace {

static_assert((-257 >> 8) == -2, "the fixed-point rounding below relies on arithmetic right shifts");

// Catmull-Rom weights for every 256th of a cell, in 4096ths: 2 x 256^3 times the weight is an
// integer polynomial in the fraction, rounded once; the weight at the centre takes what the
// rounding of the others left, so that every set sums to exactly 4096.
struct CubicTable {
    int16_t w[256][4];
    constexpr CubicTable() : w() {
        for (int64_t T = 0; T < 256; T++) {
            const int64_t D = 256;
            const int64_t n[4] = {-T * T * T + 2 * T * T * D - T * D * D, 0, -3 * T * T * T + 4 * T * T * D + T * D * D,
                                  T * T * T - T * T * D};
            int64_t rounded[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; k++) {
                if (k == 1) continue;
                const int64_t v = n[k] + 4096; // / 2^13 to nearest, halves up
                rounded[k] = v >= 0 ? v / 8192 : -((-v + 8191) / 8192);
            }
            rounded[1] = 4096 - rounded[0] - rounded[2] - rounded[3];
            for (int k = 0; k < 4; k++) w[T][k] = (int16_t)rounded[k];
        }
    }
};
constexpr CubicTable cubicTable;

int32_t clampIndex(int32_t i, int32_t n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

uint16_t* cachedRow(Enlargement& e, const uint8_t* grid, int32_t cellsX, int32_t row, bool* any) {
    for (int k = 0; k < enlargementRowCache; k++) {
        if (e.rowGrid[k] == grid && e.rowIndex[k] == row) {
            *any = e.rowAny[k];
            return e.rows[k];
        }
    }
    const int slot = e.nextSlot;
    e.nextSlot = (slot + 1) % enlargementRowCache;
    uint16_t* out = e.rows[slot];
    const uint8_t* g = grid + (size_t)row * (size_t)cellsX;
    bool nonZero = false;
    for (int32_t i = 0; i < cellsX && !nonZero; i++) nonZero = g[i] != 0;
    if (!nonZero) {
        memset(out, 0, (size_t)e.count * sizeof(uint16_t));
    } else {
        const int32_t* cells = e.cells;
        const int16_t* w = e.weights;
        for (int32_t x = 0; x < e.count; x++, cells += 4, w += 4) {
            const int32_t a = g[cells[0]], b = g[cells[1]], c = g[cells[2]], d = g[cells[3]];
            int32_t v = (w[0] * a + w[1] * b + w[2] * c + w[3] * d + 128) >> 8;
            const int32_t lo = 16 * (b < c ? b : c), hi = 16 * (b < c ? c : b);
            v = v < lo ? lo : (v > hi ? hi : v);
            out[x] = (uint16_t)v;
        }
    }
    e.rowGrid[slot] = grid;
    e.rowIndex[slot] = row;
    e.rowAny[slot] = nonZero;
    *any = nonZero;
    return out;
}

// out[x] = the four rows weighted, rounded to a byte and kept between rows 1 and 2.
void combineRows(const uint16_t* const r[4], const int16_t w[4], int32_t count, uint8_t* out) {
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i w01 = _mm_set1_epi32((int32_t)(((uint32_t)(uint16_t)w[1] << 16) | (uint16_t)w[0]));
    const __m128i w23 = _mm_set1_epi32((int32_t)(((uint32_t)(uint16_t)w[3] << 16) | (uint16_t)w[2]));
    const __m128i half = _mm_set1_epi32(32768), eight = _mm_set1_epi16(8);
    for (; x + 8 <= count; x += 8) {
        const __m128i a = _mm_loadu_si128((const __m128i*)(r[0] + x));
        const __m128i b = _mm_loadu_si128((const __m128i*)(r[1] + x));
        const __m128i c = _mm_loadu_si128((const __m128i*)(r[2] + x));
        const __m128i d = _mm_loadu_si128((const __m128i*)(r[3] + x));
        __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), w01),
                                   _mm_madd_epi16(_mm_unpacklo_epi16(c, d), w23));
        __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), w01),
                                   _mm_madd_epi16(_mm_unpackhi_epi16(c, d), w23));
        lo = _mm_srai_epi32(_mm_add_epi32(lo, half), 16);
        hi = _mm_srai_epi32(_mm_add_epi32(hi, half), 16);
        __m128i v = _mm_packs_epi32(lo, hi);
        const __m128i least = _mm_srli_epi16(_mm_add_epi16(_mm_min_epi16(b, c), eight), 4);
        const __m128i most = _mm_srli_epi16(_mm_add_epi16(_mm_max_epi16(b, c), eight), 4);
        v = _mm_min_epi16(_mm_max_epi16(v, least), most);
        _mm_storel_epi64((__m128i*)(out + x), _mm_packus_epi16(v, v));
    }
#endif
    for (; x < count; x++) {
        const int32_t b = r[1][x], c = r[2][x];
        int32_t v = (w[0] * r[0][x] + w[1] * b + w[2] * c + w[3] * r[3][x] + 32768) >> 16;
        const int32_t least = ((b < c ? b : c) + 8) >> 4, most = ((b < c ? c : b) + 8) >> 4;
        out[x] = (uint8_t)(v < least ? least : (v > most ? most : v));
    }
}

} // namespace

void cubicWeights(int32_t fraction, int16_t w[4]) {
    const int16_t* t = cubicTable.w[fraction & 255];
    for (int k = 0; k < 4; k++) w[k] = t[k];
}

bool beginEnlargement(Enlargement* e, const AxisMap& columns, int32_t cellsX, int32_t x0, int32_t count) {
    memset(e, 0, sizeof *e);
    if (count <= 0 || cellsX <= 0) return false;
    e->count = count;
    e->cells = (int32_t*)engineAlloc((size_t)count * 4 * sizeof(int32_t));
    e->weights = (int16_t*)engineAlloc((size_t)count * 4 * sizeof(int16_t));
    bool ok = e->cells && e->weights;
    for (int k = 0; k < enlargementRowCache; k++) {
        e->rowIndex[k] = -1;
        if (ok) ok = (e->rows[k] = (uint16_t*)engineAlloc((size_t)count * sizeof(uint16_t))) != nullptr;
    }
    if (!ok) {
        releaseEnlargement(e);
        return false;
    }
    for (int32_t x = 0; x < count; x++) {
        int32_t cell, fraction;
        cellPosition(columns, (int32_t)((int64_t)x0 + x), cellsX, &cell, &fraction);
        cubicWeights(fraction, e->weights + 4 * (size_t)x);
        for (int k = 0; k < 4; k++) e->cells[4 * (size_t)x + k] = clampIndex(cell - 1 + k, cellsX);
    }
    return true;
}

void releaseEnlargement(Enlargement* e) {
    engineFree(e->cells);
    engineFree(e->weights);
    for (int k = 0; k < enlargementRowCache; k++) engineFree(e->rows[k]);
    memset(e, 0, sizeof *e);
}

bool enlargeRow(const uint8_t* grid, int32_t cellsX, int32_t cellsY, Enlargement& columns, const AxisMap& rows,
                int32_t y, uint8_t* out) {
    int32_t row, fraction;
    cellPosition(rows, y, cellsY, &row, &fraction);
    int16_t w[4];
    cubicWeights(fraction, w);
    const uint16_t* r[4];
    bool any = false;
    for (int k = 0; k < 4; k++) {
        bool rowAny = false;
        r[k] = cachedRow(columns, grid, cellsX, clampIndex(row - 1 + k, cellsY), &rowAny);
        any = any || rowAny;
    }
    if (!any) {
        memset(out, 0, (size_t)columns.count);
        return false;
    }
    combineRows(r, w, columns.count, out);
    return true;
}

bool reduceGrid(const uint8_t* grid, int32_t cellsX, int32_t cellsY, const AxisMap& columnMap, const AxisMap& rowMap,
                int32_t width, int32_t height, uint8_t* out, int32_t outStride) {
    if (!grid || cellsX <= 0 || cellsY <= 0 || width <= 0 || height <= 0) return false;
    const AxisMap mx = usable(columnMap), my = usable(rowMap);
    // A pixel's box [start, start + pixel) meets cells first..last - 1; the first and the last of
    // them lie in it by their own overlaps, every cell between wholly.
    struct Span {
        int32_t first, last;
        uint64_t firstWeight, lastWeight, total;
    };
    auto spanOf = [](const AxisMap& m, int32_t p, int32_t cells) {
        Span s;
        const int64_t start = (int64_t)p * m.pixel + m.origin, end = start + m.pixel;
        int64_t first = floorDiv(start, m.cell), last = floorDiv(end - 1, m.cell) + 1;
        first = first < 0 ? 0 : (first > cells ? cells : first);
        last = last < 0 ? 0 : (last > cells ? cells : last);
        s.first = (int32_t)first, s.last = (int32_t)last;
        s.firstWeight = s.lastWeight = s.total = 0;
        auto overlap = [&](int64_t i) {
            const int64_t a = i * m.cell, b = a + m.cell;
            return (uint64_t)((b < end ? b : end) - (a > start ? a : start));
        };
        if (last > first) {
            s.firstWeight = overlap(first);
            s.lastWeight = last - 1 > first ? overlap(last - 1) : 0;
            s.total = s.firstWeight + s.lastWeight + (uint64_t)(last - first - (last - 1 > first ? 2 : 1)) * (uint64_t)m.cell;
        }
        return s;
    };
    // A cell row meets at most `reach` pixel rows: their sums are kept, the first of them on top.
    const int64_t reach64 = (my.cell + my.pixel - 1) / my.pixel + 1;
    const int32_t reach = (int32_t)(reach64 > height ? height : reach64);
    Span* columns = (Span*)engineAlloc((size_t)width * sizeof(Span));
    uint64_t* prefix = (uint64_t*)engineAlloc(((size_t)cellsX + 1) * sizeof(uint64_t));
    uint64_t* across = (uint64_t*)engineAlloc((size_t)width * sizeof(uint64_t));
    uint64_t* sums = (uint64_t*)engineAlloc((size_t)reach * (size_t)width * sizeof(uint64_t));
    const bool ok = columns && prefix && across && sums;
    if (ok) {
        for (int32_t x = 0; x < width; x++) columns[x] = spanOf(mx, x, cellsX);
        const uint64_t whole = (uint64_t)mx.cell;
        // Each cell row is summed across once and added to the pixel rows it meets; a pixel row is
        // written once no later cell row can reach it.
        int32_t y = 0;
        Span sy = spanOf(my, 0, cellsY);
        memset(sums, 0, (size_t)reach * (size_t)width * sizeof(uint64_t));
        auto emit = [&]() {
            uint8_t* o = out + (ptrdiff_t)y * outStride;
            for (int32_t x = 0; x < width; x++) {
                const uint64_t total = sy.total * columns[x].total;
                o[x] = total ? (uint8_t)((sums[x] + total / 2) / total) : 0;
            }
            memmove(sums, sums + width, (size_t)(reach - 1) * (size_t)width * sizeof(uint64_t));
            memset(sums + (size_t)(reach - 1) * (size_t)width, 0, (size_t)width * sizeof(uint64_t));
            y++;
            if (y < height) sy = spanOf(my, y, cellsY);
        };
        while (y < height && sy.first >= sy.last) emit();
        for (int32_t j = 0; j < cellsY && y < height; j++) {
            while (y < height && j >= sy.last) emit();
            if (y >= height) break;
            if (j < sy.first) continue;
            const uint8_t* g = grid + (size_t)j * (size_t)cellsX;
            bool any = false;
            for (int32_t i = 0; i < cellsX && !any; i++) any = g[i] != 0;
            if (!any) continue;
            prefix[0] = 0;
            for (int32_t i = 0; i < cellsX; i++) prefix[i + 1] = prefix[i] + g[i];
            for (int32_t x = 0; x < width; x++) {
                const Span& c = columns[x];
                uint64_t sum = 0;
                if (c.last > c.first) sum = c.firstWeight * g[c.first];
                if (c.last - 1 > c.first)
                    sum += c.lastWeight * g[c.last - 1] + whole * (prefix[c.last - 1] - prefix[c.first + 1]);
                across[x] = sum;
            }
            const int64_t a = (int64_t)j * my.cell, b = a + my.cell;
            for (int32_t k = 0; k < reach && y + k < height; k++) {
                // This cell row's share of pixel row y + k.
                const int64_t start = (int64_t)(y + k) * my.pixel + my.origin, end = start + my.pixel;
                const int64_t lo = a > start ? a : start, hi = b < end ? b : end;
                if (hi <= lo) continue;
                const uint64_t wy = (uint64_t)(hi - lo);
                uint64_t* row = sums + (size_t)k * (size_t)width;
                for (int32_t x = 0; x < width; x++) row[x] += wy * across[x];
            }
        }
        while (y < height) emit();
    }
    engineFree(columns);
    engineFree(prefix);
    engineFree(across);
    engineFree(sums);
    return ok;
}
