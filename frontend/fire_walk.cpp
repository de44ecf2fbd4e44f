// The final render through the engine's face (fire_walk.h): the same engine inputs a host of the
// filter interface gives a one-strip run, so that a front end's pixels are the renderer's.
#include "frontend/fire_walk.h"
#include <new>
#include <stdlib.h>
#include <string.h>

// Bytes of `count` items of `size`, or 0 when the product does not fit.
static size_t bytesOf(size_t count, size_t size) {
    // Checks before multiplying: with size 4 any count above SIZE_MAX / 4 would wrap, so 0 is
    // returned instead of a short product.
    if (size != 0 && count > SIZE_MAX / size) return 0;
    return count * size;
}

// A zero byte count, from overflow or from an empty request, gives null as if malloc had failed,
// so callers treat both as no memory.
static void* allocate(size_t count, size_t size) {
    const size_t n = bytesOf(count, size);
    return n ? malloc(n) : nullptr;
}

// Nearest sampling: output pixel (i, j) is drawable pixel ((left + i) * rate, (top + j) * rate),
// left and top being reduced coordinates. False on bad arguments, a sample outside the drawable, a
// failed allocation or a failed read.
bool readSampled(const DrawableReader& r, int32_t rate, int32_t left, int32_t top, int32_t width, int32_t height,
                 uint8_t* pixels, uint8_t* mask) {
    if (rate < 1 || width < 1 || height < 1 || left < 0 || top < 0) return false;
    const size_t planes = (size_t)r.planes;
    // Example: rate 2 and width 4 sample columns 0, 2, 4 and 6 past left * 2, a span of 7, so the
    // drawable must reach column left * 2 + 6.
    const int64_t span = (int64_t)(width - 1) * rate + 1; // drawable pixels from the first sample to the last
    if ((int64_t)left * rate + span > r.width || ((int64_t)top + height - 1) * rate >= r.height) return false;
    // At the full rate the view is the drawable itself, read straight into the caller's buffers.
    if (rate == 1) return r.read(r.user, left, top, width, height, pixels, r.selection ? mask : nullptr);
    // One drawable row segment is reused for every output row; only every rate-th pixel of it is
    // kept.
    uint8_t* row = (uint8_t*)allocate((size_t)span, planes);
    uint8_t* rowMask = r.selection ? (uint8_t*)allocate((size_t)span, 1) : nullptr;
    bool ok = row && (!r.selection || rowMask);
    for (int32_t j = 0; ok && j < height; j++) {
        ok = r.read(r.user, left * rate, (top + j) * rate, (int32_t)span, 1, row, rowMask);
        uint8_t* to = pixels + (size_t)j * (size_t)width * planes;
        for (int32_t i = 0; ok && i < width; i++) memcpy(to + (size_t)i * planes, row + (size_t)i * rate * planes, planes);
        if (ok && rowMask)
            for (int32_t i = 0; i < width; i++) mask[(size_t)j * width + i] = rowMask[(size_t)i * rate];
    }
    free(row);
    free(rowMask);
    return ok;
}

// Box average: each output pixel is the rounded mean of its rate by rate cell, and the mask the
// mean selection of the cell, so a half-selected cell reads about 128.
bool readAveraged(const DrawableReader& r, int32_t rate, int32_t left, int32_t top, int32_t width, int32_t height,
                  uint8_t* pixels, uint8_t* mask) {
    if (rate < 1 || width < 1 || height < 1 || left < 0 || top < 0) return false;
    if (rate == 1) return readSampled(r, rate, left, top, width, height, pixels, mask);
    // Only the first cell's corner must lie inside; cells on the right and bottom edges are
    // clipped instead of rejected.
    if ((int64_t)left * rate >= r.width || (int64_t)top * rate >= r.height) return false;
    const size_t planes = (size_t)r.planes;
    // The drawable's columns under the view, clipped to its right edge.
    const int32_t x0 = left * rate;
    // Example: drawable width 10, rate 4, width 3: x0 0 and span min(12, 10) = 10, so the cells
    // cover columns 0-3, 4-7 and 8-9, the last averaging two columns.
    const int32_t span = (int32_t)((int64_t)width * rate < (int64_t)r.width - x0 ? (int64_t)width * rate : r.width - x0);
    uint8_t* rows = (uint8_t*)allocate((size_t)span * (size_t)rate, planes);
    uint8_t* rowMask = r.selection ? (uint8_t*)allocate((size_t)span * (size_t)rate, 1) : nullptr;
    bool ok = rows && (!r.selection || rowMask);
    for (int32_t j = 0; ok && j < height; j++) {
        const int64_t y0 = ((int64_t)top + j) * rate;
        // The cell's rows, clipped at the bottom; a cell starting below the drawable gives n = 0,
        // which ends the read with false.
        const int32_t n = y0 >= r.height ? 0 : (int32_t)(r.height - y0 < rate ? r.height - y0 : rate);
        ok = n > 0 && r.read(r.user, x0, (int32_t)y0, span, n, rows, rowMask);
        uint8_t* to = pixels + (size_t)j * (size_t)width * planes;
        for (int32_t i = 0; ok && i < width; i++) {
            // An output column whose cell starts at or past span has no pixels: count stays 0 and
            // it is written as 0.
            const int32_t a = i * rate, b = a + rate < span ? a + rate : span;
            uint32_t sum[4] = {0, 0, 0, 0}, selected = 0, count = 0;
            for (int32_t y = 0; y < n; y++)
                for (int32_t x = a; x < b; x++) {
                    const uint8_t* p = rows + ((size_t)y * span + x) * planes;
                    for (size_t c = 0; c < planes && c < 4; c++) sum[c] += p[c];
                    if (rowMask) selected += rowMask[(size_t)y * span + x];
                    count++;
                }
            for (size_t c = 0; c < planes && c < 4; c++)
                to[(size_t)i * planes + c] = count ? (uint8_t)((sum[c] + count / 2) / count) : 0;
            if (rowMask) mask[(size_t)j * width + i] = count ? (uint8_t)((selected + count / 2) / count) : 0;
        }
    }
    free(rows);
    free(rowMask);
    return ok;
}

// Nulling the pointers makes a second release, or the release at the start of makeSampledCopy,
// free nothing twice.
void releaseSampledCopy(SampledCopy* copy) {
    free(copy->pixels);
    free(copy->mask);
    copy->pixels = copy->mask = nullptr;
}

// The filter rectangle divided by rate, read by nearest sampling into buffers the copy owns until
// the next make or release. The area is zeroed first, so on failure its image is 0 by 0.
bool makeSampledCopy(SampledCopy* copy, int32_t rate, EngineArea* area) {
    releaseSampledCopy(copy);
    memset(area, 0, sizeof *area);
    const DrawableReader& r = *copy->reader;
    const EngineRect& f = copy->filter;
    if (rate < 1) return false;
    // Division rounds the edges down: filter left 5 and right 23 at rate 4 give left 1 and width 5
    // - 1 = 4 cells, sampled at drawable columns 4, 8, 12 and 16.
    const int32_t left = f.left / rate, top = f.top / rate;
    const int32_t width = f.right / rate - left, height = f.bottom / rate - top;
    area->filter = f;
    area->left = left;
    area->top = top;
    area->image.planes = r.planes;
    // A filter area narrower than the rate has no cell: an empty copy, which the engine declines.
    if (width <= 0 || height <= 0) return true;
    copy->pixels = (uint8_t*)allocate((size_t)width * (size_t)height, (size_t)r.planes);
    if (r.selection) copy->mask = (uint8_t*)allocate((size_t)width, (size_t)height);
    if (!copy->pixels || (r.selection && !copy->mask) ||
        !readSampled(r, rate, left, top, width, height, copy->pixels, copy->mask)) {
        releaseSampledCopy(copy);
        return false;
    }
    // The copy is input only: image.out stays null from the memset, and without a selection the
    // mask and its stride stay null and 0.
    EngineImage& im = area->image;
    im.width = width;
    im.height = height;
    im.in = copy->pixels;
    im.inStride = width * r.planes;
    im.mask = copy->mask;
    im.maskStride = copy->mask ? width : 0;
    return true;
}

static bool sampledCopyOf(void* user, int32_t rate, EngineArea* area) {
    return makeSampledCopy((SampledCopy*)user, rate, area);
}

// The source keeps `copy` by pointer, so the copy must outlive every use of the source and be
// released by the caller.
FilterAreaSource sampledFilterSource(SampledCopy* copy) { return FilterAreaSource{copy, true, sampledCopyOf}; }

// Goes through the parameter block a filter host holds, so a front end's settings load through the
// same code as a filter run's.
void loadFinalSettings(EngineState& e, const FireSettings& settings) {
    uint8_t block[parameterBlockSize] = {0};
    settingsToBlock(settings, block);
    loadWorkingSettings(&e.settings, block);
    e.render.stepsPerCall = e.render.gustPos = e.settings.iterations;
}

// The filter area as one strip: its pixels and selection, written into `out`.
static EngineArea stripOf(const EngineRect& filter, int32_t planes, const uint8_t* in, const uint8_t* mask,
                          uint8_t* out, size_t outStride) {
    // Zeroed so each field not set below is 0. The input rows are tightly packed while the output
    // keeps the caller's stride.
    EngineArea a;
    memset(&a, 0, sizeof a);
    const int32_t width = filter.right - filter.left;
    a.image.width = width;
    a.image.height = filter.bottom - filter.top;
    a.image.planes = planes;
    a.image.in = in;
    a.image.inStride = width * planes;
    a.image.out = out;
    a.image.outStride = (int32_t)outStride;
    a.image.mask = mask;
    a.image.maskStride = mask ? width : 0;
    a.filter = filter;
    a.left = filter.left;
    a.top = filter.top;
    return a;
}

// Any other engine result, engineNeedsStrips included, is reported as fireWalkNoMemory.
static FireWalkResult walkResult(EngineResult r) {
    switch (r) {
    case engineDone: return fireWalkDone;
    case engineCancelled: return fireWalkCancelled;
    case engineSourceFailed: return fireWalkReadFailed;
    default: return fireWalkNoMemory;
    }
}

// out must hold height rows of at least width * planes bytes: width 100 with 4 planes needs
// outStride 400 or more. Bad geometry or planes other than 3 and 4 return fireWalkReadFailed
// before any allocation.
FireWalkResult renderFinalFire(const FireSettings& settings, const EngineRect& filter, const DrawableReader& reader,
                               uint8_t* out, size_t outStride, const EngineCallbacks& callbacks) {
    const int32_t width = filter.right - filter.left, height = filter.bottom - filter.top;
    const int32_t planes = reader.planes;
    if (width <= 0 || height <= 0 || filter.left < 0 || filter.top < 0 || filter.right > reader.width ||
        filter.bottom > reader.height || (planes != 3 && planes != 4) || outStride < (size_t)width * (size_t)planes)
        return fireWalkReadFailed;
    const size_t rowBytes = (size_t)width * (size_t)planes;
    uint8_t* in = (uint8_t*)allocate(rowBytes, (size_t)height);
    uint8_t* mask = reader.selection ? (uint8_t*)allocate((size_t)width, (size_t)height) : nullptr;
    // Allocated without exceptions, so a failure becomes fireWalkNoMemory like the buffers'.
    EngineState* e = new (std::nothrow) EngineState();
    FireWalkResult result = fireWalkDone;
    if (!in || (reader.selection && !mask) || !e)
        result = fireWalkNoMemory;
    else if (!reader.read(reader.user, filter.left, filter.top, width, height, in, mask))
        result = fireWalkReadFailed;
    if (result != fireWalkDone) {
        free(in);
        free(mask);
        delete e;
        return result;
    }
    // out starts as the source pixels, so anything the engine leaves unwritten keeps the picture's
    // values.
    for (int32_t y = 0; y < height; y++) memcpy(out + (size_t)y * outStride, in + (size_t)y * rowBytes, rowBytes);

    loadFinalSettings(*e, settings);
    const EngineArea strip = stripOf(filter, planes, in, mask, out, outStride);
    EngineResult r = engineDone;
    if (scaledFireWanted(*e, filter, planes)) {
        // The fire is simulated once on a reduced copy: sampled when the scale is a whole factor,
        // otherwise the area average of the rows.
        SampledCopy copy = {&reader, filter, nullptr, nullptr};
        // The sampled copy is only used during preparation and is released right after.
        r = prepareScaledFire(*e, filter, planes, sampledFilterSource(&copy), callbacks);
        releaseSampledCopy(&copy);
        // The engine then wants the full-resolution rows; the whole filter area goes in as one
        // strip.
        if (r == engineNeedsStrips) {
            scaledFireBeginReading(*e, filter, planes, mask != nullptr);
            scaledFireReadRows(*e, strip);
            r = scaledFireFinishReading(*e, callbacks);
        }
    }
    // Renders only when every earlier step finished; otherwise r carries the first failure to
    // walkResult.
    if (r == engineDone) r = renderFireArea(*e, strip, callbacks);
    // A cancelled render restores out from the source rows, leaving the caller's picture as it was
    // read.
    if (r == engineCancelled)
        for (int32_t y = 0; y < height; y++) memcpy(out + (size_t)y * outStride, in + (size_t)y * rowBytes, rowBytes);
    // Released on every path that reached the engine, whether the render finished, failed or was
    // cancelled.
    releaseScaledFire(*e);
    releaseSimulationBuffers(*e);
    delete e;
    free(in);
    free(mask);
    return walkResult(r);
}
