// Where flames start on a photo (settings flameSource and flameSourceLevel): the photo's bright
// parts, or its edges (the outlines of boats, trees and faces). The fire then runs on the picture
// seen as a layer whose transparency is the source: flames start only where the layer is opaque
// and spread over the transparent rest, as on any layer with transparency; the result is laid
// over the untouched picture ("over", by the layer's transparency).
//
// Bright parts are a pixel's own: its largest channel at or above the level. Edges need the whole
// filter area: its luminance is reduced by area average to a working size of at most
// edgeWorkingSide on the longer side (so that the same outlines come out at any image size,
// without the texture of sand or gravel), smoothed 1-2-1, and the Sobel gradient's length / 4 is
// the edge strength; the map at a level keeps the pixels at or above it, less pieces (8-connected)
// smaller than edgeLeastPiece working pixels. Each pixel of the area takes the value of the
// working pixel whose box holds its centre. A final render finds the edges in every pixel of the
// area (the strips read first when the area comes in more than one); the live preview in the
// reduced copy of the whole area the caller delivers.
#include <math.h>
#include <string.h>
#include "engine/fire_scale.h"
#include "engine/numeric.h"
#include "engine/render.h"

namespace {

enum { edgesNone, edgesReading, edgesReady };

int32_t widthOf(const EngineRect& r) { return r.right - r.left; }
int32_t heightOf(const EngineRect& r) { return r.bottom - r.top; }

uint8_t luminance(const uint8_t* p) { return (uint8_t)((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8); }

uint8_t brightest(const uint8_t* p) {
    const uint8_t rg = p[0] > p[1] ? p[0] : p[1];
    return rg > p[2] ? rg : p[2];
}

// Rows [y0, y1) of the 1-2-1 smoothing of a luminance image (16 times the smoothed value): the
// border pixels repeat the edge of the picture; inside, the same sums without the clamps.
void smoothRows(const uint8_t* lum, int32_t W, int32_t H, int32_t* smooth, int32_t y0, int32_t y1) {
    auto clampX = [&](int32_t x) { return x < 0 ? 0 : (x >= W ? W - 1 : x); };
    auto clampY = [&](int32_t y) { return y < 0 ? 0 : (y >= H ? H - 1 : y); };
    for (int32_t y = y0; y < y1; y++) {
        const bool inner = y > 0 && y < H - 1;
        const uint8_t* up = lum + (size_t)(inner ? y - 1 : 0) * W;
        const uint8_t* mid = lum + (size_t)y * W;
        const uint8_t* down = lum + (size_t)(inner ? y + 1 : 0) * W;
        for (int32_t x = 0; x < W; x++) {
            int32_t sum = 0;
            if (inner && x > 0 && x < W - 1) {
                sum = up[x - 1] + 2 * up[x] + up[x + 1] + 2 * mid[x - 1] + 4 * mid[x] + 2 * mid[x + 1] + down[x - 1] +
                      2 * down[x] + down[x + 1];
            } else {
                for (int32_t dy = -1; dy <= 1; dy++)
                    for (int32_t dx = -1; dx <= 1; dx++)
                        sum += lum[(size_t)clampY(y + dy) * W + clampX(x + dx)] * (2 - (dx != 0)) * (2 - (dy != 0));
            }
            smooth[(size_t)y * W + x] = sum;
        }
    }
}

// Rows [y0, y1) of the Sobel gradient's length of the smoothed image, / 64.
void gradientRows(const int32_t* smooth, int32_t W, int32_t H, uint8_t* strength, int32_t y0, int32_t y1) {
    auto clampX = [&](int32_t x) { return x < 0 ? 0 : (x >= W ? W - 1 : x); };
    auto clampY = [&](int32_t y) { return y < 0 ? 0 : (y >= H ? H - 1 : y); };
    auto at = [&](int32_t x, int32_t y) { return (int64_t)smooth[(size_t)clampY(y) * W + clampX(x)]; };
    for (int32_t y = y0; y < y1; y++) {
        const int32_t* up = smooth + (size_t)(y > 0 ? y - 1 : 0) * W;
        const int32_t* mid = smooth + (size_t)y * W;
        const int32_t* down = smooth + (size_t)(y < H - 1 ? y + 1 : y) * W;
        const bool innerRow = y > 0 && y < H - 1;
        for (int32_t x = 0; x < W; x++) {
            int64_t gx, gy;
            if (innerRow && x > 0 && x < W - 1) {
                gx = (int64_t)up[x + 1] + 2 * (int64_t)mid[x + 1] + down[x + 1] - up[x - 1] - 2 * (int64_t)mid[x - 1] - down[x - 1];
                gy = (int64_t)down[x - 1] + 2 * (int64_t)down[x] + down[x + 1] - up[x - 1] - 2 * (int64_t)up[x] - up[x + 1];
            } else {
                gx = at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) - at(x - 1, y - 1) - 2 * at(x - 1, y) -
                     at(x - 1, y + 1);
                gy = at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) - 2 * at(x, y - 1) -
                     at(x + 1, y - 1);
            }
            // sqrt is exact to the last bit everywhere; the sixteen of the smoothing and the Sobel
            // kernel's four come off together.
            const double length = sqrt((double)(gx * gx + gy * gy)) / 64.0;
            strength[(size_t)y * W + x] = (uint8_t)(length >= 255.0 ? 255 : (int32_t)length);
        }
    }
}

// Edge strength of a luminance image: a 1-2-1 smoothing, then the Sobel gradient's length / 4;
// on `workers`' threads by bands of rows when given.
bool edgeStrength(const uint8_t* lum, int32_t W, int32_t H, uint8_t* strength, const EngineState* workers) {
    int32_t* smooth = (int32_t*)engineAlloc((size_t)W * (size_t)H * sizeof(int32_t));
    if (!smooth) return false;
    if (workers) {
        const int32_t bands = bandCount(*workers, H, 16);
        forRowBands(*workers, H, bands, [&](int32_t, int32_t y0, int32_t y1) { smoothRows(lum, W, H, smooth, y0, y1); });
        forRowBands(*workers, H, bands, [&](int32_t, int32_t y0, int32_t y1) { gradientRows(smooth, W, H, strength, y0, y1); });
    } else {
        smoothRows(lum, W, H, smooth, 0, H);
        gradientRows(smooth, W, H, strength, 0, H);
    }
    engineFree(smooth);
    return true;
}

// Drops the pieces (8-connected) of a 0/255 map smaller than `least` pixels. False when memory is
// short (the map is then left as it is).
bool dropSmallPieces(uint8_t* map, int32_t W, int32_t H, int32_t least) {
    const size_t n = (size_t)W * (size_t)H;
    uint8_t* seen = (uint8_t*)engineAlloc(n);
    int32_t* stack = (int32_t*)engineAlloc(n * sizeof(int32_t));
    int32_t* piece = (int32_t*)engineAlloc(n * sizeof(int32_t));
    const bool ok = seen && stack && piece;
    for (size_t start = 0; ok && start < n; start++) {
        if (!map[start] || seen[start]) continue;
        size_t top = 0, count = 0;
        stack[top++] = (int32_t)start;
        seen[start] = 1;
        while (top > 0) {
            const int32_t i = stack[--top];
            piece[count++] = i;
            const int32_t x = i % W, y = i / W;
            for (int32_t dy = -1; dy <= 1; dy++)
                for (int32_t dx = -1; dx <= 1; dx++) {
                    const int32_t nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
                    const size_t k = (size_t)ny * W + nx;
                    if (map[k] && !seen[k]) {
                        seen[k] = 1;
                        stack[top++] = (int32_t)k;
                    }
                }
        }
        if ((int32_t)count < least)
            for (size_t j = 0; j < count; j++) map[piece[j]] = 0;
    }
    engineFree(seen);
    engineFree(stack);
    engineFree(piece);
    return ok;
}

} // namespace

// A burn-away transition starts its flames on its front: the source is its own.
bool flameSourceOn(const FireSettings& s) {
    return (s.flameSource == flameSourceBright || s.flameSource == flameSourceEdges) && s.burn == 0;
}

bool edgesWanted(const FireSettings& s) { return s.flameSource == flameSourceEdges && s.burn == 0; }

void edgeWorkingSize(int32_t width, int32_t height, int32_t* w, int32_t* h) {
    const int32_t longer = width > height ? width : height;
    if (longer <= edgeWorkingSide) {
        *w = width, *h = height;
        return;
    }
    const double scale = (double)longer / edgeWorkingSide;
    *w = reducedSize(width, scale), *h = reducedSize(height, scale);
}

void releaseFlameEdges(FlameEdges& f) {
    engineFree(f.strength);
    engineFree(f.map);
    releaseBoxReduction(&f.luminance);
    const uint32_t generation = f.generation;
    memset(&f, 0, sizeof f);
    f.generation = generation;
    f.mapLevel = -1;
}

void releaseLayerPixels(EngineState& e) {
    engineFree(e.layerPixels);
    e.layerPixels = nullptr;
    e.layerBytes = 0;
}

bool edgesReadyFor(const FlameEdges& f, const EngineRect& filter, bool fullResolution) {
    return f.status == edgesReady && f.filterRect.left == filter.left && f.filterRect.top == filter.top &&
           f.filterRect.right == filter.right && f.filterRect.bottom == filter.bottom &&
           (f.fullResolution || !fullResolution);
}

bool beginEdgeReading(FlameEdges& f, const EngineRect& filter, bool fullResolution, int32_t width, int32_t height) {
    releaseFlameEdges(f);
    if (widthOf(filter) <= 0 || heightOf(filter) <= 0 || width <= 0 || height <= 0) return false;
    edgeWorkingSize(widthOf(filter), heightOf(filter), &f.W, &f.H);
    // A reduced copy smaller than the working size (an area thinner than the rate) is read as it is.
    if (f.W > width) f.W = width;
    if (f.H > height) f.H = height;
    if (!beginBoxReduction(&f.luminance, width, height, f.W, f.H, 1, false)) return false;
    f.filterRect = filter;
    f.fullResolution = fullResolution;
    f.status = edgesReading;
    return true;
}

void readEdgeRow(FlameEdges& f, const uint8_t* pixels, int32_t planes, uint8_t* scratch) {
    if (f.status != edgesReading) return;
    const int32_t width = f.luminance.width;
    for (int32_t x = 0; x < width; x++) scratch[x] = luminance(pixels + (ptrdiff_t)x * planes);
    addBoxRow(&f.luminance, scratch, nullptr);
}

bool finishEdgeReading(FlameEdges& f, const EngineState* workers) {
    if (f.status != edgesReading) return false;
    finishBoxReduction(&f.luminance);
    f.strength = (uint8_t*)engineAlloc((size_t)f.W * (size_t)f.H);
    const bool ok = f.strength && edgeStrength(f.luminance.pixels, f.W, f.H, f.strength, workers);
    releaseBoxReduction(&f.luminance);
    if (!ok) {
        releaseFlameEdges(f);
        return false;
    }
    f.status = edgesReady;
    f.mapLevel = -1;
    f.generation++;
    return true;
}

bool edgesFromArea(FlameEdges& f, const EngineRect& filter, bool fullResolution, const EngineImage& image,
                   const EngineState* workers) {
    if (!image.in || image.planes < 3) return false;
    if (!beginEdgeReading(f, filter, fullResolution, image.width, image.height)) return false;
    uint8_t* scratch = (uint8_t*)engineAlloc((size_t)image.width * mostReductionBands);
    if (!scratch) {
        releaseFlameEdges(f);
        return false;
    }
    auto addRow = [&](int32_t band, BoxReduction* part, int32_t y) {
        uint8_t* row = scratch + (size_t)band * (size_t)image.width;
        const uint8_t* in = image.in + (ptrdiff_t)y * image.inStride;
        for (int32_t x = 0; x < image.width; x++) row[x] = luminance(in + (ptrdiff_t)x * image.planes);
        addBoxRow(part, row, nullptr);
    };
    if (workers) {
        reduceRowsInBands(*workers, &f.luminance, addRow);
    } else {
        for (int32_t y = 0; y < image.height; y++) addRow(0, &f.luminance, y);
    }
    engineFree(scratch);
    return finishEdgeReading(f, workers);
}

const uint8_t* edgeMapAt(FlameEdges& f, int32_t level) {
    if (f.status != edgesReady) return nullptr;
    if (f.map && f.mapLevel == level) return f.map;
    const size_t n = (size_t)f.W * (size_t)f.H;
    if (!f.map && !(f.map = (uint8_t*)engineAlloc(n))) return nullptr;
    for (size_t i = 0; i < n; i++) f.map[i] = f.strength[i] >= level ? 255 : 0;
    if (!dropSmallPieces(f.map, f.W, f.H, edgeLeastPiece)) {
        engineFree(f.map);
        f.map = nullptr;
        return nullptr;
    }
    f.mapLevel = level;
    f.generation++;
    return f.map;
}

bool beginSourceLayer(EngineState& e, int32_t left, int32_t top, int32_t width, int32_t scale, SourceLayer* L) {
    memset(L, 0, sizeof *L);
    L->kind = e.settings.flameSource;
    L->level = e.settings.flameSourceLevel;
    if (L->kind != flameSourceEdges) return true;
    L->map = edgeMapAt(e.edges, L->level);
    if (!L->map) return false;
    const FlameEdges& f = e.edges;
    L->mapW = f.W;
    L->mapH = f.H;
    // Pixel x of the area shows the image's pixel (left + x) x scale.
    const EngineRect& r = f.filterRect;
    L->columns = (int32_t*)engineAlloc((size_t)(width > 0 ? width : 1) * sizeof(int32_t));
    if (!L->columns) return false;
    const AxisMap mx = tilingMap(widthOf(r), f.W);
    for (int32_t x = 0; x < width; x++)
        L->columns[x] = cellOfPixel(mx, (int32_t)(((int64_t)left + x) * scale - r.left), f.W);
    L->mapRows = tilingMap(heightOf(r), f.H);
    L->top = top;
    L->scale = scale;
    L->filterTop = r.top;
    return true;
}

void endSourceLayer(SourceLayer* L) {
    engineFree(L->columns);
    memset(L, 0, sizeof *L);
}

const uint8_t* sourceMapRow(const SourceLayer& L, int32_t y) {
    if (L.kind != flameSourceEdges) return nullptr;
    const int32_t row = (int32_t)(((int64_t)L.top + y) * L.scale - L.filterTop);
    return L.map + (size_t)cellOfPixel(L.mapRows, row, L.mapH) * (size_t)L.mapW;
}

void sourceLayerRow(const SourceLayer& L, const uint8_t* in, int32_t planes, int32_t width, int32_t y, uint8_t* out) {
    const uint8_t* mapRow = sourceMapRow(L, y);
    if (mapRow && planes == 3) { // a picture without transparency, flames from its edges
        for (int32_t x = 0; x < width; x++, in += 3, out += 4) {
            out[0] = in[0], out[1] = in[1], out[2] = in[2];
            out[3] = mapRow[L.columns[x]];
        }
        return;
    }
    for (int32_t x = 0; x < width; x++, in += planes, out += 4) {
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
        // A pixel the picture itself leaves transparent never starts a flame.
        const bool transparent = planes >= 4 && in[3] == 0;
        uint8_t alpha;
        if (mapRow) alpha = mapRow[L.columns[x]];
        else alpha = brightest(in) >= L.level ? 255 : 0;
        out[3] = transparent ? 0 : alpha;
    }
}

void layOverPicture(const uint8_t* layer, const uint8_t* picture, int32_t planes, int32_t width, uint8_t* out) {
    for (int32_t x = 0; x < width; x++, layer += 4, picture += planes, out += planes) {
        const uint32_t a = layer[3];
        if (planes < 4) {
            // Most of a frame is the picture (no fire) or the layer (opaque fire): what the
            // blend below gives for them.
            if (a == 0) {
                out[0] = picture[0], out[1] = picture[1], out[2] = picture[2];
                continue;
            }
            if (a == 255) {
                out[0] = layer[0], out[1] = layer[1], out[2] = layer[2];
                continue;
            }
            for (int ch = 0; ch < 3; ch++) out[ch] = (uint8_t)((layer[ch] * a + picture[ch] * (255 - a) + 127) / 255);
            continue;
        }
        for (int32_t k = 4; k < planes; k++) out[k] = picture[k];
        // Over a picture with transparency of its own.
        const uint32_t under = picture[3] * (255 - a); // 255ths of 255ths
        const uint32_t total = a * 255 + under;
        if (total == 0) {
            memcpy(out, picture, 4);
            continue;
        }
        for (int ch = 0; ch < 3; ch++) out[ch] = (uint8_t)((layer[ch] * a * 255 + picture[ch] * under + total / 2) / total);
        out[3] = (uint8_t)((total + 127) / 255);
    }
}

EngineResult renderOnSourceLayer(EngineState& e, const EngineArea& area, const EngineCallbacks& callbacks) {
    const EngineImage& im = area.image;
    const int32_t W = im.width, H = im.height, planes = im.planes;
    const bool finalRender = e.render.renderMode == renderFinal;
    const int32_t scale = finalRender ? 1 : (truncToInt(e.render.previewScale) < 1 ? 1 : truncToInt(e.render.previewScale));

    // Edges the caller did not prepare: from this area itself, as the whole filter area when it is
    // (one strip, a preview of the whole area at its own size), else as an area of its own.
    if (edgesWanted(e.settings) && !edgesReadyFor(e.edges, area.filter, finalRender)) {
        const bool whole = scale == 1 && area.left == area.filter.left && area.top == area.filter.top &&
                           W == widthOf(area.filter) && H == heightOf(area.filter);
        const EngineRect own = {area.left, area.top, area.left + W, area.top + H};
        const EngineRect& edgeArea = whole ? area.filter : own;
        if (!edgesReadyFor(e.edges, edgeArea, finalRender)) edgesFromArea(e.edges, edgeArea, true, im);
    }

    // The layer's pixels in and out: a final render's for its strip only, a preview's kept for the
    // next frame (forty a second).
    const size_t layerBytes = (size_t)W * (size_t)H * 4;
    if (e.layerPixels && (finalRender || e.layerBytes != 2 * layerBytes)) releaseLayerPixels(e);
    if (!e.layerPixels && (e.layerPixels = (uint8_t*)engineAlloc(2 * layerBytes)) != nullptr) e.layerBytes = 2 * layerBytes;
    uint8_t* layerIn = e.layerPixels;
    uint8_t* layerOut = layerIn ? layerIn + layerBytes : nullptr;
    SourceLayer L;
    memset(&L, 0, sizeof L);
    // The layer's pixels map onto the edges of the area they were found in.
    const bool ok = layerIn && layerOut && beginSourceLayer(e, area.left, area.top, W, scale, &L);
    if (!ok) {
        releaseLayerPixels(e);
        endSourceLayer(&L);
        copyAreaThrough(im);
        return finalRender ? engineOutOfMemory : engineDone;
    }
    forRowBands(e, H, bandCount(e, H, 64), [&](int32_t, int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; y++)
            sourceLayerRow(L, im.in + (ptrdiff_t)y * im.inStride, planes, W, y, layerIn + (size_t)y * W * 4);
    });
    endSourceLayer(&L);

    EngineArea layer = area;
    layer.image.planes = 4;
    layer.image.in = layerIn;
    layer.image.inStride = W * 4;
    layer.image.out = layerOut;
    layer.image.outStride = W * 4;
    const EngineResult result = renderPlainArea(e, layer, callbacks);
    if (result == engineDone) {
        forRowBands(e, H, bandCount(e, H, 64), [&](int32_t, int32_t y0, int32_t y1) {
            for (int32_t y = y0; y < y1; y++)
                layOverPicture(layerOut + (size_t)y * W * 4, im.in + (ptrdiff_t)y * im.inStride, planes, W,
                               im.out + (ptrdiff_t)y * im.outStride);
        });
    } else {
        copyAreaThrough(im);
    }
    if (finalRender) releaseLayerPixels(e);
    return result;
}

bool measureFlameSource(const FireSettings& s, const EngineImage& image, FlameSourceReach* reach) {
    memset(reach, 0, sizeof *reach);
    if (!image.in || image.planes < 3 || image.width <= 0 || image.height <= 0) return false;
    reach->total = (int64_t)image.width * image.height;
    if (s.flameSource == flameSourceBright) {
        for (int32_t y = 0; y < image.height; y++) {
            const uint8_t* p = image.in + (ptrdiff_t)y * image.inStride;
            for (int32_t x = 0; x < image.width; x++, p += image.planes) {
                if (image.planes >= 4 && p[3] == 0) continue;
                const uint8_t b = brightest(p);
                if (b > reach->strongest) reach->strongest = b;
                reach->selected += b >= s.flameSourceLevel;
            }
        }
        return true;
    }
    if (s.flameSource != flameSourceEdges) {
        reach->selected = reach->total;
        reach->strongest = 255;
        return true;
    }
    FlameEdges f;
    memset(&f, 0, sizeof f);
    const EngineRect area = {0, 0, image.width, image.height};
    const uint8_t* map = edgesFromArea(f, area, true, image) ? edgeMapAt(f, s.flameSourceLevel) : nullptr;
    if (map) {
        // The working pixels the map keeps, in the area's own pixels.
        const size_t cells = (size_t)f.W * (size_t)f.H;
        int64_t kept = 0;
        for (size_t i = 0; i < cells; i++) {
            kept += map[i] != 0;
            if (f.strength[i] > reach->strongest) reach->strongest = f.strength[i];
        }
        reach->selected = kept * reach->total / (int64_t)cells;
    }
    releaseFlameEdges(f);
    return map != nullptr;
}
