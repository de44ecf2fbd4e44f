// Source map: where flames may start. Each step rebuilds it from the image brightness or from the
// host's selection, displaced by the wind; traceOutline reduces a map to the rim of its shapes.
#include <stddef.h>
#include "engine/numeric.h"
#include "engine/render.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Row and column ranges of image pixels whose shifted cell lands inside the map.
struct PixelSpan {
    int32_t x0, x1, y0, y1; // half-open; empty when x0 >= x1 or y0 >= y1
    int64_t dx, dy;         // cell = (x + 2 + dx, y + 3 + dy)
};

int64_t maxOf(int64_t a, int64_t b) { return a > b ? a : b; }
int64_t minOf(int64_t a, int64_t b) { return a < b ? a : b; }

// Intersects the pixel rectangle [x0, x1) × [y0, y1) with the pixels whose target cell lies in
// columns 0..W + 3 and rows 0..H + 4. A NaN or huge shift arrives as INT32_MIN and moves
// everything out.
PixelSpan spanOf(int32_t W, int32_t H, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t dx, int32_t dy) {
    PixelSpan s;
    s.dx = dx;
    s.dy = dy;
    s.x0 = (int32_t)maxOf(x0, -2 - (int64_t)dx);
    s.x1 = (int32_t)minOf(x1, (int64_t)W + 2 - dx);
    s.y0 = (int32_t)maxOf(y0, -3 - (int64_t)dy);
    s.y1 = (int32_t)minOf(y1, (int64_t)H + 2 - dy);
    if (s.x1 < s.x0) s.x1 = s.x0;
    if (s.y1 < s.y0) s.y1 = s.y0;
    return s;
}

inline uint8_t max3(const uint8_t* p) {
    uint8_t g = p[0] > p[1] ? p[0] : p[1];
    return g > p[2] ? g : p[2];
}

#if defined(__SSE2__)
// Five rounds of byte interleaving turn six registers of red-green-blue pixels (32 pixels)
// into planes: r0, r2, r4 then hold the channels of pixels 0..15, r1, r3, r5 of 16..31.
struct Six {
    __m128i r0, r1, r2, r3, r4, r5;
};

inline Six interleaveRound(const Six& a) {
    return Six{_mm_unpacklo_epi8(a.r0, a.r3), _mm_unpackhi_epi8(a.r0, a.r3), _mm_unpacklo_epi8(a.r1, a.r4),
               _mm_unpackhi_epi8(a.r1, a.r4), _mm_unpacklo_epi8(a.r2, a.r5), _mm_unpackhi_epi8(a.r2, a.r5)};
}

// Three-plane rows 32 pixels at a time; returns how many pixels it did.
template <bool invert>
int32_t brightnessRowWide(const uint8_t* px, uint8_t* cell, int32_t count) {
    const __m128i full = _mm_set1_epi8((char)0xFF);
    int32_t i = 0;
    for (; i + 32 <= count; i += 32, px += 96) {
        const __m128i* in = (const __m128i*)px;
        Six r{_mm_loadu_si128(in), _mm_loadu_si128(in + 1), _mm_loadu_si128(in + 2),
              _mm_loadu_si128(in + 3), _mm_loadu_si128(in + 4), _mm_loadu_si128(in + 5)};
        r = interleaveRound(interleaveRound(interleaveRound(interleaveRound(interleaveRound(r)))));
        __m128i lo = _mm_max_epu8(_mm_max_epu8(r.r0, r.r2), r.r4);
        __m128i hi = _mm_max_epu8(_mm_max_epu8(r.r1, r.r3), r.r5);
        if (invert) {
            lo = _mm_andnot_si128(_mm_cmpeq_epi8(lo, full), full);
            hi = _mm_andnot_si128(_mm_cmpeq_epi8(hi, full), full);
        }
        _mm_storeu_si128((__m128i*)(cell + i), lo);
        _mm_storeu_si128((__m128i*)(cell + i + 16), hi);
    }
    return i;
}
#else
template <bool invert>
int32_t brightnessRowWide(const uint8_t*, uint8_t*, int32_t) {
    return 0;
}
#endif

// One row of the brightness path, specialised so that the inner loop carries no test on the
// pixel layout.
template <int planes, bool invert>
void brightnessRow(const uint8_t* __restrict px, uint8_t* __restrict cell, int32_t count) {
    int32_t i = planes == 3 ? brightnessRowWide<invert>(px, cell, count) : 0;
    px += (ptrdiff_t)i * planes;
    for (; i < count; i++, px += planes) {
        uint8_t g = max3(px);
        if (planes == 3) {
            // Inverted, only the pixels with a channel at full strength stay out of the source.
            cell[i] = invert ? (uint8_t)(g == 255 ? 0 : 255) : g;
        } else {
            bool pass = planes == 4 ? px[3] != 0 : (px[3] | px[4]) != 0;
            if (pass) cell[i] = invert ? (uint8_t)(255 - g) : g;
        }
    }
}

template <int planes, bool invert>
void brightnessMap(const RenderContext& c, const uint8_t* image, int32_t rowBytes, uint8_t* map, const PixelSpan& s) {
    const ptrdiff_t stride = (ptrdiff_t)c.W + 4;
    for (int32_t y = s.y0; y < s.y1; y++) {
        const uint8_t* px = image + (ptrdiff_t)y * rowBytes + (ptrdiff_t)s.x0 * planes;
        uint8_t* cell = map + (ptrdiff_t)(y + 3 + s.dy) * stride + (s.x0 + 2 + s.dx);
        brightnessRow<planes, invert>(px, cell, s.x1 - s.x0);
    }
}

// Selection path: full-strength cells wherever the mask is set and the extra planes agree.
template <int planes, bool invert>
void maskMap(const RenderContext& c, const uint8_t* image, int32_t rowBytes, uint8_t* map, const PixelSpan& s) {
    const ptrdiff_t stride = (ptrdiff_t)c.W + 4;
    const ptrdiff_t shift = 2 + (ptrdiff_t)s.dx;
    for (int32_t y = s.y0; y < s.y1; y++) {
        const uint8_t* mask = c.maskData + (ptrdiff_t)y * c.maskRowBytes;
        const uint8_t* row = image + (ptrdiff_t)y * rowBytes;
        uint8_t* cells = map + (ptrdiff_t)(y + 3 + s.dy) * stride;
        for (int32_t x = s.x0; x < s.x1; x++) {
            if (!mask[x]) continue;
            const uint8_t* px = row + (ptrdiff_t)x * planes;
            bool pass = true;
            // The invert alternative is added to the plane test, not put in its place: with invert
            // every selected pixel of a layered image is a source.
            if (planes == 4) pass = px[3] != 0 || (invert && px[3] == 0);
            if (planes == 5) pass = (px[3] != 0 || px[4] != 0) || (invert && (px[3] == 0 || px[4] == 0));
            if (pass) cells[x + shift] = 255;
        }
    }
}

} // namespace

void buildSourceMap(const EngineState& e, const RenderContext& c, const uint8_t* image, int32_t rowBytes, uint8_t* map,
                    int invert, bool useMask, float shiftX, float shiftY) {
    if (e.settings.burn) {
        buildFrontSourceMap(e, c, image, rowBytes, map, invert, useMask);
        return;
    }
    // Only red-green-blue pixels with up to two extra planes have a rule.
    if (c.W <= 0 || c.H <= 0 || c.W > INT32_MAX - 8 || c.H > INT32_MAX - 8) return;
    if (c.planes < 3 || c.planes > 5 || !image || !map) return;
    const int32_t dx = truncToInt(shiftX + 0.5f);
    const int32_t dy = truncToInt(shiftY + 0.5f);

    if (useMask) {
        if (!c.maskData) return;
        const PixelSpan s = spanOf(c.W, c.H, 0, c.W, 0, c.H, dx, dy);
        switch (c.planes * 2 + (invert ? 1 : 0)) {
        case 6:
        case 7: maskMap<3, false>(c, image, rowBytes, map, s); break;
        case 8: maskMap<4, false>(c, image, rowBytes, map, s); break;
        case 9: maskMap<4, true>(c, image, rowBytes, map, s); break;
        case 10: maskMap<5, false>(c, image, rowBytes, map, s); break;
        default: maskMap<5, true>(c, image, rowBytes, map, s); break;
        }
        return;
    }
    // Brightness path: only pixels two or more pixels inside the area.
    const PixelSpan s = spanOf(c.W, c.H, 2, c.W - 2, 2, c.H - 2, dx, dy);
    if (s.x0 >= s.x1 || s.y0 >= s.y1) return;
    // Each pixel row fills one row of cells: bands of rows go to the workers.
    forRowBands(e, s.y1 - s.y0, bandCount(e, s.y1 - s.y0, 64), [&](int32_t, int32_t y0, int32_t y1) {
        PixelSpan band = s;
        band.y0 = s.y0 + y0;
        band.y1 = s.y0 + y1;
        switch (c.planes * 2 + (invert ? 1 : 0)) {
        case 6: brightnessMap<3, false>(c, image, rowBytes, map, band); break;
        case 7: brightnessMap<3, true>(c, image, rowBytes, map, band); break;
        case 8: brightnessMap<4, false>(c, image, rowBytes, map, band); break;
        case 9: brightnessMap<4, true>(c, image, rowBytes, map, band); break;
        case 10: brightnessMap<5, false>(c, image, rowBytes, map, band); break;
        default: brightnessMap<5, true>(c, image, rowBytes, map, band); break;
        }
    });
}

void traceOutline(int32_t W, int32_t H, uint8_t* map) {
    if (!map || W < 0 || H < 0 || W > INT32_MAX - 8 || H > INT32_MAX - 8) return;
    const ptrdiff_t stride = (ptrdiff_t)W + 4;
    // Mark interior cells with 1; a mark still counts as non-zero for the cells after it.
    for (int32_t r = 1; r <= H + 3; r++) {
        const uint8_t* up = map + (ptrdiff_t)(r - 1) * stride;
        uint8_t* row = map + (ptrdiff_t)r * stride;
        const uint8_t* down = row + stride;
        for (int32_t col = 1; col <= W + 2; col++) {
            if (row[col] > 1 && row[col + 1] > 1 && down[col] > 1 && down[col + 1] > 1 && row[col - 1] != 0 &&
                up[col] != 0)
                row[col] = 1;
        }
    }
    for (int32_t r = 1; r <= H + 3; r++) {
        uint8_t* row = map + (ptrdiff_t)r * stride;
        for (int32_t col = 1; col <= W + 2; col++)
            if (row[col] == 1) row[col] = 0;
    }
}
