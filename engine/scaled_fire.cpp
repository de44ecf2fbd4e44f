// Fire at a reduced scale: the simulation runs on a reduced copy of the whole filter area, as the
// final render of an image of that size would, and its heat (main pass and layers) and glow are
// enlarged smoothly and painted onto the image at its own size: the palette, the covers, the base
// image, the burn reveal, the plane rules and the source-shape test of the painting all work at
// full resolution, so flame edges stay sharp at any enlargement. A final render prepares the fire
// once for the whole filter rectangle (from the reduced copy the caller's FilterAreaSource
// delivers, or from the engine's own reduction of the strips) and paints each strip from it. The
// live preview runs the same simulation on a copy of the whole area at the same grid (asked for
// before the frames, see preparePreviewFireSource), carried on from frame to frame, and shows the
// part in view: enlarged when its pixels are smaller than a cell, area-averaged when they are
// larger.
//
// Memory of a reduced final render, for a grid of C = cells of the filter rectangle: the reduced
// copy when the engine makes it (C x planes, plus C for a selection), the four simulation buffers
// of the grid (4 C), the small painted image the layers grow from (C x planes, with layers only),
// and the kept fire: C per heat plane (1 + layers), C for the glow, C per plane for a burn front's
// shape under sourceMode 0 and 1. Each strip then needs its own row buffers and, under sourceMode
// 0 and 1 without burn, a source map of the strip (one byte a pixel).
#include <string.h>
#include "engine/fire_scale.h"
#include "engine/numeric.h"
#include "engine/render.h"
#include "engine/resample.h"

static void releasePreviewFireSource(EngineState& e);

namespace {

// ScaledFire::status: the fire prepared for the final render of the current run.
enum { scaledNone, scaledReading, scaledReady, scaledFailed };

int32_t widthOf(const EngineRect& r) { return r.right - r.left; }
int32_t heightOf(const EngineRect& r) { return r.bottom - r.top; }

bool sameRect(const EngineRect& a, const EngineRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

void releaseCapture(FireCapture* cap) {
    engineFree(cap->heat);
    engineFree(cap->shape);
    engineFree(cap->glow);
    memset(cap, 0, sizeof *cap);
}

bool obtainCapture(const EngineState& e, FireCapture* cap, int32_t W, int32_t H, bool finalRender) {
    const FireSettings& s = e.settings;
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

// Runs the simulation on a reduced copy of the filter area, `scale` image pixels per cell, and
// keeps its fire. The particle counts and every size the stages take from scaledWidth and
// scaledHeight are those of a final render of an image reduced to that scale. *aborted as for
// simulateFire.
bool simulateReduced(EngineState& e, const EngineRect& filter, int32_t planes, const ReducedImage& in, double scale,
                     bool finalRender, int32_t offsetX, int32_t offsetY, const EngineCallbacks& callbacks,
                     FireCapture* cap, bool* aborted) {
    RenderState& r = e.render;
    const FireSettings& s = e.settings;
    if (!obtainCapture(e, cap, in.W, in.H, finalRender)) return false;
    cap->areaW = widthOf(filter);
    cap->areaH = heightOf(filter);
    if (!finalRender) e.previewSource.steps += r.stepsPerCall;
    cap->time = finalRender ? s.iterations : e.previewSource.steps;

    RenderContext rc;
    memset(&rc, 0, sizeof rc);
    rc.W = in.W;
    rc.H = in.H;
    rc.planes = planes;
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
    rc.countRight = reducedSize(filter.right, scale);
    rc.countBottom = reducedSize(filter.bottom, scale);

    const int32_t savedWidth = r.scaledWidth, savedHeight = r.scaledHeight;
    r.scaledWidth = truncToInt(widthOf(filter) / scale + 0.5);
    r.scaledHeight = truncToInt(heightOf(filter) / scale + 0.5);

    // The layers grow from the painted image, so they need a small one of their own.
    uint8_t* small = nullptr;
    bool ok = true;
    if (finalRender && s.layers > 0) {
        const size_t rowBytes = (size_t)in.W * (size_t)planes;
        small = (uint8_t*)engineAlloc(rowBytes * (size_t)in.H);
        ok = small != nullptr;
        if (ok) {
            rc.outData = small;
            rc.outRowBytes = (int32_t)rowBytes;
            if (s.burn) {
                revealBurn(e, rc);
            } else {
                for (int32_t y = 0; y < in.H; y++)
                    memcpy(small + (size_t)y * rowBytes, in.pixels + (ptrdiff_t)y * in.rowBytes, rowBytes);
            }
        }
    }
    if (ok) ok = simulateFire(e, rc, callbacks, cap, aborted);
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
void paintCapture(EngineState& e, const RenderContext& c, const FireCapture& cap, const AxisMap& mx, const AxisMap& my,
                  int32_t originX, int32_t originY, int32_t height) {
    const FireSettings& s = e.settings;
    const bool shapeTest = s.sourceMode <= 1;
    const bool fullMap = shapeTest && !s.burn; // rebuilt from the image at full size
    const bool cellShape = shapeTest && s.burn;  // the front's squares are measured in cells
    const size_t cells = (size_t)cap.W * (size_t)cap.H;
    const size_t fieldBytes = ((size_t)c.W + 4) * ((size_t)c.H + 5);

    // Bands of rows go to the workers, each with its own enlargement and row buffers (an area
    // average of the whole plane is made once, on the calling thread, and read by one band).
    int32_t bands = mx.pixel > mx.cell ? 1 : bandCount(e, c.H, 32);
    FireRows* rows = (FireRows*)engineAlloc(sizeof(FireRows) * (size_t)bands);
    uint8_t* values = (uint8_t*)engineAlloc((size_t)c.W * (size_t)bands);
    uint8_t* map = fullMap ? (uint8_t*)engineAlloc(fieldBytes) : nullptr;
    uint8_t* shapeRows = cellShape ? (uint8_t*)engineAlloc((size_t)c.W * (size_t)bands) : nullptr;
    int32_t* shapeCols = cellShape ? (int32_t*)engineAlloc((size_t)c.W * sizeof(int32_t)) : nullptr;
    bool ok = rows && values && (!fullMap || map) && (!cellShape || (shapeRows && shapeCols && cap.shape));
    for (int32_t b = 0; ok && b < bands; b++) ok = beginFireRows(&rows[b], mx, cap.W, originX, c.W, c.H);
    // Pixels smaller than the cells get the detail the cells cannot hold (none when memory is short).
    FireDetail detail;
    memset(&detail, 0, sizeof detail);
    if (ok && mx.pixel < mx.cell) beginFireDetail(&detail, e, cap, mx, my, originX, c.W);
    const size_t detailInts = fireDetailScratch(detail) + 1;
    int32_t* detailWork = detail.on ? (int32_t*)engineAlloc(detailInts * sizeof(int32_t) * (size_t)bands) : nullptr;
    if (detail.on && !detailWork) releaseFireDetail(&detail);
    for (int32_t b = 0; detail.on && b < bands; b++) clearFireDetailScratch(detail, detailWork + detailInts * (size_t)b);
    if (ok) {
        if (cellShape)
            for (int32_t x = 0; x < c.W; x++) shapeCols[x] = cellOfPixel(mx, originX + x, cap.W);
        buildFirePalette(e);
        prepareFlameColours(e);
        const bool clearCold = s.glow && c.planes >= 4;
        const float toPixelsX = (float)mx.cell / (float)mx.pixel, toPixelsY = (float)my.cell / (float)my.pixel;
        for (int32_t plane = 0; plane < cap.planes; plane++) {
            const bool layer = plane > 0;
            if (fullMap) {
                clearField(e, map, c.W + 4, c.H + 5);
                const float shiftX = cap.shiftX[plane] * toPixelsX, shiftY = cap.shiftY[plane] * toPixelsY;
                if (layer)
                    buildSourceMap(e, c, c.outData, c.outRowBytes, map, 0, false, shiftX, shiftY);
                else
                    buildSourceMap(e, c, c.inData, c.inRowBytes, map, s.invertSource, c.haveMask, shiftX, shiftY);
            }
            const uint8_t* heat = cap.heat + cells * (size_t)plane;
            fireRowsPlane(&rows[0], heat, cap.W, cap.H, mx, my, originY);
            fireDetailPlane(&detail, e, heat, plane);
            forRowBands(e, c.H, bands, [&](int32_t band, int32_t y0, int32_t y1) {
                uint8_t* bandValues = values + (size_t)band * (size_t)c.W;
                uint8_t* shapeRow = cellShape ? shapeRows + (size_t)band * (size_t)c.W : nullptr;
                for (int32_t y = y0; y < y1; y++) {
                    const int32_t row = originY + y;
                    if (row == 0 || row >= height) continue;
                    bool any = fireRow(&rows[band], heat, cap.W, cap.H, my, originY, y, bandValues);
                    // The detail may carry heat into a row the enlargement left cold.
                    if (detail.on && addFireDetail(detail, row, bandValues, detailWork + detailInts * (size_t)band))
                        any = true;
                    if (!any && !(clearCold && !layer)) continue;
                    const uint8_t* shape = nullptr;
                    if (fullMap) shape = map + (size_t)(y + 4) * ((size_t)c.W + 4) + 2;
                    if (cellShape) {
                        const uint8_t* cellsRow =
                            cap.shape + cells * (size_t)plane + (size_t)cellOfPixel(my, row, cap.H) * (size_t)cap.W;
                        for (int32_t x = 0; x < c.W; x++) shapeRow[x] = cellsRow[shapeCols[x]];
                        shape = shapeRow;
                    }
                    paintFlameRow(e, c.outData + (ptrdiff_t)y * c.outRowBytes, bandValues, shape, c.W, c.planes,
                                  layer);
                }
            });
        }
        if (cap.glow) {
            prepareGlowTint(e);
            fireRowsPlane(&rows[0], cap.glow, cap.W, cap.H, mx, my, originY);
            forRowBands(e, c.H, bands, [&](int32_t band, int32_t y0, int32_t y1) {
                uint8_t* bandValues = values + (size_t)band * (size_t)c.W;
                for (int32_t y = y0; y < y1 && originY + y < height; y++)
                    if (fireRow(&rows[band], cap.glow, cap.W, cap.H, my, originY, y, bandValues))
                        tintGlowRow(c.outData + (ptrdiff_t)y * c.outRowBytes, bandValues, c.W, c.planes);
            });
        }
    }
    releaseFireDetail(&detail);
    engineFree(detailWork);
    if (rows)
        for (int32_t b = 0; b < bands; b++) releaseFireRows(&rows[b]);
    engineFree(rows);
    engineFree(values);
    engineFree(map);
    engineFree(shapeRows);
    engineFree(shapeCols);
}

// The area is the whole filter area (a final render the drive did not prepare, or a preview of
// the whole image at one image pixel a preview pixel): reduce it by `scale` pixels per cell,
// simulate and paint.
void renderFromArea(EngineState& e, const EngineArea& area, const RenderContext& c, double scale,
                    const EngineCallbacks& callbacks, bool* aborted) {
    const int32_t cellsX = reducedSize(c.W, scale), cellsY = reducedSize(c.H, scale);
    BoxReduction b;
    if (!beginBoxReduction(&b, c.W, c.H, cellsX, cellsY, c.planes, c.haveMask)) return;
    for (int32_t y = 0; y < c.H; y++)
        addBoxRow(&b, c.inData + (ptrdiff_t)y * c.inRowBytes,
                  c.haveMask ? c.maskData + (ptrdiff_t)y * c.maskRowBytes : nullptr);
    finishBoxReduction(&b);
    const ReducedImage in = {b.pixels, cellsX * c.planes, b.mask, cellsX, cellsX, cellsY};
    FireCapture cap;
    if (simulateReduced(e, area.filter, c.planes, in, scale, c.finalRender, truncToInt(c.burnOffsetX / scale),
                        truncToInt(c.burnOffsetY / scale), callbacks, &cap, aborted)) {
        if (!cap.aborted) paintCapture(e, c, cap, tilingMap(c.W, cellsX), tilingMap(c.H, cellsY), 0, 0, c.H);
        releaseCapture(&cap);
    }
    releaseBoxReduction(&b);
}

// Whether the preview's copy serves a fire at `scale` over `filter` for a picture of `planes`.
bool previewSourceFits(const EngineState& e, const EngineRect& filter, double scale, int32_t planes) {
    const PreviewFireSource& p = e.previewSource;
    return p.ready && sameRect(p.filterRect, filter) && p.scale == scale && p.rawPlanes == planes;
}

// The preview's grid from the kept copy: its area average, laid as the flame source's layer when
// the settings have one. False when memory is short (no grid then).
bool layPreviewGrid(EngineState& e) {
    PreviewFireSource& p = e.previewSource;
    releaseBoxReduction(&p.copy);
    const int32_t W = widthOf(p.filterRect), H = heightOf(p.filterRect);
    const int32_t cellsX = reducedSize(W, p.scale), cellsY = reducedSize(H, p.scale);
    const bool layered = flameSourceOn(e.settings);
    p.planes = layered ? 4 : p.rawPlanes;
    if (!beginBoxReduction(&p.copy, p.rawW, p.rawH, cellsX, cellsY, p.planes, p.rawMask != nullptr)) return false;
    SourceLayer L;
    memset(&L, 0, sizeof L);
    uint8_t* rows = layered ? (uint8_t*)engineAlloc((size_t)p.rawW * 4 * mostReductionBands) : nullptr;
    const bool ok = !layered || (rows && beginSourceLayer(e, p.rawLeft, p.rawTop, p.rawW, p.rate, &L));
    if (ok) {
        reduceRowsInBands(e, &p.copy, [&](int32_t band, BoxReduction* part, int32_t y) {
            const uint8_t* in = p.raw + (size_t)y * (size_t)p.rawW * (size_t)p.rawPlanes;
            uint8_t* row = layered ? rows + (size_t)band * (size_t)p.rawW * 4 : nullptr;
            if (layered) sourceLayerRow(L, in, p.rawPlanes, p.rawW, y, row);
            addBoxRow(part, layered ? row : in, p.rawMask ? p.rawMask + (size_t)y * (size_t)p.rawW : nullptr);
        });
    }
    endSourceLayer(&L);
    engineFree(rows);
    if (!ok) {
        releaseBoxReduction(&p.copy);
        return false;
    }
    p.gridsLaid++;
    p.laidKind = layered ? e.settings.flameSource : -1;
    p.laidLevel = e.settings.flameSourceLevel;
    p.laidEdges = e.edges.generation;
    return true;
}

// Lays the grid again when the flame source changed since it was laid.
bool previewGridCurrent(EngineState& e) {
    PreviewFireSource& p = e.previewSource;
    const bool layered = flameSourceOn(e.settings);
    const bool same = layered ? p.laidKind == e.settings.flameSource && p.laidLevel == e.settings.flameSourceLevel &&
                                    (!edgesWanted(e.settings) || p.laidEdges == e.edges.generation)
                              : p.laidKind == -1;
    return (same && p.copy.pixels) || layPreviewGrid(e);
}

// Preview pixels larger than the simulation's cells (a large picture fitted into the preview): as a
// view of the final reduced shows it, the fire is coloured first and averaged then. Each preview
// pixel is painted as subpixels of about a cell (at most supersampleMost a side: the heat enlarged
// and coloured over the photo's area average on the grid, as the final colours it over the photo),
// and the subpixels are averaged. The part of the view outside the filter area keeps the host's
// pixels. False (nothing painted) for pixels no larger than the cells, a burn (whose front is drawn
// in the preview's own pixels) or short memory: the caller paints the preview's pixels directly.
enum { supersampleMost = 2 };
bool paintCoarsePreview(EngineState& e, const EngineArea& area, const RenderContext& c, const FireCapture& cap,
                        const AxisMap& mx, const AxisMap& my) {
    if (e.settings.burn || mx.pixel <= mx.cell || my.pixel <= my.cell) return false;
    PreviewFireSource& pv = e.previewSource;
    const BoxReduction& b = pv.copy;
    if (b.planes != c.planes) return false;
    const int64_t across = (mx.pixel + mx.cell - 1) / mx.cell, down = (my.pixel + my.cell - 1) / my.cell;
    const int64_t most = across > down ? across : down;
    const int32_t k = most > (int64_t)supersampleMost ? (int32_t)supersampleMost : (int32_t)most;
    const int32_t planes = c.planes, Wk = c.W * k, Hk = c.H * k;
    const size_t rowBytes = (size_t)Wk * (size_t)planes;
    const AxisMap sx = {mx.pixel, mx.cell * k, mx.origin * k}, sy = {my.pixel, my.cell * k, my.origin * k};

    // The subpixels' base: the grid's cell under each (outside the filter area the host's pixel),
    // made again only for another view, another grid or another selection.
    const bool same = pv.coarseBase && pv.coarseW == Wk && pv.coarseH == Hk && pv.coarseK == k &&
                      pv.coarseLeft == area.left && pv.coarseTop == area.top && pv.coarsePlanes == planes &&
                      pv.coarseScale == e.render.previewScale && pv.coarseGrid == pv.gridsLaid &&
                      (pv.coarseMask != nullptr) == c.haveMask;
    if (!same) {
        engineFree(pv.coarseBase), engineFree(pv.coarseFrame), engineFree(pv.coarseMask);
        pv.coarseBase = (uint8_t*)engineAlloc(rowBytes * (size_t)Hk);
        pv.coarseFrame = (uint8_t*)engineAlloc(rowBytes * (size_t)Hk);
        pv.coarseMask = c.haveMask ? (uint8_t*)engineAlloc((size_t)Wk * (size_t)Hk) : nullptr;
        int32_t* cellCols = (int32_t*)engineAlloc((size_t)Wk * sizeof(int32_t));
        if (!pv.coarseBase || !pv.coarseFrame || (c.haveMask && !pv.coarseMask) || !cellCols) {
            engineFree(pv.coarseBase), engineFree(pv.coarseFrame), engineFree(pv.coarseMask), engineFree(cellCols);
            pv.coarseBase = pv.coarseFrame = pv.coarseMask = nullptr;
            return false;
        }
        for (int32_t x = 0; x < Wk; x++) cellCols[x] = cellOfPixel(sx, x, b.cellsX);
        const EngineRect& f = area.filter;
        const int64_t ps = truncToInt(e.render.previewScale) < 1 ? 1 : truncToInt(e.render.previewScale);
        for (int32_t y = 0; y < Hk; y++) {
            const int64_t imageY = ((int64_t)area.top + y / k) * ps;
            const uint8_t* cellRow = b.pixels + (size_t)cellOfPixel(sy, y, b.cellsY) * (size_t)b.cellsX * (size_t)planes;
            const uint8_t* inRow = c.inData + (ptrdiff_t)(y / k) * c.inRowBytes;
            uint8_t* to = pv.coarseBase + (size_t)y * rowBytes;
            for (int32_t x = 0; x < Wk; x++, to += planes) {
                const int64_t imageX = ((int64_t)area.left + x / k) * ps;
                const bool inside = imageX >= f.left && imageX < f.right && imageY >= f.top && imageY < f.bottom;
                const uint8_t* from = inside ? cellRow + (size_t)cellCols[x] * planes : inRow + (size_t)(x / k) * planes;
                for (int32_t p = 0; p < planes; p++) to[p] = from[p];
                if (pv.coarseMask) pv.coarseMask[(size_t)y * Wk + x] = c.maskData[(ptrdiff_t)(y / k) * c.maskRowBytes + x / k];
            }
        }
        engineFree(cellCols);
        pv.coarseW = Wk, pv.coarseH = Hk, pv.coarseK = k, pv.coarseLeft = area.left, pv.coarseTop = area.top;
        pv.coarsePlanes = planes, pv.coarseScale = e.render.previewScale, pv.coarseGrid = pv.gridsLaid;
    }
    memcpy(pv.coarseFrame, pv.coarseBase, rowBytes * (size_t)Hk);
    RenderContext sc = c;
    sc.W = Wk, sc.H = Hk;
    sc.inData = pv.coarseBase, sc.inRowBytes = (int32_t)rowBytes;
    sc.outData = pv.coarseFrame, sc.outRowBytes = (int32_t)rowBytes;
    sc.maskData = pv.coarseMask, sc.maskRowBytes = Wk;
    sc.fieldWidth = Wk + 4, sc.fieldHeight = Hk + 5;
    paintCapture(e, sc, cap, sx, sy, 0, 0, Hk);
    // Each preview pixel the mean of its k x k subpixels, rounded.
    const uint32_t n = (uint32_t)k * (uint32_t)k;
    const size_t step = (size_t)k * planes;
    forRowBands(e, c.H, bandCount(e, c.H, 16), [&](int32_t, int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; y++) {
            uint8_t* to = c.outData + (ptrdiff_t)y * c.outRowBytes;
            const uint8_t* top = pv.coarseFrame + (size_t)y * k * rowBytes;
            if (k == 2) {
                // The usual case, without the general loops: each byte the rounded mean of four.
                const uint8_t* below = top + rowBytes;
                for (int32_t x = 0; x < c.W; x++, to += planes, top += step, below += step)
                    for (int32_t p = 0; p < planes; p++)
                        to[p] = (uint8_t)((top[p] + top[planes + p] + below[p] + below[planes + p] + 2) >> 2);
                continue;
            }
            for (int32_t x = 0; x < c.W; x++, to += planes, top += step)
                for (int32_t p = 0; p < planes; p++) {
                    uint32_t sum = 0;
                    for (int32_t j = 0; j < k; j++)
                        for (int32_t i = 0; i < k; i++) sum += top[(size_t)j * rowBytes + (size_t)i * planes + p];
                    to[p] = (uint8_t)((sum + n / 2) / n);
                }
        }
    });
    return true;
}

// One preview frame at a reduced scale: a step of the simulation of the whole area, and the part
// in view painted from it. The preview's pixel x shows the image's pixels from
// (area.left + x) x previewScale on.
void renderPreviewWindow(EngineState& e, const EngineArea& area, const RenderContext& c, double scale,
                         const EngineCallbacks& callbacks, bool* aborted) {
    const BoxReduction& b = e.previewSource.copy;
    const ReducedImage in = {b.pixels, b.cellsX * b.planes, b.mask, b.cellsX, b.cellsX, b.cellsY};
    FireCapture cap;
    if (!simulateReduced(e, area.filter, c.planes, in, scale, false, 0, 0, callbacks, &cap, aborted)) return;
    const int64_t ps = truncToInt(e.render.previewScale) < 1 ? 1 : truncToInt(e.render.previewScale);
    const int64_t W = widthOf(area.filter), H = heightOf(area.filter);
    const AxisMap mx = {ps * b.cellsX, W, ((int64_t)area.left * ps - area.filter.left) * b.cellsX};
    const AxisMap my = {ps * b.cellsY, H, ((int64_t)area.top * ps - area.filter.top) * b.cellsY};
    if (!paintCoarsePreview(e, area, c, cap, mx, my)) paintCapture(e, c, cap, mx, my, 0, 0, c.H);
    releaseCapture(&cap);
}

// A filter area the fire can be simulated for: colour pixels, not empty.
bool usableFilter(const EngineRect& filter, int32_t planes) {
    return planes >= 3 && widthOf(filter) > 0 && heightOf(filter) > 0;
}

// Simulates the run's fire from a reduced copy; false when the abort callback stopped it.
bool finishPreparing(EngineState& e, int32_t planes, const ReducedImage& in, double scale,
                     const EngineCallbacks& callbacks) {
    ScaledFire& sf = e.scaledFire;
    bool aborted = false;
    const bool ok = simulateReduced(e, sf.filterRect, planes, in, scale, true, 0, 0, callbacks, &sf.fire, &aborted);
    sf.status = ok && !sf.fire.aborted ? scaledReady : scaledFailed;
    if (sf.status != scaledReady) releaseCapture(&sf.fire);
    return !aborted;
}

// What a delivered copy must hold to be used: pixels and whole rows; its selection only with rows
// of the copy's width.
bool usableCopy(const EngineImage& copy, int32_t planes) {
    return copy.in && copy.width > 0 && copy.height > 0 && copy.inStride >= copy.width * planes;
}

const uint8_t* maskOfCopy(const EngineImage& copy) {
    return copy.mask && copy.maskStride >= copy.width ? copy.mask : nullptr;
}

// The copy the source delivered for the final render, reduced by `rate` (its filter rectangle and
// planes as the source describes them now): simulate it. False when nothing usable arrived (the
// caller then reduces the strips itself).
bool scaledFireFromCopy(EngineState& e, const EngineArea& copy, int32_t rate, const EngineCallbacks& callbacks,
                        bool* aborted) {
    releaseScaledFire(e);
    const EngineRect& filter = copy.filter;
    const int32_t planes = copy.image.planes;
    if (!usableFilter(filter, planes) || rate < 2) return false;
    const EngineImage& im = copy.image;
    if (!usableCopy(im, planes)) return false;
    ReducedImage in = {im.in, im.inStride, maskOfCopy(im), im.maskStride, im.width, im.height};
    // The bright parts: the copy becomes the layer, pixel by pixel (edges are read from the strips).
    uint8_t* layer = nullptr;
    if (flameSourceOn(e.settings)) {
        SourceLayer L;
        memset(&L, 0, sizeof L);
        layer = (uint8_t*)engineAlloc((size_t)im.width * (size_t)im.height * 4);
        if (!layer || !beginSourceLayer(e, copy.left, copy.top, im.width, rate, &L)) {
            engineFree(layer);
            return false;
        }
        for (int32_t y = 0; y < im.height; y++)
            sourceLayerRow(L, im.in + (ptrdiff_t)y * im.inStride, planes, im.width, y, layer + (size_t)y * im.width * 4);
        endSourceLayer(&L);
        in.pixels = layer;
        in.rowBytes = im.width * 4;
    }
    ScaledFire& sf = e.scaledFire;
    sf.filterRect = filter;
    sf.scale = rate;
    // Cell i of the copy is the image's pixels from (copy.left + i) x rate on.
    sf.mapX = AxisMap{1, rate, (int64_t)filter.left - (int64_t)copy.left * rate};
    sf.mapY = AxisMap{1, rate, (int64_t)filter.top - (int64_t)copy.top * rate};
    if (!finishPreparing(e, layer ? 4 : planes, in, rate, callbacks)) *aborted = true;
    engineFree(layer);
    return true;
}

// Takes a copy the source delivered for the preview, reduced by `rate`: its area average onto the
// simulation's grid is kept for the frames.
void previewFireSourceFromCopy(EngineState& e, const EngineArea& copy, int32_t rate) {
    releasePreviewFireSource(e);
    const EngineRect& filter = copy.filter;
    const int32_t planes = copy.image.planes;
    if (!usableFilter(filter, planes) || rate < 1) return;
    const int32_t W = widthOf(filter), H = heightOf(filter);
    const EngineImage& im = copy.image;
    if (!usableCopy(im, planes)) return;
    PreviewFireSource& p = e.previewSource;
    p.scale = fireSimulationScale(e.settings.fireScale, W, H);
    const uint8_t* mask = maskOfCopy(im);
    const size_t rowBytes = (size_t)im.width * (size_t)planes;
    p.raw = (uint8_t*)engineAlloc(rowBytes * (size_t)im.height);
    p.rawMask = mask ? (uint8_t*)engineAlloc((size_t)im.width * (size_t)im.height) : nullptr;
    if (!p.raw || (mask && !p.rawMask)) {
        releasePreviewFireSource(e);
        return;
    }
    for (int32_t y = 0; y < im.height; y++) {
        memcpy(p.raw + (size_t)y * rowBytes, im.in + (ptrdiff_t)y * im.inStride, rowBytes);
        if (mask) memcpy(p.rawMask + (size_t)y * im.width, mask + (ptrdiff_t)y * im.maskStride, (size_t)im.width);
    }
    p.rawW = im.width;
    p.rawH = im.height;
    p.rawPlanes = planes;
    p.rawLeft = copy.left;
    p.rawTop = copy.top;
    p.rate = rate;
    p.filterRect = filter;
    if (!layPreviewGrid(e)) {
        releasePreviewFireSource(e);
        return;
    }
    p.ready = true;
}

} // namespace

bool renderScaledFire(EngineState& e, const EngineArea& area, const RenderContext& c, const EngineCallbacks& callbacks,
                      bool* aborted) {
    const FireSettings& s = e.settings;
    const EngineRect& filter = area.filter;
    const double scale = fireSimulationScale(s.fireScale, widthOf(filter), heightOf(filter));
    if (!(scale > 1.0)) return false;
    if (c.finalRender) {
        ScaledFire& sf = e.scaledFire;
        if ((sf.status == scaledReady || sf.status == scaledFailed) && sameRect(sf.filterRect, filter)) {
            if (sf.status == scaledReady)
                paintCapture(e, c, sf.fire, sf.mapX, sf.mapY, area.left - filter.left, area.top - filter.top,
                             heightOf(filter));
            return true;
        }
        renderFromArea(e, area, c, scale, callbacks, aborted);
        return true;
    }
    PreviewFireSource& p = e.previewSource;
    if (p.ready && sameRect(p.filterRect, filter) && p.scale == scale && previewGridCurrent(e) && p.planes == c.planes) {
        renderPreviewWindow(e, area, c, scale, callbacks, aborted);
    } else if (e.render.previewScale == 1.0 && c.W == widthOf(filter) && c.H == heightOf(filter)) {
        renderFromArea(e, area, c, scale, callbacks, aborted); // the preview shows the whole area at its own size
    }
    return true;
}

// The largest whole rate (up to `most`) whose copy of the filter area still has at least
// cellsX x cellsY pixels.
static int32_t wholeRateFor(const EngineRect& r, int32_t most, int32_t cellsX, int32_t cellsY) {
    int32_t n = most;
    while (n > 1 && (r.right / n - r.left / n < cellsX || r.bottom / n - r.top / n < cellsY)) n--;
    return n < 1 ? 1 : n;
}

bool previewFireSourceWanted(const EngineState& e, const EngineRect& filter, int32_t planes, bool sampling,
                             int32_t* rate) {
    *rate = 0;
    if (!usableFilter(filter, planes)) return false;
    const int32_t W = widthOf(filter), H = heightOf(filter);
    const double scale = fireSimulationScale(e.settings.fireScale, W, H);
    const bool fire = scale > 1.0 && !previewSourceFits(e, filter, scale, planes);
    const bool edges = edgesWanted(e.settings) && !edgesReadyFor(e.edges, filter, false);
    if (!fire && !edges) return false;
    // The fire: a pixel of the copy for every cell. The edges: one for every pixel of their
    // working size. A copy for both serves the finer.
    int32_t n = 0;
    if (fire) n = wholeRateFor(filter, sampling ? truncToInt(scale) : 1, reducedSize(W, scale), reducedSize(H, scale));
    if (edges) {
        int32_t w, h;
        edgeWorkingSize(W, H, &w, &h);
        const int32_t longer = W > H ? W : H;
        const int32_t m = wholeRateFor(filter, sampling ? longer / edgeWorkingSide : 1, w, h);
        n = n == 0 || m < n ? m : n;
    }
    *rate = n;
    return true;
}

EngineResult preparePreviewFireSource(EngineState& e, const EngineRect& filter, int32_t planes,
                                      const FilterAreaSource& source) {
    int32_t rate = 0;
    if (!source.reducedCopy || !previewFireSourceWanted(e, filter, planes, source.sampling, &rate)) return engineDone;
    EngineArea copy;
    memset(&copy, 0, sizeof copy);
    if (!source.reducedCopy(source.user, rate, &copy)) return engineSourceFailed;
    if (edgesWanted(e.settings) && !edgesReadyFor(e.edges, filter, false) && usableCopy(copy.image, planes))
        edgesFromArea(e.edges, filter, false, copy.image, &e);
    if (fireSimulationScale(e.settings.fireScale, widthOf(filter), heightOf(filter)) > 1.0)
        previewFireSourceFromCopy(e, copy, rate);
    return engineDone;
}

// The steps survive: they are the simulation's, which carries on with a new copy.
static void releasePreviewFireSource(EngineState& e) {
    PreviewFireSource& p = e.previewSource;
    const int64_t steps = p.steps;
    releaseBoxReduction(&p.copy);
    engineFree(p.raw);
    engineFree(p.rawMask);
    engineFree(p.coarseBase);
    engineFree(p.coarseFrame);
    engineFree(p.coarseMask);
    memset(&p, 0, sizeof p);
    p.steps = steps;
}

void previewPictureChanged(EngineState& e) {
    releasePreviewFireSource(e);
    e.edges.filterRect = EngineRect{0, 0, 0, 0}; // found in another picture: found again
    e.lastSourceMap.valid = false;
    e.render.followPicture = 1;
}

bool scaledFireWanted(const EngineState& e, const EngineRect& filter, int32_t planes) {
    if (!usableFilter(filter, planes) || e.render.renderMode != renderFinal) return false;
    return fireScaleReduces(e.settings.fireScale, widthOf(filter), heightOf(filter)) || edgesWanted(e.settings);
}

EngineResult prepareScaledFire(EngineState& e, const EngineRect& filter, int32_t planes, const FilterAreaSource& source,
                               const EngineCallbacks& callbacks) {
    // The whole factor the source may reduce by (none: the strips are reduced here). Edges are
    // found in every pixel of the area: the strips are read.
    int32_t rate = 0;
    if (usableFilter(filter, planes) && source.reducedCopy && source.sampling && !edgesWanted(e.settings) &&
        fireScaleReduces(e.settings.fireScale, widthOf(filter), heightOf(filter))) {
        const double scale = fireSimulationScale(e.settings.fireScale, widthOf(filter), heightOf(filter));
        rate = truncToInt(scale);
        if (!(rate >= 2 && (double)rate == scale)) rate = 0;
    }
    if (rate > 0) {
        EngineArea copy;
        memset(&copy, 0, sizeof copy);
        if (!source.reducedCopy(source.user, rate, &copy)) return engineSourceFailed;
        bool aborted = false;
        if (scaledFireFromCopy(e, copy, rate, callbacks, &aborted))
            return aborted ? engineCancelled : engineDone;
    }
    return engineNeedsStrips;
}

void scaledFireBeginReading(EngineState& e, const EngineRect& filter, int32_t planes, bool mask) {
    releaseScaledFire(e);
    ScaledFire& sf = e.scaledFire;
    if (!usableFilter(filter, planes)) return;
    const int32_t W = widthOf(filter), H = heightOf(filter);
    const FireSettings& s = e.settings;
    sf.filterRect = filter;
    sf.planes = planes;
    sf.nextRow = 0;
    sf.reading = true;
    // A row of luminance for the edges, or of the layer for the bright parts, or of the colours.
    sf.scratch = (uint8_t*)engineAlloc((size_t)W * 4);
    if (!sf.scratch) {
        sf.reading = false;
        sf.status = scaledFailed;
        return;
    }
    if (edgesWanted(s)) beginEdgeReading(e.edges, filter, true, W, H);
    if (!fireScaleReduces(s.fireScale, W, H)) return;
    sf.scale = fireSimulationScale(s.fireScale, W, H);
    const int32_t cellsX = reducedSize(W, sf.scale), cellsY = reducedSize(H, sf.scale);
    sf.mapX = tilingMap(W, cellsX);
    sf.mapY = tilingMap(H, cellsY);
    // The bright parts' layer as it comes; under edges the colours now, the opacity later.
    const int32_t channels = edgesWanted(s) ? 3 : flameSourceOn(s) ? 4 : planes;
    bool ok = beginBoxReduction(&sf.reduction, W, H, cellsX, cellsY, channels, mask);
    if (ok && edgesWanted(s) && planes >= 4)
        ok = (sf.opaque = (uint8_t*)engineAlloc(((size_t)W * (size_t)H + 7) / 8)) != nullptr;
    sf.status = ok ? scaledReading : scaledFailed;
}

void scaledFireReadRows(EngineState& e, const EngineArea& rows) {
    ScaledFire& sf = e.scaledFire;
    if (!sf.reading || !sameRect(sf.filterRect, rows.filter)) return;
    const EngineImage& im = rows.image;
    const int32_t W = widthOf(rows.filter);
    if (!im.in || im.width != W || im.planes != sf.planes || im.inStride < W * im.planes) return;
    const uint8_t* mask = maskOfCopy(im);
    const FireSettings& s = e.settings;
    const bool fire = sf.status == scaledReading;
    SourceLayer L;
    memset(&L, 0, sizeof L);
    L.kind = s.flameSource;
    L.level = s.flameSourceLevel;
    for (int32_t y = rows.top; y < rows.top + im.height && y < rows.filter.bottom; y++) {
        // Rows must come in order; a strip the walk did not expect changes nothing.
        if (y - rows.filter.top != sf.nextRow) continue;
        sf.nextRow++;
        const ptrdiff_t at = (ptrdiff_t)(y - rows.top);
        const uint8_t* in = im.in + at * im.inStride;
        const uint8_t* maskRow = mask ? mask + at * im.maskStride : nullptr;
        if (edgesWanted(s)) readEdgeRow(e.edges, in, im.planes, sf.scratch);
        if (!fire) continue;
        if (!flameSourceOn(s) || (edgesWanted(s) && im.planes == 3)) {
            addBoxRow(&sf.reduction, in, maskRow);
        } else if (edgesWanted(s)) {
            const size_t first = (size_t)(y - rows.filter.top) * (size_t)W;
            for (int32_t x = 0; x < W; x++) {
                memcpy(sf.scratch + (size_t)x * 3, in + (ptrdiff_t)x * im.planes, 3);
                if (in[(ptrdiff_t)x * im.planes + 3]) sf.opaque[(first + x) >> 3] |= (uint8_t)(1u << ((first + x) & 7));
            }
            addBoxRow(&sf.reduction, sf.scratch, maskRow);
        } else {
            sourceLayerRow(L, in, im.planes, W, 0, sf.scratch);
            addBoxRow(&sf.reduction, sf.scratch, maskRow);
        }
    }
}

// Under edges: the layer's opacity reduced once the edges are known, then the colours and it as
// the layer's four planes. False when memory is short.
static bool laidEdgeReduction(EngineState& e, uint8_t** layer) {
    ScaledFire& sf = e.scaledFire;
    const BoxReduction& b = sf.reduction;
    const int32_t W = widthOf(sf.filterRect), H = heightOf(sf.filterRect);
    SourceLayer L;
    memset(&L, 0, sizeof L);
    bool ok = beginSourceLayer(e, sf.filterRect.left, sf.filterRect.top, W, 1, &L) &&
              beginBoxReduction(&sf.alpha, W, H, b.cellsX, b.cellsY, 1, false);
    for (int32_t y = 0; ok && y < H; y++) {
        const uint8_t* mapRow = sourceMapRow(L, y);
        const size_t first = (size_t)y * (size_t)W;
        for (int32_t x = 0; x < W; x++) {
            const bool opaque = !sf.opaque || (sf.opaque[(first + x) >> 3] >> ((first + x) & 7) & 1);
            sf.scratch[x] = opaque ? mapRow[L.columns[x]] : 0;
        }
        addBoxRow(&sf.alpha, sf.scratch, nullptr);
    }
    endSourceLayer(&L);
    if (!ok) return false;
    finishBoxReduction(&sf.alpha);
    const size_t cells = (size_t)b.cellsX * (size_t)b.cellsY;
    *layer = (uint8_t*)engineAlloc(cells * 4);
    if (!*layer) return false;
    for (size_t i = 0; i < cells; i++) {
        memcpy(*layer + i * 4, b.pixels + i * 3, 3);
        (*layer)[i * 4 + 3] = sf.alpha.pixels[i];
    }
    return true;
}

EngineResult scaledFireFinishReading(EngineState& e, const EngineCallbacks& callbacks) {
    ScaledFire& sf = e.scaledFire;
    if (!sf.reading) return engineDone;
    sf.reading = false;
    if (edgesWanted(e.settings)) finishEdgeReading(e.edges, &e);
    if (sf.status != scaledReading) return engineDone;
    BoxReduction& b = sf.reduction;
    finishBoxReduction(&b);
    ReducedImage in = {b.pixels, b.cellsX * b.planes, b.mask, b.cellsX, b.cellsX, b.cellsY};
    int32_t planes = b.planes;
    uint8_t* layer = nullptr;
    bool finished = true;
    if (edgesWanted(e.settings)) {
        planes = 4;
        if (!laidEdgeReduction(e, &layer)) sf.status = scaledFailed;
        in.pixels = layer;
        in.rowBytes = b.cellsX * 4;
    }
    if (sf.status == scaledReading) finished = finishPreparing(e, planes, in, sf.scale, callbacks);
    engineFree(layer);
    releaseBoxReduction(&b);
    releaseBoxReduction(&sf.alpha);
    engineFree(sf.opaque);
    sf.opaque = nullptr;
    return finished ? engineDone : engineCancelled;
}

void releaseScaledFire(EngineState& e) {
    ScaledFire& sf = e.scaledFire;
    releaseCapture(&sf.fire);
    releaseBoxReduction(&sf.reduction);
    releaseBoxReduction(&sf.alpha);
    engineFree(sf.opaque);
    engineFree(sf.scratch);
    sf.opaque = sf.scratch = nullptr;
    sf.status = scaledNone;
    releasePreviewFireSource(e);
    releaseFlameEdges(e.edges);
    releaseLayerPixels(e);
}
