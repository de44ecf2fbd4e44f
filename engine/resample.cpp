// Box reduction and bilinear enlargement (see resample.h).
#include "engine/resample.h"
#include <string.h>
#include "engine/render.h"

namespace {

// A map that cannot be used (a foreign or zero size) is taken as one pixel per cell.
AxisMap usable(const AxisMap& m) {
    if (m.num <= 0 || m.den <= 0) return AxisMap{1, 1, m.origin};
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
    if (row >= 0 && row < b->cellsY) {
        uint8_t* px = b->pixels + (size_t)row * (size_t)b->cellsX * (size_t)b->planes;
        uint8_t* mask = b->mask ? b->mask + (size_t)row * (size_t)b->cellsX : nullptr;
        for (int32_t i = 0; i < b->cellsX; i++, sums += channels) {
            for (int32_t ch = 0; ch < b->planes; ch++) *px++ = (uint8_t)((sums[ch] + total / 2) / total);
            if (mask) mask[i] = (uint8_t)((sums[b->planes] + total / 2) / total);
        }
    }
    // The second gathered row moves up; the new second row starts empty.
    const size_t half = (size_t)b->cellsX * (size_t)channels;
    memmove(b->sums, b->sums + half, half * sizeof(uint64_t));
    memset(b->sums + half, 0, half * sizeof(uint64_t));
    b->sumRow++;
}

} // namespace

int32_t cellOfPixel(const AxisMap& map, int32_t x, int32_t cells) {
    if (cells <= 1) return 0;
    const AxisMap m = usable(map);
    const int64_t c = floorDiv((2 * ((int64_t)x + m.origin) + 1) * m.den, 2 * (int64_t)m.num);
    return c < 0 ? 0 : (c >= cells ? cells - 1 : (int32_t)c);
}

void cellPosition(const AxisMap& map, int32_t x, int32_t cells, int32_t* cell, int32_t* next, int32_t* weight) {
    const AxisMap m = usable(map);
    const int64_t span = 2 * (int64_t)m.num;
    const int64_t t = (2 * ((int64_t)x + m.origin) + 1) * m.den - m.num;
    const int64_t c = floorDiv(t, span);
    if (cells <= 1 || c < 0) {
        *cell = *next = 0;
        *weight = 0;
    } else if (c >= cells - 1) {
        *cell = *next = cells - 1;
        *weight = 0;
    } else {
        *cell = (int32_t)c;
        *next = (int32_t)c + 1;
        *weight = (int32_t)((t - c * span) * 256 / span);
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
    b->pixels = (uint8_t*)engineAlloc((size_t)cells * (size_t)planes);
    b->mask = mask ? (uint8_t*)engineAlloc((size_t)cells) : nullptr;
    b->firstCell = (int32_t*)engineAlloc((size_t)width * sizeof(int32_t));
    b->firstWeight = (uint32_t*)engineAlloc((size_t)width * sizeof(uint32_t));
    b->rowSums = (uint32_t*)engineAlloc((size_t)cellsX * (size_t)channels * sizeof(uint32_t));
    b->wholeStart = (int32_t*)engineAlloc((size_t)cellsX * sizeof(int32_t));
    b->wholeEnd = (int32_t*)engineAlloc((size_t)cellsX * sizeof(int32_t));
    b->cuts = (int32_t*)engineAlloc((size_t)width * sizeof(int32_t));
    b->sums = (uint64_t*)engineAlloc(2 * (size_t)cellsX * (size_t)channels * sizeof(uint64_t));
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
    const uint64_t w = (uint64_t)(end - start);
    const uint64_t rest = (uint64_t)b->cellsY - w;
    while (b->sumRow < row) emitRow(b);
    for (size_t i = 0; i < half; i++) {
        b->sums[i] += w * b->rowSums[i];
        if (rest) b->sums[half + i] += rest * b->rowSums[i];
    }
    b->nextRow++;
}

void finishBoxReduction(BoxReduction* b) {
    if (!b->sums) return;
    while (b->sumRow < b->cellsY) emitRow(b);
}

void releaseBoxReduction(BoxReduction* b) {
    engineFree(b->pixels);
    engineFree(b->mask);
    engineFree(b->firstCell);
    engineFree(b->firstWeight);
    engineFree(b->rowSums);
    engineFree(b->sums);
    engineFree(b->wholeStart);
    engineFree(b->wholeEnd);
    engineFree(b->cuts);
    memset(b, 0, sizeof *b);
}

bool beginEnlargement(Enlargement* e, const AxisMap& columns, int32_t cellsX, int32_t x0, int32_t count) {
    memset(e, 0, sizeof *e);
    if (count <= 0 || cellsX <= 0) return false;
    e->count = count;
    e->cell = (int32_t*)engineAlloc((size_t)count * sizeof(int32_t));
    e->next = (int32_t*)engineAlloc((size_t)count * sizeof(int32_t));
    e->weight = (int32_t*)engineAlloc((size_t)count * sizeof(int32_t));
    if (!e->cell || !e->next || !e->weight) {
        releaseEnlargement(e);
        return false;
    }
    for (int32_t x = 0; x < count; x++)
        cellPosition(columns, (int32_t)((int64_t)x0 + x), cellsX, &e->cell[x], &e->next[x], &e->weight[x]);
    return true;
}

void releaseEnlargement(Enlargement* e) {
    engineFree(e->cell);
    engineFree(e->next);
    engineFree(e->weight);
    memset(e, 0, sizeof *e);
}

bool enlargeRow(const uint8_t* grid, int32_t cellsX, int32_t cellsY, const Enlargement& columns, const AxisMap& rows,
                int32_t y, uint8_t* out) {
    int32_t row, nextRow, wy;
    cellPosition(rows, y, cellsY, &row, &nextRow, &wy);
    const uint8_t* r0 = grid + (size_t)row * (size_t)cellsX;
    const uint8_t* r1 = grid + (size_t)nextRow * (size_t)cellsX;
    bool any = false;
    for (int32_t i = 0; i < cellsX && !any; i++) any = (r0[i] | r1[i]) != 0;
    if (!any) {
        memset(out, 0, (size_t)columns.count);
        return false;
    }
    const int32_t* cell = columns.cell;
    const int32_t* next = columns.next;
    const int32_t* weight = columns.weight;
    for (int32_t x = 0; x < columns.count; x++) {
        const int32_t wx = weight[x];
        const int32_t top = r0[cell[x]] * (256 - wx) + r0[next[x]] * wx;
        const int32_t bottom = r1[cell[x]] * (256 - wx) + r1[next[x]] * wx;
        out[x] = (uint8_t)((top * (256 - wy) + bottom * wy + 32768) >> 16);
    }
    return true;
}
