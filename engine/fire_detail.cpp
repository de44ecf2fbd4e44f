// Detail finer than the simulation's cells, for a fire enlarged from a reduced grid. The enlarged
// heat is smooth: a flame drawn from cells of eight pixels is a soft body with a clean rim. The
// painting adds what such a grid cannot hold, as film renderers add turbulence to a coarse
// simulation: each pixel takes the enlarged heat not at its own place but a little beside it, moved
// by band-limited value noise of the octaves from the cell's size down to the painted pixels,
// stretched along the flame direction (tongues and fibres rather than grain) and carried with the
// flames as they rise. Moving where the heat is read changes nothing where the heat is even (cold
// air, a saturated core) and most at a flame's rim, which breaks into licks; and because it only
// moves the heat about, the fire keeps its whole look when the picture is seen reduced; the change
// each pixel gets is then lifted by half, for the contrast of small flames. Integer arithmetic
// only: every build gives the same bytes.
#include <stdlib.h>
#include <string.h>
#include "engine/render.h"
#include "engine/resample.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The lattice's value at (a, b) of one octave: two fields' values, -128..127 each, in the top two
// bytes.
inline uint32_t latticeHash(uint32_t a, uint32_t b, uint32_t seed) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ seed;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// The smooth step 3f^2 - 2f^3 in 256ths for f in 256ths: the noise has no creases at the lattice.
struct SmoothTable {
    uint16_t v[256];
    constexpr SmoothTable() : v() {
        for (int32_t f = 0; f < 256; f++) v[f] = (uint16_t)((f * f * (768 - 2 * f)) >> 16);
    }
};
constexpr SmoothTable smooth;

int64_t floorShift32(int64_t v) { return v >= 0 ? v >> 32 : -((-v + 0xFFFFFFFFll) >> 32); }
int64_t floorDivide(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A pixel's centre in 256ths of an image pixel of the filter area, from the map's units.
int64_t centreOf(const AxisMap& m, int64_t index, int64_t areaPixels, int32_t cells) {
    const int64_t twice = (2 * index + 1) * m.pixel + 2 * m.origin;
    return twice * areaPixels * 128 / (m.cell * (int64_t)cells);
}

// A pixel's centre in 256ths of a cell from the centre of cell 0, as the enlargement places it.
int32_t cellPlaceOf(const AxisMap& m, int64_t index) {
    return (int32_t)floorDivide((2 * (index * m.pixel + m.origin) + m.pixel - m.cell) * 128, m.cell);
}

inline int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The enlarged heat at (tx, ty), in 256ths of a cell from the centre of cell 0: the cubic through
// the cell centres, each axis kept between its two nearest cells, as the enlargement computes it.
uint8_t heatAt(const uint8_t* grid, int32_t W, int32_t H, int32_t tx, int32_t ty) {
    int32_t i = tx >> 8, fx = tx & 255, j = ty >> 8, fy = ty & 255;
    if (tx < 0) i = 0, fx = 0;
    if (i >= W - 1) i = W - 1, fx = 0;
    if (ty < 0) j = 0, fy = 0;
    if (j >= H - 1) j = H - 1, fy = 0;
    int16_t wx[4], wy[4];
    cubicWeights(fx, wx);
    cubicWeights(fy, wy);
    int32_t cols[4];
    for (int k = 0; k < 4; k++) cols[k] = clampTo(i - 1 + k, 0, W - 1);
    int32_t across[4];
    for (int k = 0; k < 4; k++) {
        const uint8_t* g = grid + (size_t)clampTo(j - 1 + k, 0, H - 1) * (size_t)W;
        const int32_t a = g[cols[0]], b = g[cols[1]], c = g[cols[2]], d = g[cols[3]];
        const int32_t v = (wx[0] * a + wx[1] * b + wx[2] * c + wx[3] * d + 128) >> 8;
        across[k] = clampTo(v, 16 * (b < c ? b : c), 16 * (b < c ? c : b));
    }
    const int32_t b = across[1], c = across[2];
    const int32_t v = (wy[0] * across[0] + wy[1] * b + wy[2] * c + wy[3] * across[3] + 32768) >> 16;
    return (uint8_t)clampTo(v, ((b < c ? b : c) + 8) >> 4, ((b < c ? c : b) + 8) >> 4);
}

// The moves of one pixel along and across the flow, in 256ths of a cell, anywhere (a diagonal
// flow's way: every octave's lattice square found afresh for each pixel).
void movesAt(const FireDetail& d, int64_t px, int64_t posY, int32_t* moveAlong, int32_t* moveAcross) {
    int64_t along = px * d.flowX + posY * d.flowY, across = posY * d.flowX - px * d.flowY;
    if (d.diagonal) along = along * 181 / 256, across = across * 181 / 256;
    int32_t sums[2] = {0, 0};
    for (int32_t k = 0; k < d.octaves; k++) {
        const FireDetail::Octave& o = d.octave[k];
        const int64_t a = (along - o.travel) * o.along, b = across * o.across;
        const int64_t ia = floorShift32(a), ib = floorShift32(b);
        const int32_t sa = smooth.v[(a - ia * ((int64_t)1 << 32)) >> 24];
        const int32_t sb = smooth.v[(b - ib * ((int64_t)1 << 32)) >> 24];
        const uint32_t seed = d.seed + (uint32_t)k * 0x632BE5ABu;
        uint32_t h[4];
        for (int32_t c = 0; c < 4; c++) h[c] = latticeHash((uint32_t)ia + (uint32_t)(c >> 1), (uint32_t)ib + (uint32_t)(c & 1), seed);
        for (int32_t f = 0; f < 2; f++) {
            const int32_t shift = f == 0 ? 24 : 16;
            int32_t c[4];
            for (int32_t i = 0; i < 4; i++) c[i] = (int32_t)((h[i] >> shift) & 255) - 128;
            const int32_t near = c[0] * (256 - sb) + c[1] * sb, far = c[2] * (256 - sb) + c[3] * sb;
            sums[f] += ((near * (256 - sa) + far * sa) >> 16) * o.weight;
        }
    }
    *moveAlong = sums[0];
    *moveAcross = sums[1];
}

// The heat at (tx, ty), in 256ths of a cell from the centre of cell 0, blended from the half
// cells' enlarged heat.
inline uint8_t fineHeatAt(const uint8_t* fine, int32_t FW, int32_t FH, int32_t tx, int32_t ty) {
    int32_t i = tx >> 7, fx = tx & 127, j = ty >> 7, fy = ty & 127;
    if (tx < 0) i = 0, fx = 0;
    if (i >= FW - 1) i = FW - 1, fx = 0;
    if (ty < 0) j = 0, fy = 0;
    if (j >= FH - 1) j = FH - 1, fy = 0;
    // At the last column fx is 0: the byte after it (the next row's first, or the grid's extra
    // byte) weighs nothing.
    const uint8_t* p = fine + (size_t)j * FW + i;
    const uint8_t* q = j + 1 < FH ? p + FW : p;
    const int32_t top = p[0] * (128 - fx) + p[1] * fx, bottom = q[0] * (128 - fx) + q[1] * fx;
    return (uint8_t)((top * (128 - fy) + bottom * fy + 8192) >> 14);
}

// The least and the most of `to` and `from`, into `to`, over n bytes (restrict: the compilers
// make these whole-vector minima and maxima).
void keepLeast(uint8_t* __restrict to, const uint8_t* __restrict from, int32_t n) {
    for (int32_t i = 0; i < n; i++) to[i] = from[i] < to[i] ? from[i] : to[i];
}
void keepMost(uint8_t* __restrict to, const uint8_t* __restrict from, int32_t n) {
    for (int32_t i = 0; i < n; i++) to[i] = from[i] > to[i] ? from[i] : to[i];
}

#if defined(__SSE2__)
// v kept between lo and hi, four ints at a time.
inline __m128i clamp4(__m128i v, __m128i lo, __m128i hi) {
    __m128i m = _mm_cmpgt_epi32(v, hi);
    v = _mm_or_si128(_mm_and_si128(m, hi), _mm_andnot_si128(m, v));
    m = _mm_cmplt_epi32(v, lo);
    return _mm_or_si128(_mm_and_si128(m, lo), _mm_andnot_si128(m, v));
}

// v times a flow's step (-1, 0 or 1).
inline __m128i timesFlow(__m128i v, int32_t step) {
    return step == 0 ? _mm_setzero_si128() : step > 0 ? v : _mm_sub_epi32(_mm_setzero_si128(), v);
}
#endif

// What a band's scratch holds for an octave: the lattice rows hashed in it.
struct ScratchHead {
    int64_t row;
    uint32_t seed;
    uint32_t valid;
};

} // namespace

bool beginFireDetail(FireDetail* d, const EngineState& e, const FireCapture& cap, const AxisMap& mx, const AxisMap& my,
                     int32_t originX, int32_t width) {
    memset(d, 0, sizeof *d);
    if (cap.areaW <= 0 || cap.areaH <= 0 || cap.W <= 0 || cap.H <= 0 || width <= 0 || mx.cell <= 0 || my.cell <= 0 ||
        mx.pixel <= 0 || my.pixel <= 0)
        return false;
    // A cell and a painted pixel in 256ths of an image pixel.
    const int64_t cellX = (int64_t)cap.areaW * 256 / cap.W, cellY = (int64_t)cap.areaH * 256 / cap.H;
    const int64_t pixelX = mx.pixel * (int64_t)cap.areaW * 256 / (mx.cell * cap.W);
    const int64_t pixelY = my.pixel * (int64_t)cap.areaH * 256 / (my.cell * cap.H);
    const int64_t cell = cellX < cellY ? cellX : cellY, pixel = pixelX > pixelY ? pixelX : pixelY;
    // The octaves: lattices of the cell's size, half of it and so on, each moving the heat
    // fireDetailFalloff 256ths as far as the one before, down to the painted pixels; the last one fades in between one and two
    // painted pixels, so that zooming shows no jump.
    int32_t octaves = 0;
    int64_t weight = fireDetailStrength;
    for (int64_t spacing = cell; spacing > pixel && spacing >= 256 && octaves < fireDetailOctaves;
         spacing /= 2, weight = weight * fireDetailFalloff / 256, octaves++) {
        FireDetail::Octave& o = d->octave[octaves];
        o.spacing = spacing;
        const int64_t fade = spacing >= 2 * pixel ? 256 : (spacing - pixel) * 256 / pixel;
        o.weight = (int32_t)(weight * fade / 256);
        // Lattice steps per 256th of a pixel, in 2^32nds: across the flow a lattice of the
        // spacing, along it one fireDetailStretch times as long.
        o.across = ((int64_t)1 << 32) / spacing;
        o.along = ((int64_t)1 << 32) / spacing / fireDetailStretch;
        // The pattern moves with the flames (a cell a step), finer octaves a little faster, so
        // that it changes as it rises; whole periods of 65536 lattice steps are left out.
        const int64_t period = fireDetailStretch * spacing * 65536;
        o.travel = (cap.time % (period * 4)) * cell * (4 + octaves) / 4 % period;
    }
    if (octaves == 0) return false;
    d->octaves = octaves;
    // The flow: where heat moves each step (up unless the settings say otherwise).
    static const int8_t flows[8][2] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};
    const int32_t dir = e.settings.direction;
    const int32_t code = dir <= 7 ? (4 - dir + 8) % 8 : 4;
    d->flowX = flows[code][0];
    d->flowY = flows[code][1];
    d->diagonal = d->flowX != 0 && d->flowY != 0;
    d->reachX = d->flowY == 0 ? fireDetailReachAlong : fireDetailReachAcross;
    d->reachY = d->flowX == 0 ? fireDetailReachAlong : fireDetailReachAcross;
    if (d->diagonal) d->reachX = d->reachY = fireDetailReachAlong;

    d->width = width;
    d->cellsX = cap.W;
    d->cellsY = cap.H;
    d->areaW = cap.areaW;
    d->areaH = cap.areaH;
    d->rows = my;
    d->posX = (int32_t*)engineAlloc((size_t)width * sizeof(int32_t));
    d->placeX = (int32_t*)engineAlloc((size_t)width * sizeof(int32_t));
    d->reach = (uint8_t*)engineAlloc((size_t)cap.W * (size_t)cap.H);
    d->scratch = (uint8_t*)engineAlloc((size_t)cap.W * (size_t)cap.H * 2);
    d->fine = (uint8_t*)engineAlloc((size_t)(2 * cap.W - 1) * (size_t)(2 * cap.H - 1) + 1);
    d->cellFirst = (int32_t*)engineAlloc(((size_t)cap.W + 1) * sizeof(int32_t));
    if (!d->posX || !d->placeX || !d->reach || !d->scratch || !d->fine || !d->cellFirst) {
        releaseFireDetail(d);
        return false;
    }
    for (int32_t x = 0; x < width; x++) {
        d->posX[x] = (int32_t)centreOf(mx, (int64_t)originX + x, cap.areaW, cap.W);
        d->placeX[x] = cellPlaceOf(mx, (int64_t)originX + x);
    }
    // The columns nearest each cell: from cellFirst[c] to cellFirst[c + 1].
    for (int32_t c = 0, x = 0; c <= cap.W; c++) {
        while (x < width && clampTo((d->placeX[x] + 128) >> 8, 0, cap.W - 1) < c) x++;
        d->cellFirst[c] = c == cap.W ? width : x;
    }
    // A flow along an axis: each column's lattice place in every octave (across the flow for up and
    // down, along it for left and right), and the lattice columns the area spans.
    if (!d->diagonal) {
        d->colIndex = (int32_t*)engineAlloc((size_t)octaves * (size_t)width * sizeof(int32_t));
        d->colBlend = (uint32_t*)engineAlloc((size_t)octaves * (size_t)width * sizeof(uint32_t));
        if (!d->colIndex || !d->colBlend) {
            releaseFireDetail(d);
            return false;
        }
        for (int32_t k = 0; k < octaves; k++) {
            FireDetail::Octave& o = d->octave[k];
            for (int32_t x = 0; x < width; x++) {
                const int64_t px = d->posX[x];
                const int64_t c = d->flowX == 0 ? -px * d->flowY * o.across : (px * d->flowX - o.travel) * o.along;
                const int64_t ic = floorShift32(c);
                d->colIndex[(size_t)k * width + x] = (int32_t)ic;
                const uint32_t sc = smooth.v[(c - ic * ((int64_t)1 << 32)) >> 24];
                d->colBlend[(size_t)k * width + x] = (256 - sc) | sc << 16;
                if (x == 0 || ic < o.first) o.first = ic;
                if (x == 0 || ic > o.last) o.last = ic;
            }
        }
    }
    d->on = true;
    return true;
}

void fireDetailPlane(FireDetail* d, const EngineState& e, const uint8_t* heat, int32_t plane) {
    if (!d->on) return;
    d->heat = heat;
    d->seed = 0x51ED270Bu * (uint32_t)(plane + 1);
    // Where moving the reading can change the heat: cells whose neighbourhood within a move's reach
    // holds heats more than fireDetailFlat apart. Elsewhere (cold air, a saturated or even core)
    // the pixels keep the enlarged heat. The least and the most of each row's window first, then
    // of the columns' windows of those, row by row.
    const int32_t W = d->cellsX, H = d->cellsY, RX = d->reachX, RY = d->reachY;
    uint8_t* least = d->scratch;
    uint8_t* most = d->scratch + (size_t)W * H;
    const int32_t bands = bandCount(e, H, 16);
    if (!d->windowLeast || d->windowBands < bands) {
        engineFree(d->windowLeast);
        engineFree(d->windowMost);
        d->windowLeast = (uint8_t*)engineAlloc((size_t)W * (size_t)bands);
        d->windowMost = (uint8_t*)engineAlloc((size_t)W * (size_t)bands);
        d->windowBands = bands;
        if (!d->windowLeast || !d->windowMost) {
            // No memory for the windows: the plane keeps its enlarged heat.
            memset(d->reach, 0, (size_t)W * (size_t)H);
            d->heat = nullptr;
            return;
        }
    }
    // Each window is RX cells on each side along a row and RY down a column: one shifted row (or
    // row of rows) at a time, so that the loops run over whole rows.
    forRowBands(e, H, bands, [&](int32_t, int32_t j0, int32_t j1) {
        for (int32_t j = j0; j < j1; j++) {
            const uint8_t* g = heat + (size_t)j * W;
            uint8_t* lo = least + (size_t)j * W;
            uint8_t* hi = most + (size_t)j * W;
            memcpy(lo, g, (size_t)W);
            memcpy(hi, g, (size_t)W);
            for (int32_t k = 1; k <= RX && k < W; k++) {
                keepLeast(lo, g + k, W - k);
                keepMost(hi, g + k, W - k);
                keepLeast(lo + k, g, W - k);
                keepMost(hi + k, g, W - k);
            }
        }
    });
    forRowBands(e, H, bands, [&](int32_t band, int32_t j0, int32_t j1) {
        uint8_t* lo = d->windowLeast + (size_t)band * W;
        uint8_t* hi = d->windowMost + (size_t)band * W;
        for (int32_t j = j0; j < j1; j++) {
            const int32_t k0 = j - RY < 0 ? 0 : j - RY, k1 = j + RY < H ? j + RY : H - 1;
            memcpy(lo, least + (size_t)k0 * W, (size_t)W);
            memcpy(hi, most + (size_t)k0 * W, (size_t)W);
            for (int32_t k = k0 + 1; k <= k1; k++) {
                keepLeast(lo, least + (size_t)k * W, W);
                keepMost(hi, most + (size_t)k * W, W);
            }
            uint8_t* __restrict out = d->reach + (size_t)j * W;
            const uint8_t* __restrict l = lo;
            const uint8_t* __restrict h = hi;
            for (int32_t i = 0; i < W; i++) out[i] = (uint8_t)(h[i] - l[i] > fireDetailFlat);
        }
    });
    // The enlarged heat at every half cell, which the moved readings blend: bands of rows, each
    // with an enlargement of its own.
    const int32_t FW = 2 * W - 1, FH = 2 * H - 1;
    const AxisMap halves = {2, 4, 1}; // sample i at i x 128 256ths of a cell from cell 0's centre
    const int32_t fineBands = bandCount(e, FH, 32);
    Enlargement* columns = (Enlargement*)engineAlloc(sizeof(Enlargement) * (size_t)fineBands);
    bool ok = columns != nullptr;
    int32_t made = 0;
    for (; ok && made < fineBands; made++) ok = beginEnlargement(&columns[made], halves, W, 0, FW);
    if (ok) {
        forRowBands(e, FH, fineBands, [&](int32_t band, int32_t j0, int32_t j1) {
            for (int32_t j = j0; j < j1; j++) enlargeRow(heat, W, H, columns[band], halves, j, d->fine + (size_t)j * FW);
        });
    } else {
        for (int32_t j = 0; j < FH; j++)
            for (int32_t i = 0; i < FW; i++) d->fine[(size_t)j * FW + i] = heatAt(heat, W, H, i * 128, j * 128);
    }
    for (int32_t b = 0; columns && b < made; b++) releaseEnlargement(&columns[b]);
    engineFree(columns);
}

size_t fireDetailScratch(const FireDetail& d) {
    if (!d.on || d.diagonal) return 0;
    size_t total = sizeof(ScratchHead) * fireDetailOctaves / sizeof(int32_t) + 1;
    for (int32_t k = 0; k < d.octaves; k++) total += (size_t)(d.octave[k].last - d.octave[k].first + 2) * 4;
    return total;
}

void clearFireDetailScratch(const FireDetail& d, int32_t* scratch) {
    if (fireDetailScratch(d) > 0) memset(scratch, 0, sizeof(ScratchHead) * fireDetailOctaves);
}

bool addFireDetail(const FireDetail& d, int32_t row, uint8_t* values, int32_t* scratch) {
    if (!d.on || !d.heat) return false;
    const int64_t posY = centreOf(d.rows, row, d.areaH, d.cellsY);
    const int32_t placeY = cellPlaceOf(d.rows, row);
    const int32_t W = d.cellsX, H = d.cellsY;
    const uint8_t* reachRow = d.reach + (size_t)clampTo((placeY + 128) >> 8, 0, H - 1) * W;
    int32_t firstCell = 0, lastCell = W - 1;
    while (firstCell < W && !reachRow[firstCell]) firstCell++;
    if (firstCell == W) return false;
    while (!reachRow[lastCell]) lastCell--;
    const int32_t x0 = d.cellFirst[firstCell], x1 = d.cellFirst[lastCell + 1];
    if (x0 >= x1) return false;
    bool any = false;

    // A flow along an axis: one lattice coordinate of each octave follows the columns (kept per
    // column), the other the row. The row's values are made once per lattice column and field
    // over the columns the row's marked cells span, then each pixel only blends two of them.
    const int16_t* rowValues[fireDetailOctaves];
    int64_t rowFirst[fireDetailOctaves];
    if (!d.diagonal) {
        const bool alongRows = d.flowX == 0; // the row's coordinate: along the flow for up and down
        // The scratch: per octave the hashes of two lattice rows over all its lattice columns, kept
        // from row to row (the rows of a band come in order), with which rows and which plane they
        // were made for; then the row's blended values.
        ScratchHead* heads = (ScratchHead*)scratch;
        uint32_t* hashes = (uint32_t*)(heads + fireDetailOctaves);
        size_t hashAt = 0;
        for (int32_t k = 0; k < d.octaves; k++) hashAt += 2 * (size_t)(d.octave[k].last - d.octave[k].first + 2);
        int16_t* at = (int16_t*)(hashes + hashAt);
        hashAt = 0;
        for (int32_t k = 0; k < d.octaves; k++) {
            const FireDetail::Octave& o = d.octave[k];
            const size_t span = (size_t)(o.last - o.first + 2);
            uint32_t* mine = hashes + hashAt;
            hashAt += 2 * span;
            const int64_t r = alongRows ? (posY * d.flowY - o.travel) * o.along : posY * d.flowX * o.across;
            const int64_t ir = floorShift32(r);
            const int32_t sr = smooth.v[(r - ir * ((int64_t)1 << 32)) >> 24];
            const uint32_t seed = d.seed + (uint32_t)k * 0x632BE5ABu;
            ScratchHead& head = heads[k];
            auto hashRow = [&](int64_t latticeRow, uint32_t* out) {
                for (size_t i = 0; i < span; i++) {
                    const uint32_t c = (uint32_t)(o.first + (int64_t)i);
                    out[i] = alongRows ? latticeHash((uint32_t)latticeRow, c, seed) : latticeHash(c, (uint32_t)latticeRow, seed);
                }
            };
            // The next row down the band needs the lattice row after or before the ones held (the
            // flow decides which way): one of them is kept.
            const bool held = head.valid && head.seed == seed;
            if (!(held && head.row == ir)) {
                if (held && head.row + 1 == ir) {
                    memcpy(mine, mine + span, span * sizeof(uint32_t));
                    hashRow(ir + 1, mine + span);
                } else if (held && head.row - 1 == ir) {
                    memcpy(mine + span, mine, span * sizeof(uint32_t));
                    hashRow(ir, mine);
                } else {
                    hashRow(ir, mine);
                    hashRow(ir + 1, mine + span);
                }
                head.valid = 1, head.seed = seed, head.row = ir;
            }
            const int32_t* cols = d.colIndex + (size_t)k * d.width;
            const int64_t lo = cols[x0] < cols[x1 - 1] ? cols[x0] : cols[x1 - 1];
            const int64_t hi = cols[x0] < cols[x1 - 1] ? cols[x1 - 1] : cols[x0];
            rowValues[k] = at;
            rowFirst[k] = lo;
            for (int64_t c = lo; c <= hi + 1; c++) {
                const uint32_t h0 = mine[c - o.first], h1 = mine[span + (size_t)(c - o.first)];
                // From -128 x 256 to 127 x 256: 16 bits hold them.
                *at++ = (int16_t)(((int32_t)(h0 >> 24) - 128) * (256 - sr) + ((int32_t)(h1 >> 24) - 128) * sr);
                *at++ = (int16_t)(((int32_t)((h0 >> 16) & 255) - 128) * (256 - sr) + ((int32_t)((h1 >> 16) & 255) - 128) * sr);
            }
        }
    }
    // What the pixels read, held in locals: the bytes they write could otherwise be any of them.
    const int32_t octaves = d.octaves, width = d.width, flowX = d.flowX, flowY = d.flowY;
    const bool diagonal = d.diagonal;
    const int32_t* __restrict colIndex = d.colIndex;
    const uint32_t* __restrict colBlend = d.colBlend;
    const int32_t* __restrict placeX = d.placeX;
    const uint8_t* __restrict fine = d.fine;
    const int32_t FW = 2 * W - 1, FH = 2 * H - 1;
    const int32_t limitX = d.reachX * 256 - 128, limitY = d.reachY * 256 - 128;
    int32_t weights[fireDetailOctaves];
    for (int32_t k = 0; k < octaves; k++) weights[k] = d.octave[k].weight;
    uint8_t* __restrict out = values;
    uint32_t anyHeat = 0;
    for (int32_t cell = firstCell; cell <= lastCell; cell++) {
        if (!reachRow[cell]) continue;
        // A run of marked cells: its pixels one after another.
        int32_t runEnd = cell;
        while (runEnd < lastCell && reachRow[runEnd + 1]) runEnd++;
        int32_t x = d.cellFirst[cell];
        const int32_t xEnd = d.cellFirst[runEnd + 1];
        cell = runEnd;
#if defined(__SSE2__)
        // Four pixels at a time, the same integers as the pixel after pixel below.
        if (!diagonal) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i loX = _mm_set1_epi32(-limitX), hiX = _mm_set1_epi32(limitX);
            const __m128i loY = _mm_set1_epi32(-limitY), hiY = _mm_set1_epi32(limitY);
            const __m128i lastX = _mm_set1_epi32((FW - 1) * 128), lastY = _mm_set1_epi32((FH - 1) * 128);
            const __m128i fraction = _mm_set1_epi32(127), full = _mm_set1_epi32(128);
            for (; x + 4 <= xEnd; x += 4) {
                __m128i first = zero, second = zero; // along, across of pixels 0 and 1, of 2 and 3
                for (int32_t k = 0; k < octaves; k++) {
                    const size_t at = (size_t)k * width + x;
                    const int16_t* r = rowValues[k];
                    const int64_t f = rowFirst[k];
                    // Each pixel's four values (along, across of its lattice column and of the
                    // next) as along, along', across, across'; each pair's blend weights.
                    __m128i a = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(r + (size_t)(colIndex[at] - f) * 2)),
                                                   _mm_loadl_epi64((const __m128i*)(r + (size_t)(colIndex[at + 1] - f) * 2)));
                    __m128i b = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(r + (size_t)(colIndex[at + 2] - f) * 2)),
                                                   _mm_loadl_epi64((const __m128i*)(r + (size_t)(colIndex[at + 3] - f) * 2)));
                    a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xD8), 0xD8);
                    b = _mm_shufflehi_epi16(_mm_shufflelo_epi16(b, 0xD8), 0xD8);
                    const __m128i blend = _mm_loadu_si128((const __m128i*)(colBlend + at));
                    const __m128i w = _mm_set1_epi32(weights[k]);
                    a = _mm_srai_epi32(_mm_madd_epi16(a, _mm_unpacklo_epi32(blend, blend)), 16);
                    b = _mm_srai_epi32(_mm_madd_epi16(b, _mm_unpackhi_epi32(blend, blend)), 16);
                    first = _mm_add_epi32(first, _mm_madd_epi16(a, w));
                    second = _mm_add_epi32(second, _mm_madd_epi16(b, w));
                }
                first = _mm_shuffle_epi32(first, 0xD8);   // along 0, along 1, across 0, across 1
                second = _mm_shuffle_epi32(second, 0xD8); // the same of 2 and 3
                const __m128i along = _mm_srai_epi32(_mm_unpacklo_epi64(first, second), 7);
                const __m128i across = _mm_srai_epi32(_mm_unpackhi_epi64(first, second), 8);
                const __m128i dx = clamp4(_mm_sub_epi32(timesFlow(along, flowX), timesFlow(across, flowY)), loX, hiX);
                const __m128i dy = clamp4(_mm_add_epi32(timesFlow(along, flowY), timesFlow(across, flowX)), loY, hiY);
                // fineHeatAt's reading: places kept within the grid (at its last column or row the
                // next one weighs nothing).
                const __m128i tx = clamp4(_mm_add_epi32(_mm_loadu_si128((const __m128i*)(placeX + x)), dx), zero, lastX);
                const __m128i ty = clamp4(_mm_add_epi32(_mm_set1_epi32(placeY), dy), zero, lastY);
                alignas(16) int32_t cols[4], rows[4];
                _mm_store_si128((__m128i*)cols, _mm_srli_epi32(tx, 7));
                _mm_store_si128((__m128i*)rows, _mm_srli_epi32(ty, 7));
                // Each pixel's two bytes of the row above and of the row below as a pair of 16-bit
                // values (built in registers: bytes stored and loaded as a vector would stall).
                int32_t tops[4], bottoms[4];
                for (int32_t n = 0; n < 4; n++) {
                    const uint8_t* pp = fine + (size_t)rows[n] * FW + cols[n];
                    const uint8_t* q = rows[n] + 1 < FH ? pp + FW : pp;
                    tops[n] = pp[0] | pp[1] << 16;
                    bottoms[n] = q[0] | q[1] << 16;
                }
                const __m128i fx = _mm_and_si128(tx, fraction), fy = _mm_and_si128(ty, fraction);
                const __m128i wx = _mm_or_si128(_mm_sub_epi32(full, fx), _mm_slli_epi32(fx, 16));
                const __m128i wy = _mm_or_si128(_mm_sub_epi32(full, fy), _mm_slli_epi32(fy, 16));
                const __m128i top = _mm_madd_epi16(_mm_set_epi32(tops[3], tops[2], tops[1], tops[0]), wx);
                const __m128i bottom = _mm_madd_epi16(_mm_set_epi32(bottoms[3], bottoms[2], bottoms[1], bottoms[0]), wx);
                const __m128i moved = _mm_srai_epi32(
                    _mm_add_epi32(_mm_madd_epi16(_mm_or_si128(top, _mm_slli_epi32(bottom, 16)), wy), _mm_set1_epi32(8192)), 14);
                // The lift, divided as C divides (towards zero), and kept to a byte.
                int32_t before;
                memcpy(&before, out + x, 4);
                const __m128i was = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(before), zero), zero);
                const __m128i lifted = _mm_madd_epi16(_mm_sub_epi32(moved, was), _mm_set1_epi32(fireDetailLift));
                const __m128i share =
                    _mm_srai_epi32(_mm_add_epi32(lifted, _mm_and_si128(_mm_srai_epi32(lifted, 31), _mm_set1_epi32(255))), 8);
                const __m128i v = _mm_add_epi32(moved, share);
                const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, zero), zero));
                memcpy(out + x, &bytes, 4);
                anyHeat |= (uint32_t)bytes;
            }
        }
#endif
        for (; x < xEnd; x++) {
            // Two fields: how far along the flow and how far across it the heat is read.
            int32_t moveAlong = 0, moveAcross = 0;
            if (diagonal) {
                movesAt(d, d.posX[x], posY, &moveAlong, &moveAcross);
            } else {
                for (int32_t k = 0; k < octaves; k++) {
                    const size_t at = (size_t)k * width + x;
                    const int32_t w0 = (int32_t)(colBlend[at] & 0xFFFF), w1 = (int32_t)(colBlend[at] >> 16);
                    const int16_t* v = rowValues[k] + (size_t)(colIndex[at] - rowFirst[k]) * 2;
                    moveAlong += ((v[0] * w0 + v[2] * w1) >> 16) * weights[k];
                    moveAcross += ((v[1] * w0 + v[3] * w1) >> 16) * weights[k];
                }
            }
            // In 256ths of a cell: a weight of 256 moves the heat by up to a cell along the flow,
            // and by half as far across it.
            moveAlong >>= 7;
            moveAcross >>= 8;
            int32_t dx = moveAlong * flowX - moveAcross * flowY, dy = moveAlong * flowY + moveAcross * flowX;
            if (diagonal) dx = dx * 181 / 256, dy = dy * 181 / 256;
            // Within the reach the marked cells were found for (a pixel is up to half a cell from
            // its cell's centre): a move farther would end a tongue at an unmarked cell's edge.
            dx = clampTo(dx, -limitX, limitX);
            dy = clampTo(dy, -limitY, limitY);
            // The change the move made, lifted: the licks get the contrast of flames drawn at
            // their own size without moving the heat farther (which folds it into grain).
            const int32_t moved = fineHeatAt(fine, FW, FH, placeX[x] + dx, placeY + dy);
            const uint8_t v = (uint8_t)clampTo(moved + (moved - out[x]) * fireDetailLift / 256, 0, 255);
            out[x] = v;
            anyHeat |= v;
        }
    }
    return any || anyHeat != 0;
}

void releaseFireDetail(FireDetail* d) {
    engineFree(d->posX);
    engineFree(d->placeX);
    engineFree(d->reach);
    engineFree(d->scratch);
    engineFree(d->fine);
    engineFree(d->cellFirst);
    engineFree(d->windowLeast);
    engineFree(d->windowMost);
    engineFree(d->colIndex);
    engineFree(d->colBlend);
    memset(d, 0, sizeof *d);
}
