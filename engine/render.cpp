// The render pass, the engine's entry (renderFireArea): a final render runs a complete simulation
// of `iterations` steps from a cold start on every strip; a preview advances a persistent
// simulation by the dialog's step count per call. Also the engine's memory and the restart of a
// state.
#include "engine/render.h"
#include <stdlib.h>
#include <string.h>
#include "engine/numeric.h"

int engineFailAllocationsAfter = -1;
EngineMemory engineMemory = {0, 0};
void (*engineLargeBlockAdvice)(void* block, size_t size) = nullptr;

// Each block carries its size in front, so that the engine's memory in use can be measured.
enum { blockHeader = 16 };

// Preview frames of fewer pixels than this run on the calling thread (see renderFireArea).
const int64_t previewThreadsFromPixels = 512 * 1024;

void* engineAlloc(size_t size) {
    if (engineFailAllocationsAfter >= 0) {
        if (engineFailAllocationsAfter == 0) return nullptr;
        engineFailAllocationsAfter--;
    }
    if (size > SIZE_MAX - blockHeader) return nullptr;
    uint8_t* block = (uint8_t*)calloc(1, size + blockHeader);
    if (!block) return nullptr;
    if (engineLargeBlockAdvice && size >= ((size_t)2 << 20)) engineLargeBlockAdvice(block, size + blockHeader);
    memcpy(block, &size, sizeof size);
    engineMemory.inUse += size;
    if (engineMemory.inUse > engineMemory.peak) engineMemory.peak = engineMemory.inUse;
    return block + blockHeader;
}

void engineFree(void* block) {
    if (!block) return;
    uint8_t* start = (uint8_t*)block - blockHeader;
    size_t size;
    memcpy(&size, start, sizeof size);
    engineMemory.inUse -= size;
    free(start);
}

void releaseSimulationBuffers(EngineState& e) {
    RenderState& r = e.render;
    engineFree(r.sourceMap);
    engineFree(r.heatField);
    engineFree(r.dropMap);
    engineFree(r.outlineMap);
    r.sourceMap = r.heatField = r.dropMap = r.outlineMap = nullptr;
    r.bufferWidth = r.bufferHeight = 0;
}

void restartEngine(EngineState& e) {
    releaseSimulationBuffers(e);
    releasePictureMotion(e.motion);
    releaseScaledFire(e);
    e.settings = loadedSettings();
    e.render = loadedRenderState();
    memset(e.sparks, 0, sizeof e.sparks);
    memset(e.blobs, 0, sizeof e.blobs);
    e.random = 1;
}

static bool obtainSimulationBuffers(EngineState& e, int32_t W, int32_t H) {
    releaseSimulationBuffers(e);
    uint64_t cells = (uint64_t)(W + 4) * (uint64_t)(H + 5);
    if (cells > (uint64_t)SIZE_MAX / 2) return false;
    RenderState& r = e.render;
    r.sourceMap = (uint8_t*)engineAlloc((size_t)cells);
    r.heatField = (uint8_t*)engineAlloc((size_t)cells);
    r.dropMap = (uint8_t*)engineAlloc((size_t)cells);
    r.outlineMap = (uint8_t*)engineAlloc((size_t)cells);
    if (!r.sourceMap || !r.heatField || !r.dropMap || !r.outlineMap) {
        releaseSimulationBuffers(e);
        return false;
    }
    r.bufferWidth = W;
    r.bufferHeight = H;
    return true;
}

static void copyRows(const RenderContext& c, int32_t bytes, int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; y++) {
        const uint8_t* in = c.inData + (ptrdiff_t)y * c.inRowBytes;
        uint8_t* out = c.outData + (ptrdiff_t)y * c.outRowBytes;
        if (bytes == c.planes) {
            memcpy(out, in, (size_t)c.W * (size_t)c.planes);
            continue;
        }
        for (int32_t x = 0; x < c.W; x++)
            memcpy(out + (ptrdiff_t)x * c.planes, in + (ptrdiff_t)x * c.planes, (size_t)bytes);
    }
}

void clearField(const EngineState& e, uint8_t* field, int32_t width, int32_t height) {
    forRowBands(e, height, bandCount(e, height, 256), [&](int32_t, int32_t y0, int32_t y1) {
        memset(field + (size_t)y0 * (size_t)width, 0, (size_t)(y1 - y0) * (size_t)width);
    });
}

static void copyPixels(const EngineState& e, const RenderContext& c, int32_t bytes) {
    forRowBands(e, c.H, bandCount(e, c.H, 64), [&](int32_t, int32_t y0, int32_t y1) { copyRows(c, bytes, y0, y1); });
}

// 10 × trunc(...) or 4 × trunc(...), kept inside the particle arrays whatever the geometry.
static int32_t particleCount(int32_t factor, float share) {
    int64_t n = (int64_t)factor * truncToInt(share);
    if (n < 0) return 0;
    return n > particleCapacity ? particleCapacity : (int32_t)n;
}

static int32_t wrapAdd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }

// Wind shift of final-render step s; the wind fades over the steps.
static void finalWindShift(EngineState& e, int32_t s, float windBase) {
    const FireSettings& f = e.settings;
    RenderState& r = e.render;
    float theta = (float)(-(double)f.windAngle * 0.01745328888888889);
    float m = (float)wrapAdd(r.stepsPerCall, -s) * windBase / (float)r.stepsPerCall;
    r.windShiftX = cosF(theta) * m;
    r.windShiftY = sinF(theta) * m;
}

// Wind shift of a preview frame: gusts along a triangle wave.
static void previewWindShift(EngineState& e, float windBase) {
    const FireSettings& f = e.settings;
    RenderState& r = e.render;
    float theta = (float)(-(double)f.windAngle * 0.01745328888888889);
    int32_t p = r.gustPos;
    int32_t n = f.iterations;
    if (p > n) p = (int32_t)(0u - (uint32_t)n);
    float m = (float)llabs((long long)p) * windBase / (float)n;
    r.gustPos = wrapAdd(p, 2);
    r.windShiftX = cosF(theta) * m;
    r.windShiftY = sinF(theta) * m;
}

static void reportProgress(const EngineCallbacks& cb, int64_t done, int64_t total) {
    if (cb.progress) cb.progress(cb.user, done, total);
}

static bool userAborted(const EngineCallbacks& cb) { return cb.abort && cb.abort(cb.user); }

// The source map's reuse (e.lastSourceMap): within one call the image does not change between
// steps, so a step whose inputs equal the last build's reuses the maps instead of clearing and
// rebuilding them: the same bytes, without a pass over the image. The key also notes which of the
// maps came out without a live cell.
static void forgetSourceMap(EngineState& e) { e.lastSourceMap.valid = false; }

// Whether a simulation map holds no live cell: then every birth on it fails (a one-pixel strip,
// a black area, a burn front outside the area), and the seeding skips its tries.
static bool mapBlank(const uint8_t* map, const RenderContext& c) {
    const size_t cells = (size_t)c.fieldWidth * (size_t)c.fieldHeight;
    return map[0] == 0 && memcmp(map, map + 1, cells - 1) == 0;
}

static const uint8_t* blankOrNull(const uint8_t* map, const RenderContext& c) {
    return mapBlank(map, c) ? map : nullptr;
}

// Builds the step's source map and returns the map the particles seed from.
static uint8_t* prepareStepMaps(EngineState& e, const RenderContext& c, const uint8_t* image, int32_t rowBytes,
                                int invert, bool useMask) {
    RenderState& r = e.render;
    const uint8_t mode = e.settings.sourceMode;
    SourceMapKey key = {true, image, rowBytes, invert, useMask, truncToInt(r.windShiftX + 0.5f),
                        truncToInt(r.windShiftY + 0.5f), e.settings.burn ? r.burnProgress : 0, false, false};
    const SourceMapKey& last = e.lastSourceMap;
    if (e.reuseSourceMaps && last.valid && last.image == key.image && last.rowBytes == key.rowBytes &&
        last.invert == key.invert && last.useMask == key.useMask && last.dx == key.dx && last.dy == key.dy &&
        last.burnProgress == key.burnProgress)
        return mode == 0 ? r.outlineMap : r.sourceMap;

    size_t cells = (size_t)c.fieldWidth * (size_t)c.fieldHeight;
    clearField(e, r.sourceMap, c.fieldWidth, c.fieldHeight);
    buildSourceMap(e, c, image, rowBytes, r.sourceMap, invert, useMask, r.windShiftX, r.windShiftY);
    if (mode == 3) traceOutline(c.W, c.H, r.sourceMap);
    key.sourceBlank = key.seedBlank = mapBlank(r.sourceMap, c); // an outline of nothing is nothing
    e.lastSourceMap = key;
    if (mode == 0) {
        memcpy(r.outlineMap, r.sourceMap, cells);
        traceOutline(c.W, c.H, r.outlineMap);
        if (!key.sourceBlank) e.lastSourceMap.seedBlank = mapBlank(r.outlineMap, c);
        return r.outlineMap;
    }
    return r.sourceMap;
}

// The step's births seed from seedMap; c.blankMap says whether it is known to be empty.
static void injectHeat(EngineState& e, const RenderContext& c, const uint8_t* seedMap) {
    RenderState& r = e.render;
    const FireSettings& f = e.settings;
    if (f.drops) sprinkleDrops(e, c.fieldWidth, c.H + 5, seedMap, r.dropMap);
    if (f.sparks)
        for (int k = 0; k < 4; k++) stepSparks(e, c, c.fieldWidth, c.H + 4, seedMap, r.heatField, e.sparks);
    stepBlobs(e, c, c.fieldWidth, c.H + 4, seedMap, r.heatField, e.blobs);
}

static void clearHeatBorder(EngineState& e, const RenderContext& c) {
    uint8_t* heat = e.render.heatField;
    const int32_t fw = c.fieldWidth;
    const int32_t rows[5] = {0, 1, 2, c.H + 3, c.H + 4};
    for (int32_t row : rows) memset(heat + (size_t)row * fw, 0, (size_t)fw);
    for (int32_t y = 0; y < c.fieldHeight; y++) {
        uint8_t* line = heat + (size_t)y * fw;
        line[0] = line[1] = line[c.W + 2] = line[c.W + 3] = 0;
    }
}

static void propagateStep(EngineState& e, const RenderContext& c, int32_t directionCode) {
    const FireSettings& f = e.settings;
    propagateHeat(e, c.fieldWidth, c.fieldWidth, c.H + 5, e.render.heatField, e.render.dropMap, f.oxygen, f.turbulence,
                  directionCode, f.drops);
}

static void updateBurnProgress(EngineState& e, int32_t s, bool finalRender) {
    RenderState& r = e.render;
    const FireSettings& f = e.settings;
    if (!(f.burn && f.burnAnimated)) {
        r.burnProgress = f.phase;
        return;
    }
    r.reseedParticles = 1;
    if (finalRender) {
        r.burnProgress = truncToInt((float)s * (float)f.phase / (float)r.stepsPerCall);
        return;
    }
    if (r.burnSwing == 1) {
        if (r.burnProgress >= f.phase) r.burnSwing = -1;
    } else if (r.burnProgress <= 0) {
        r.burnSwing = 1;
    }
    r.burnProgress = wrapAdd(r.burnProgress, (int32_t)(10u * (uint32_t)r.burnSwing));
}

// Keeps the heat a reduced simulation paints with, plane by plane (main pass, then the layers):
// the heat of each cell's pixel, the source map its paint tests (when the capture wants it) and
// the wind shift that map was built with.
static void captureHeat(const EngineState& e, const RenderContext& c, FireCapture* cap, int32_t plane) {
    const RenderState& r = e.render;
    const size_t cells = (size_t)c.W * (size_t)c.H;
    const size_t fw = (size_t)c.fieldWidth;
    for (int32_t y = 0; y < c.H; y++) {
        memcpy(cap->heat + cells * (size_t)plane + (size_t)y * (size_t)c.W, r.heatField + (size_t)(y + 4) * fw + 2,
               (size_t)c.W);
        if (!cap->shape) continue;
        const uint8_t* map = r.sourceMap + (size_t)(y + 4) * fw + 2;
        uint8_t* shape = cap->shape + cells * (size_t)plane + (size_t)y * (size_t)c.W;
        for (int32_t x = 0; x < c.W; x++) shape[x] = map[x] ? 255 : 0;
    }
    cap->shiftX[plane] = r.windShiftX;
    cap->shiftY[plane] = r.windShiftY;
}

// The extra layers of a final render: new flames grow from the image as it now looks. False when
// the abort callback stopped them.
static bool runLayers(EngineState& e, RenderContext& c, const EngineCallbacks& cb, int32_t directionCode,
                      float windBase, FireCapture* capture) {
    RenderState& r = e.render;
    const FireSettings& s = e.settings;
    const int64_t total = ((int64_t)s.layers + 1) * r.stepsPerCall;
    for (int32_t l = 0; l < s.layers; l++) {
        forgetSourceMap(e); // the output image changed with the last painting
        clearField(e, r.sourceMap, c.fieldWidth, c.fieldHeight);
        buildSourceMap(e, c, c.outData, c.outRowBytes, r.sourceMap, 0, false, r.windShiftX, r.windShiftY);
        c.blankMap = blankOrNull(r.sourceMap, c);
        seedParticles(e, c, c.fieldWidth, c.H + 4, r.sourceMap, e.sparks);
        seedParticles(e, c, c.fieldWidth, c.H + 4, r.sourceMap, e.blobs);
        for (int32_t step = 0; step < r.stepsPerCall; step++) {
            if (userAborted(cb)) return false;
            reportProgress(cb, ((int64_t)l + 1) * r.stepsPerCall + step, total);
            finalWindShift(e, step, windBase);
            uint8_t* seedMap = prepareStepMaps(e, c, c.outData, c.outRowBytes, 0, false);
            c.blankMap = e.lastSourceMap.seedBlank ? seedMap : nullptr;
            injectHeat(e, c, seedMap);
            propagateStep(e, c, directionCode);
            clearHeatBorder(e, c);
        }
        smoothHeat(c.fieldWidth, c.H + 4, r.heatField, 2);
        if (capture) {
            captureHeat(e, c, capture, l + 1);
            if (l + 1 == s.layers) break; // nothing builds on the last layer's paint
        }
        paintLayerFlames(e, c);
    }
    return true;
}

bool simulateFire(EngineState& e, const RenderContext& c, const EngineCallbacks& callbacks, FireCapture* capture,
                  bool* abortedOut) {
    RenderState& r = e.render;
    const FireSettings& s = e.settings;
    buildFirePalette(e);

    const bool newBuffers =
        r.renderMode != renderPreview || c.W != r.bufferWidth || c.H != r.bufferHeight || !r.sourceMap;
    if (newBuffers && !obtainSimulationBuffers(e, c.W, c.H)) return false;
    if (r.renderMode == renderFirstPreview) r.renderMode = renderPreview;
    forgetSourceMap(e); // a new call may bring new pixels in the same buffers

    RenderContext sc = c;
    sc.sparkLife = truncToInt((float)s.sparkHeight * (float)r.scaledHeight * 0.00392157f);
    if (sc.sparkLife < 1) sc.sparkLife = 1;
    sc.sparkCount = particleCount(10, (float)s.sparkDensity * (float)c.W / (float)c.countRight * (float)c.H /
                                          (float)c.countBottom);
    sc.blobCount = particleCount(4, (float)s.density * (float)c.W / (float)c.countRight);

    if (sc.finalRender) {
        // Cold start: the heat field and the drop map are new; the empty source map kills every
        // particle the seeding reaches.
        sc.blankMap = newBuffers ? r.sourceMap : blankOrNull(r.sourceMap, sc);
        seedParticles(e, sc, sc.fieldWidth, sc.H + 4, r.sourceMap, e.blobs);
        if (s.sparks) {
            seedParticles(e, sc, sc.fieldWidth, sc.H + 4, r.sourceMap, e.sparks);
            r.windShiftX = r.windShiftY = 0.0f;
            buildSourceMap(e, sc, sc.inData, sc.inRowBytes, r.sourceMap, s.invertSource, sc.haveMask, 0.0f, 0.0f);
            traceOutline(sc.W, sc.H, r.sourceMap);
            sc.blankMap = blankOrNull(r.sourceMap, sc);
            for (int k = 0; k < warmUpSteps; k++)
                stepSparks(e, sc, sc.fieldWidth, sc.H + 4, r.sourceMap, r.heatField, e.sparks);
        }
    }

    int32_t directionCode = s.direction <= 7 ? (4 - s.direction + 8) % 8 : s.direction;
    int32_t larger = r.scaledWidth > r.scaledHeight ? r.scaledWidth : r.scaledHeight;
    float windBase = (float)((double)s.windStrength * (double)larger * 0.00196078431372549);

    // A video's next picture: the fire goes along with the camera, then its blobs find the
    // outlines they burn on again (in the first step, on its map).
    if (r.followPicture && !sc.finalRender) {
        int32_t dx = 0, dy = 0;
        if (findPictureMotion(e, sc, &dx, &dy)) shiftFire(e, sc, dx, dy);
    }

    bool aborted = false;
    const int64_t total = ((int64_t)s.layers + 1) * r.stepsPerCall;
    for (int32_t step = 0; step < r.stepsPerCall; step++) {
        if (sc.finalRender && userAborted(callbacks)) {
            aborted = true;
            break;
        }
        updateBurnProgress(e, step, sc.finalRender);
        if (sc.finalRender) reportProgress(callbacks, step, total);
        if (sc.finalRender)
            finalWindShift(e, step, windBase);
        else
            previewWindShift(e, windBase);
        uint8_t* seedMap = prepareStepMaps(e, sc, sc.inData, sc.inRowBytes, s.invertSource, sc.haveMask);
        sc.blankMap = e.lastSourceMap.seedBlank ? seedMap : nullptr;
        if (r.followPicture && !s.burn) followMovedSource(sc, sc.fieldWidth, sc.H + 4, seedMap, e.blobs);
        r.followPicture = 0;
        if (!(sc.finalRender && s.layers > 0)) injectHeat(e, sc, seedMap);
        propagateStep(e, sc, directionCode);
        if (r.reseedParticles) {
            sc.blankMap = e.lastSourceMap.sourceBlank ? r.sourceMap : nullptr;
            seedParticles(e, sc, sc.fieldWidth, sc.H + 4, r.sourceMap, e.sparks);
            seedParticles(e, sc, sc.fieldWidth, sc.H + 4, r.sourceMap, e.blobs);
            r.reseedParticles = 0;
        }
        clearHeatBorder(e, sc);
    }

    const bool layers = sc.finalRender && s.layers > 0;
    if (!aborted) {
        if (capture) captureHeat(e, sc, capture, 0);
        // A capture paints at another size; only its layers need the painted small image.
        if (!capture || layers) compositeFlames(e, sc);
        if (layers) aborted = !runLayers(e, sc, callbacks, directionCode, windBase, capture);
    }
    if (!aborted && s.glow) {
        if (!capture)
            glowPass(e, sc);
        else if (capture->glow && !glowValues(e, sc, capture->glow))
            memset(capture->glow, 0, (size_t)sc.W * (size_t)sc.H);
    }
    if (aborted && abortedOut) *abortedOut = true;
    if (capture) capture->aborted = aborted;
    if (r.renderMode != renderPreview) releaseSimulationBuffers(e);
    return true;
}

static RenderContext contextOf(const EngineImage& image) {
    RenderContext c;
    memset(&c, 0, sizeof c);
    c.W = image.width;
    c.H = image.height;
    c.planes = image.planes;
    c.inData = image.in;
    c.inRowBytes = image.inStride;
    c.outData = image.out;
    c.outRowBytes = image.outStride;
    c.haveMask = image.mask != nullptr;
    c.maskData = image.mask;
    c.maskRowBytes = image.maskStride;
    c.fieldWidth = c.W + 4;
    c.fieldHeight = c.H + 5;
    return c;
}

void copyAreaThrough(const EngineImage& image) {
    const RenderContext c = contextOf(image);
    if (c.W <= 0 || c.H <= 0 || !c.inData || !c.outData || c.planes <= 0) return;
    copyRows(c, c.planes, 0, c.H);
}

EngineResult renderFireArea(EngineState& e, const EngineArea& area, const EngineCallbacks& callbacks) {
    // A frame of the dialog's preview is small work done forty times a second: starting threads
    // for its bands costs more than they save (four times the frame's time under Wine), so frames
    // smaller than a large animation's run on the calling thread. The bytes are the same.
    if (e.render.renderMode != renderFinal && e.workers.threads > 1 &&
        (int64_t)area.image.width * area.image.height < previewThreadsFromPixels) {
        const EngineWorkers lent = e.workers;
        e.workers = EngineWorkers{nullptr, 1, nullptr};
        const EngineResult result = renderFireArea(e, area, callbacks);
        e.workers = lent;
        return result;
    }
    const EngineImage& im = area.image;
    if (flameSourceOn(e.settings) && im.width > 0 && im.height > 0 && im.in && im.out && im.planes >= 3)
        return renderOnSourceLayer(e, area, callbacks);
    return renderPlainArea(e, area, callbacks);
}

EngineResult renderPlainArea(EngineState& e, const EngineArea& area, const EngineCallbacks& callbacks) {
    RenderState& r = e.render;
    RenderContext c = contextOf(area.image);
    c.countRight = area.filter.right;
    c.countBottom = area.filter.bottom;

    if (r.renderMode == renderFinal) r.previewScale = 1.0;
    c.finalRender = r.renderMode == renderFinal;
    r.scaledWidth = truncToInt((area.filter.right - area.filter.left) / r.previewScale + 0.5);
    r.scaledHeight = truncToInt((area.filter.bottom - area.filter.top) / r.previewScale + 0.5);

    // Nothing to draw on, or pixels too narrow to hold red, green and blue: pass the input through.
    if (c.W <= 0 || c.H <= 0 || !c.inData || !c.outData) return engineDone;
    if (c.planes < 3) {
        if (c.planes > 0) copyPixels(e, c, c.planes);
        return engineDone;
    }

    if (c.finalRender) {
        c.burnOffsetX = area.left - area.filter.left;
        c.burnOffsetY = area.top - area.filter.top;
    } else {
        c.burnOffsetX = r.sourceOffsetX;
        c.burnOffsetY = r.sourceOffsetY;
    }

    if (e.settings.burn)
        revealBurn(e, c);
    else
        copyPixels(e, c, c.planes >= 5 ? 5 : c.planes);

    // A fire scale below 100 simulates on a reduced grid and paints the enlarged fire here.
    bool aborted = false, simulated = true;
    if (!renderScaledFire(e, area, c, callbacks, &aborted)) simulated = simulateFire(e, c, callbacks, nullptr, &aborted);
    if (aborted) return engineCancelled;
    // Without memory for the simulation the area keeps its base image; a final render says so (a
    // host then reports its lack of memory instead of an unchanged image as done), a preview frame
    // just shows the picture.
    return simulated || !c.finalRender ? engineDone : engineOutOfMemory;
}
