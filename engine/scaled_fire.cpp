// Fire at a reduced scale: the simulation runs on a reduced copy of the whole filter area, as the
// final render of an image of that size would, and its heat (main pass and layers) and glow are
// enlarged smoothly and painted onto the image at its own size: the palette, the covers, the base
// image, the burn reveal, the plane rules and the source-shape test of the painting all work at
// full resolution, so flame edges stay sharp at any enlargement. A final render prepares the fire
// once for the whole filter rectangle (from the host's reduced copy or from the plug-in's own
// reduction of the strips) and paints each strip from it. The live preview runs the same
// simulation on a copy of the whole area at the same grid (supplied by the dialog before the
// frames, see previewFireSourceFromHostCopy), carried on from frame to frame, and shows the part in
// view: enlarged when its pixels are smaller than a cell, area-averaged when they are larger.
//
// Memory of a reduced final render, for a grid of C = cells of the filter rectangle: the reduced
// copy when the plug-in makes it (C x planes, plus C for a selection), the four simulation buffers
// of the grid (4 C), the small painted image the layers grow from (C x planes, with layers only),
// and the kept fire: C per heat plane (1 + layers), C for the glow, C per plane for a burn front's
// shape under sourceMode 0 and 1. Each strip then needs its own row buffers and, under sourceMode
// 0 and 1 without burn, a source map of the strip (one byte a pixel).
#include <string.h>
#include "engine/fire_scale.h"
#include "engine/numeric.h"
#include "engine/render.h"
#include "engine/resample.h"
#include "host/plugin_state.h"

namespace {

enum { scaledNone, scaledReading, scaledReady, scaledFailed };

// The fire prepared for the final render of the current run.
struct ScaledFire {
    int status;
    PIRect filterRect;
    double scale;
    AxisMap mapX, mapY;
    FireCapture fire;
    BoxReduction reduction;
};
ScaledFire scaledFire;

int32_t filterWidthOf(const FilterRecord* f) { return f->filterRect.right - f->filterRect.left; }
int32_t filterHeightOf(const FilterRecord* f) { return f->filterRect.bottom - f->filterRect.top; }

bool sameRect(const PIRect& a, const PIRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

void releaseCapture(FireCapture* cap) {
    engineFree(cap->heat);
    engineFree(cap->shape);
    engineFree(cap->glow);
    memset(cap, 0, sizeof *cap);
}

bool obtainCapture(FireCapture* cap, int32_t W, int32_t H, bool finalRender) {
    const FireSettings& s = workingSettings;
    memset(cap, 0, sizeof *cap);
    cap->W = W;
    cap->H = H;
    cap->planes = 1 + (finalRender ? s.layers : 0);
    const uint64_t cells = (uint64_t)W * (uint64_t)H;
    if (W <= 0 || H <= 0 || cells * (uint64_t)cap->planes > (uint64_t)SIZE_MAX / 4) return false;
    const size_t planeBytes = (size_t)cells * (size_t)cap->planes;
    cap->heat = (uint8_t*)engineAlloc(planeBytes);
    bool ok = cap->heat != nullptr;
    if (ok && s.burn && s.sourceMode <= 1) ok = (cap->shape = (uint8_t*)engineAlloc(planeBytes)) != nullptr;
    if (ok && s.glow) ok = (cap->glow = (uint8_t*)engineAlloc((size_t)cells)) != nullptr;
    if (!ok) releaseCapture(cap);
    return ok;
}

// A reduced copy of the area: pixels of the area's plane count, and the selection if any.
struct ReducedImage {
    const uint8_t* pixels;
    int32_t rowBytes;
    const uint8_t* mask;
    int32_t maskRowBytes;
    int32_t W, H;
};

// Runs the simulation on a reduced copy, `scale` image pixels per cell, and keeps its fire. The
// particle counts and every size the stages take from scaledWidth and scaledHeight are those of a
// final render of an image reduced to that scale.
bool simulateReduced(PluginState* state, FilterRecord* f, const ReducedImage& in, double scale, bool finalRender,
                     int32_t offsetX, int32_t offsetY, FireCapture* cap) {
    RenderState& r = renderState;
    const FireSettings& s = workingSettings;
    if (!obtainCapture(cap, in.W, in.H, finalRender)) return false;

    RenderContext rc;
    memset(&rc, 0, sizeof rc);
    rc.W = in.W;
    rc.H = in.H;
    rc.planes = f->planes;
    rc.inData = in.pixels;
    rc.inRowBytes = in.rowBytes;
    rc.haveMask = in.mask != nullptr;
    rc.maskData = in.mask;
    rc.maskRowBytes = in.maskRowBytes;
    rc.fieldWidth = in.W + 4;
    rc.fieldHeight = in.H + 5;
    rc.burnOffsetX = offsetX;
    rc.burnOffsetY = offsetY;
    rc.finalRender = finalRender;
    // The particle counts of a final render of the reduced image.
    rc.countRight = reducedSize(f->filterRect.right, scale);
    rc.countBottom = reducedSize(f->filterRect.bottom, scale);

    const int32_t savedWidth = r.scaledWidth, savedHeight = r.scaledHeight;
    r.scaledWidth = truncToInt(filterWidthOf(f) / scale + 0.5);
    r.scaledHeight = truncToInt(filterHeightOf(f) / scale + 0.5);

    // The layers grow from the painted image, so they need a small one of their own.
    uint8_t* small = nullptr;
    bool ok = true;
    if (finalRender && s.layers > 0) {
        const size_t rowBytes = (size_t)in.W * (size_t)f->planes;
        small = (uint8_t*)engineAlloc(rowBytes * (size_t)in.H);
        ok = small != nullptr;
        if (ok) {
            rc.outData = small;
            rc.outRowBytes = (int32_t)rowBytes;
            if (s.burn) {
                revealBurn(rc);
            } else {
                for (int32_t y = 0; y < in.H; y++)
                    memcpy(small + (size_t)y * rowBytes, in.pixels + (ptrdiff_t)y * in.rowBytes, rowBytes);
            }
        }
    }
    if (ok) ok = simulateFire(state, f, rc, finalRender, cap);
    engineFree(small);
    r.scaledWidth = savedWidth;
    r.scaledHeight = savedHeight;
    if (!ok) releaseCapture(cap);
    return ok;
}

// Where the pixels of an area take their fire values from a grid: enlarged through the cubic
// (cells at least as large as the pixels), or the area average of the cells a pixel covers. One
// plane at a time; `values` receives row y of the area.
struct FireRows {
    bool reduce;
    Enlargement columns;
    uint8_t* reduced; // reduce: the whole plane, W x H
    int32_t W, H;
};

bool beginFireRows(FireRows* r, const AxisMap& mx, int32_t cellsX, int32_t originX, int32_t W, int32_t H) {
    memset(r, 0, sizeof *r);
    r->W = W;
    r->H = H;
    // A pixel covers mx.pixel units and a cell mx.cell: cells smaller than pixels are averaged.
    r->reduce = mx.pixel > mx.cell;
    if (r->reduce) return (r->reduced = (uint8_t*)engineAlloc((size_t)W * (size_t)H)) != nullptr;
    return beginEnlargement(&r->columns, mx, cellsX, originX, W);
}

void releaseFireRows(FireRows* r) {
    releaseEnlargement(&r->columns);
    engineFree(r->reduced);
    memset(r, 0, sizeof *r);
}

// Gets a plane ready (a reduction averages the whole of it at once).
void fireRowsPlane(FireRows* r, const uint8_t* grid, int32_t cellsX, int32_t cellsY, const AxisMap& mx,
                   const AxisMap& my, int32_t originY) {
    if (!r->reduce) return;
    AxisMap rows = my;
    rows.origin += (int64_t)originY * rows.pixel;
    if (!reduceGrid(grid, cellsX, cellsY, mx, rows, r->W, r->H, r->reduced, r->W))
        memset(r->reduced, 0, (size_t)r->W * (size_t)r->H);
}

// Row y of the area (row originY + y of the maps); false when it holds no fire at all.
bool fireRow(FireRows* r, const uint8_t* grid, int32_t cellsX, int32_t cellsY, const AxisMap& my, int32_t originY,
             int32_t y, uint8_t* values) {
    if (!r->reduce) return enlargeRow(grid, cellsX, cellsY, r->columns, my, originY + y, values);
    const uint8_t* row = r->reduced + (size_t)y * (size_t)r->W;
    memcpy(values, row, (size_t)r->W);
    for (int32_t x = 0; x < r->W; x++)
        if (row[x]) return true;
    return false;
}

// Paints a kept fire onto the area `c` (whose base image is written). originX and originY place
// the area in the coordinates the two maps measure (the filter rectangle for a strip), which span
// `height` rows: the first of them takes no flame colour, as the first row of an area never does,
// and rows past the last (the end of a last strip) keep their base image.
void paintCapture(const RenderContext& c, const FireCapture& cap, const AxisMap& mx, const AxisMap& my,
                  int32_t originX, int32_t originY, int32_t height) {
    const FireSettings& s = workingSettings;
    const bool shapeTest = s.sourceMode <= 1;
    const bool fullMap = shapeTest && !s.burn; // rebuilt from the image at full size
    const bool cellShape = shapeTest && s.burn;  // the front's squares are measured in cells
    const size_t cells = (size_t)cap.W * (size_t)cap.H;
    const size_t fieldBytes = ((size_t)c.W + 4) * ((size_t)c.H + 5);

    FireRows rows;
    uint8_t* values = (uint8_t*)engineAlloc((size_t)c.W);
    uint8_t* map = fullMap ? (uint8_t*)engineAlloc(fieldBytes) : nullptr;
    uint8_t* shapeRow = cellShape ? (uint8_t*)engineAlloc((size_t)c.W) : nullptr;
    int32_t* shapeCols = cellShape ? (int32_t*)engineAlloc((size_t)c.W * sizeof(int32_t)) : nullptr;
    bool ok = beginFireRows(&rows, mx, cap.W, originX, c.W, c.H) && values && (!fullMap || map) &&
              (!cellShape || (shapeRow && shapeCols && cap.shape));
    if (ok) {
        if (cellShape)
            for (int32_t x = 0; x < c.W; x++) shapeCols[x] = cellOfPixel(mx, originX + x, cap.W);
        buildFirePalette();
        prepareFlameColours();
        const bool clearCold = s.glow && c.planes >= 4;
        const float toPixelsX = (float)mx.cell / (float)mx.pixel, toPixelsY = (float)my.cell / (float)my.pixel;
        for (int32_t plane = 0; plane < cap.planes; plane++) {
            const bool layer = plane > 0;
            if (fullMap) {
                memset(map, 0, fieldBytes);
                const float shiftX = cap.shiftX[plane] * toPixelsX, shiftY = cap.shiftY[plane] * toPixelsY;
                if (layer)
                    buildSourceMap(c, c.outData, c.outRowBytes, map, 0, false, shiftX, shiftY);
                else
                    buildSourceMap(c, c.inData, c.inRowBytes, map, s.invertSource, c.haveMask, shiftX, shiftY);
            }
            const uint8_t* heat = cap.heat + cells * (size_t)plane;
            fireRowsPlane(&rows, heat, cap.W, cap.H, mx, my, originY);
            for (int32_t y = 0; y < c.H; y++) {
                const int32_t row = originY + y;
                if (row == 0 || row >= height) continue;
                const bool any = fireRow(&rows, heat, cap.W, cap.H, my, originY, y, values);
                if (!any && !(clearCold && !layer)) continue;
                const uint8_t* shape = nullptr;
                if (fullMap) shape = map + (size_t)(y + 4) * ((size_t)c.W + 4) + 2;
                if (cellShape) {
                    const uint8_t* cellsRow =
                        cap.shape + cells * (size_t)plane + (size_t)cellOfPixel(my, row, cap.H) * (size_t)cap.W;
                    for (int32_t x = 0; x < c.W; x++) shapeRow[x] = cellsRow[shapeCols[x]];
                    shape = shapeRow;
                }
                paintFlameRow(c.outData + (ptrdiff_t)y * c.outRowBytes, values, shape, c.W, c.planes, layer);
            }
        }
        if (cap.glow) {
            prepareGlowTint();
            fireRowsPlane(&rows, cap.glow, cap.W, cap.H, mx, my, originY);
            for (int32_t y = 0; y < c.H && originY + y < height; y++)
                if (fireRow(&rows, cap.glow, cap.W, cap.H, my, originY, y, values))
                    tintGlowRow(c.outData + (ptrdiff_t)y * c.outRowBytes, values, c.W, c.planes);
        }
    }
    releaseFireRows(&rows);
    engineFree(values);
    engineFree(map);
    engineFree(shapeRow);
    engineFree(shapeCols);
}

// The area is the whole filter area (a final render the drive did not prepare, or a preview of
// the whole image at one image pixel a preview pixel): reduce it by `scale` pixels per cell,
// simulate and paint.
void renderFromArea(PluginState* state, FilterRecord* f, const RenderContext& c, double scale) {
    const int32_t cellsX = reducedSize(c.W, scale), cellsY = reducedSize(c.H, scale);
    BoxReduction b;
    if (!beginBoxReduction(&b, c.W, c.H, cellsX, cellsY, c.planes, c.haveMask)) return;
    for (int32_t y = 0; y < c.H; y++)
        addBoxRow(&b, c.inData + (ptrdiff_t)y * c.inRowBytes,
                  c.haveMask ? c.maskData + (ptrdiff_t)y * c.maskRowBytes : nullptr);
    finishBoxReduction(&b);
    const ReducedImage in = {b.pixels, cellsX * c.planes, b.mask, cellsX, cellsX, cellsY};
    FireCapture cap;
    if (simulateReduced(state, f, in, scale, c.finalRender, truncToInt(c.burnOffsetX / scale),
                        truncToInt(c.burnOffsetY / scale), &cap)) {
        if (!cap.aborted) paintCapture(c, cap, tilingMap(c.W, cellsX), tilingMap(c.H, cellsY), 0, 0, c.H);
        releaseCapture(&cap);
    }
    releaseBoxReduction(&b);
}

// The live preview's copy of the whole filter area at the grid of the final render's fire.
struct PreviewFireSource {
    bool ready;
    PIRect filterRect;
    double scale;
    int32_t planes;
    BoxReduction copy;
};
PreviewFireSource previewSource;

bool previewSourceFits(const FilterRecord* f, double scale, int32_t planes) {
    const PreviewFireSource& p = previewSource;
    return p.ready && sameRect(p.filterRect, f->filterRect) && p.scale == scale && p.planes == planes;
}

// One preview frame at a reduced scale: a step of the simulation of the whole area, and the part
// in view painted from it. The preview's pixel x shows the image's pixels from
// (outRect.left + x) x previewScale on.
void renderPreviewWindow(PluginState* state, FilterRecord* f, const RenderContext& c, double scale) {
    const BoxReduction& b = previewSource.copy;
    const ReducedImage in = {b.pixels, b.cellsX * b.planes, b.mask, b.cellsX, b.cellsX, b.cellsY};
    FireCapture cap;
    if (!simulateReduced(state, f, in, scale, false, 0, 0, &cap)) return;
    const int64_t ps = truncToInt(renderState.previewScale) < 1 ? 1 : truncToInt(renderState.previewScale);
    const int64_t W = filterWidthOf(f), H = filterHeightOf(f);
    const AxisMap mx = {ps * b.cellsX, W, ((int64_t)f->outRect.left * ps - f->filterRect.left) * b.cellsX};
    const AxisMap my = {ps * b.cellsY, H, ((int64_t)f->outRect.top * ps - f->filterRect.top) * b.cellsY};
    paintCapture(c, cap, mx, my, 0, 0, c.H);
    releaseCapture(&cap);
}

bool usableFilter(const FilterRecord* f) {
    return f && f->imageMode == plugInModeRGBColor && f->planes >= 3 && filterWidthOf(f) > 0 && filterHeightOf(f) > 0;
}

void finishPreparing(PluginState* state, FilterRecord* f, const ReducedImage& in, double scale) {
    ScaledFire& sf = scaledFire;
    const bool ok = simulateReduced(state, f, in, scale, true, 0, 0, &sf.fire);
    sf.status = ok && !sf.fire.aborted ? scaledReady : scaledFailed;
    if (sf.status != scaledReady) releaseCapture(&sf.fire);
}

} // namespace

bool renderScaledFire(PluginState* state, FilterRecord* f, const RenderContext& c) {
    const FireSettings& s = workingSettings;
    const double scale = fireSimulationScale(s.fireScale, filterWidthOf(f), filterHeightOf(f));
    if (!(scale > 1.0)) return false;
    if (c.finalRender) {
        ScaledFire& sf = scaledFire;
        if ((sf.status == scaledReady || sf.status == scaledFailed) && sameRect(sf.filterRect, f->filterRect)) {
            if (sf.status == scaledReady)
                paintCapture(c, sf.fire, sf.mapX, sf.mapY, f->outRect.left - f->filterRect.left,
                             f->outRect.top - f->filterRect.top, filterHeightOf(f));
            return true;
        }
        renderFromArea(state, f, c, scale);
        return true;
    }
    if (previewSourceFits(f, scale, c.planes)) {
        renderPreviewWindow(state, f, c, scale);
    } else if (renderState.previewScale == 1.0 && c.W == filterWidthOf(f) && c.H == filterHeightOf(f)) {
        renderFromArea(state, f, c, scale); // the preview shows the whole area at its own size
    }
    return true;
}

bool previewFireSourceWanted(const FilterRecord* f, int32_t* rate) {
    *rate = 0;
    if (!usableFilter(f)) return false;
    const int32_t W = filterWidthOf(f), H = filterHeightOf(f);
    const double scale = fireSimulationScale(workingSettings.fireScale, W, H);
    if (!(scale > 1.0) || previewSourceFits(f, scale, f->planes)) return false;
    // The largest whole rate whose copy still has at least a pixel for every cell.
    const int32_t cellsX = reducedSize(W, scale), cellsY = reducedSize(H, scale);
    int32_t n = f->samplingSupport ? truncToInt(scale) : 1;
    const PIRect& r = f->filterRect;
    while (n > 1 && (r.right / n - r.left / n < cellsX || r.bottom / n - r.top / n < cellsY)) n--;
    *rate = n < 1 ? 1 : n;
    return true;
}

void previewFireSourceFromHostCopy(const FilterRecord* f, int32_t rate) {
    releasePreviewFireSource();
    if (!usableFilter(f) || rate < 1) return;
    const int32_t W = filterWidthOf(f), H = filterHeightOf(f);
    const int32_t copyW = f->inRect.right - f->inRect.left, copyH = f->inRect.bottom - f->inRect.top;
    if (!f->inData || copyW <= 0 || copyH <= 0 || f->inRowBytes < copyW * f->planes) return;
    PreviewFireSource& p = previewSource;
    p.scale = fireSimulationScale(workingSettings.fireScale, W, H);
    const int32_t cellsX = reducedSize(W, p.scale), cellsY = reducedSize(H, p.scale);
    const bool mask = f->haveMask && f->maskData && f->maskRowBytes >= copyW;
    if (!beginBoxReduction(&p.copy, copyW, copyH, cellsX, cellsY, f->planes, mask)) return;
    for (int32_t y = 0; y < copyH; y++)
        addBoxRow(&p.copy, (const uint8_t*)f->inData + (ptrdiff_t)y * f->inRowBytes,
                  mask ? (const uint8_t*)f->maskData + (ptrdiff_t)y * f->maskRowBytes : nullptr);
    finishBoxReduction(&p.copy);
    p.filterRect = f->filterRect;
    p.planes = f->planes;
    p.ready = true;
}

void releasePreviewFireSource() {
    releaseBoxReduction(&previewSource.copy);
    previewSource.ready = false;
}

bool scaledFireWanted(FilterRecord* f) {
    if (!usableFilter(f) || renderState.renderMode != renderFinal) return false;
    loadFinalRenderSettings(f);
    return fireScaleReduces(workingSettings.fireScale, filterWidthOf(f), filterHeightOf(f));
}

int32_t scaledFireHostRate(FilterRecord* f) {
    if (!usableFilter(f) || !f->advanceState || f->samplingSupport == 0) return 0;
    const double scale = fireSimulationScale(workingSettings.fireScale, filterWidthOf(f), filterHeightOf(f));
    const int32_t rate = truncToInt(scale);
    return rate >= 2 && (double)rate == scale ? rate : 0;
}

bool scaledFireFromHostCopy(PluginState* state, int32_t rate) {
    FilterRecord* f = filterOf(state);
    releaseScaledFire();
    if (!usableFilter(f) || rate < 2) return false;
    const int32_t W = f->inRect.right - f->inRect.left, H = f->inRect.bottom - f->inRect.top;
    if (!f->inData || W <= 0 || H <= 0 || f->inRowBytes < W * f->planes) return false;
    const bool mask = f->haveMask && f->maskData && f->maskRowBytes >= W;
    const ReducedImage in = {(const uint8_t*)f->inData, f->inRowBytes, mask ? (const uint8_t*)f->maskData : nullptr,
                             f->maskRowBytes, W, H};
    ScaledFire& sf = scaledFire;
    sf.filterRect = f->filterRect;
    sf.scale = rate;
    // Cell i of the copy is the image's pixels from (inRect.left + i) x rate on.
    sf.mapX = AxisMap{1, rate, (int64_t)f->filterRect.left - (int64_t)f->inRect.left * rate};
    sf.mapY = AxisMap{1, rate, (int64_t)f->filterRect.top - (int64_t)f->inRect.top * rate};
    finishPreparing(state, f, in, rate);
    return true;
}

void scaledFireBeginReading(FilterRecord* f) {
    releaseScaledFire();
    ScaledFire& sf = scaledFire;
    if (!usableFilter(f)) return;
    const int32_t W = filterWidthOf(f), H = filterHeightOf(f);
    sf.filterRect = f->filterRect;
    sf.scale = fireSimulationScale(workingSettings.fireScale, W, H);
    const int32_t cellsX = reducedSize(W, sf.scale), cellsY = reducedSize(H, sf.scale);
    sf.mapX = tilingMap(W, cellsX);
    sf.mapY = tilingMap(H, cellsY);
    sf.status = beginBoxReduction(&sf.reduction, W, H, cellsX, cellsY, f->planes, f->haveMask != 0) ? scaledReading
                                                                                                      : scaledFailed;
}

void scaledFireReadStrip(FilterRecord* f) {
    ScaledFire& sf = scaledFire;
    if (sf.status != scaledReading || !f || !sameRect(sf.filterRect, f->filterRect)) return;
    const int32_t W = filterWidthOf(f);
    if (!f->inData || f->inRect.right - f->inRect.left != W || f->inRowBytes < W * f->planes) return;
    const bool mask = f->haveMask && f->maskData && f->maskRowBytes >= W;
    for (int32_t y = f->inRect.top; y < f->inRect.bottom && y < f->filterRect.bottom; y++) {
        // Rows must come in order; a strip the walk did not expect changes nothing.
        if (y - f->filterRect.top != sf.reduction.nextRow) continue;
        const ptrdiff_t at = (ptrdiff_t)(y - f->inRect.top);
        addBoxRow(&sf.reduction, (const uint8_t*)f->inData + at * f->inRowBytes,
                  mask ? (const uint8_t*)f->maskData + at * f->maskRowBytes : nullptr);
    }
}

void scaledFireFinishReading(PluginState* state) {
    ScaledFire& sf = scaledFire;
    FilterRecord* f = filterOf(state);
    if (sf.status != scaledReading || !f) return;
    BoxReduction& b = sf.reduction;
    finishBoxReduction(&b);
    const ReducedImage in = {b.pixels, b.cellsX * b.planes, b.mask, b.cellsX, b.cellsX, b.cellsY};
    finishPreparing(state, f, in, sf.scale);
    releaseBoxReduction(&b);
}

void releaseScaledFire() {
    ScaledFire& sf = scaledFire;
    releaseCapture(&sf.fire);
    releaseBoxReduction(&sf.reduction);
    sf.status = scaledNone;
    releasePreviewFireSource();
}
