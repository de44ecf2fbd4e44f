// The preview animation, driven the way the main dialog drives it: one request for the reduced
// image, then one render-pass call per frame. The render pass is not exported by the module, so
// this runs the module code linked into the program (on Windows as well), on the plug-in's engine.
#include <stdio.h>
#include <string.h>
#include "apps/zelfire/zelfire.h"
#include "engine/engine.h"
#include "engine/fire_scale.h"
#include "host/engine_adapter.h"
#include "host/entry.h"
#include "host/handles.h"
#include "host/plugin_state.h"

void resetLinkedEngine() { restartEngine(pluginEngine); }

// The module makes both handles with its own allocator (movable global memory on Windows, which any
// code of the process may free, as hosts free a plug-in's parameter handle).
void releaseModuleHandles(TestHost& host) {
    Handle* kept[2] = {&host.parameters, (Handle*)&host.data};
    for (Handle* h : kept) {
        if (*h && isPluginHandle(*h)) freePluginHandle(*h);
        *h = nullptr;
    }
    host.record.parameters = nullptr;
}

namespace {

// The dialog's opening: first-frame mode, the working copy from the block, one step per frame.
void openPreviewRun(const uint8_t* block) {
    EngineState& e = pluginEngine;
    RenderState& r = e.render;
    r.renderMode = renderFirstPreview;
    r.dialogClosed = 0;
    loadAllWorkingSettings(&e.settings, block);
    r.stepsPerCall = 1;
    r.gustPos = 0;
    r.sourceOffsetX = r.sourceOffsetY = 0;
}

// Asks the host through advanceState for the preview's reduced image `q` (input and output).
int16_t askForPreviewImage(FilterRecord& f, const PreviewRequest& q) {
    pluginEngine.render.previewScale = q.previewScale;
    f.inRect = f.outRect = f.maskRect = q.inRect;
    f.inLoPlane = f.outLoPlane = 0;
    f.inHiPlane = f.outHiPlane = (int16_t)(f.planes - 1);
    f.inputRate = f.maskRate = q.inputRate;
    f.inputPadding = f.outputPadding = f.maskPadding = 255;
    return f.advanceState ? f.advanceState() : (int16_t)filterBadParameters;
}

} // namespace

bool pluginPreviewAnimation(TestHost& host, const FireSettings& settings, int32_t areaWidth, int32_t areaHeight,
                            int frames, PreviewFrameSink sink, void* user, char* error, size_t errorSize) {
    host.entry = ENTRYPOINT; // the linked module, also on Windows
    testHostSetUp(host);
    int16_t result = testHostCall(host, filterSelectorParameters);
    uint8_t* block = testHostBlock(host);
    if (result != noErr || !block) {
        snprintf(error, errorSize, "the filter could not make its parameter block (result %d)", result);
        return false;
    }
    settingsToBlock(settings, block);
    block[blockUseAdvanceState] = 1;

    FilterRecord& f = host.record;
    EngineState& e = pluginEngine;
    RenderState& r = e.render;
    openPreviewRun(block);

    // Threads kept for the whole animation: starting them for every frame's bands cost a fifth
    // of a large animation's time.
    void* pool = lendWorkerPool();
    PluginState state;
    memset(&state, 0, sizeof state);
    state.previewArea = PIRect{0, 0, (int16_t)areaHeight, (int16_t)areaWidth};
    state.filter = &f;

    // At a reduced fire scale, the copy of the whole image the simulation runs on; then the
    // request for the preview's own reduced image.
    requestPreviewFireSource(&state);
    int32_t offsetX = 0, offsetY = 0;
    PreviewRequest q = computePreviewRequest(f.filterRect, f.imageSize, areaWidth, areaHeight, 1.0f, &offsetX, &offsetY);
    // The dialog's request divides the filter rectangle by a whole factor: a side thinner than
    // that factor (an image of 1 x 3000, or any image into --size 1x1) would come out empty. The
    // animation keeps at least one preview pixel a side, as a viewer shows a thin image.
    if (q.inRect.right <= q.inRect.left && f.filterRect.right > f.filterRect.left) q.inRect.right = q.inRect.left + 1;
    if (q.inRect.bottom <= q.inRect.top && f.filterRect.bottom > f.filterRect.top) q.inRect.bottom = q.inRect.top + 1;
    result = askForPreviewImage(f, q);
    bool ok = result == noErr;
    if (!ok) snprintf(error, errorSize, "the host refused the preview request (result %d)", result);
    int32_t width = f.outRect.right - f.outRect.left, height = f.outRect.bottom - f.outRect.top;
    if (ok && (width <= 0 || height <= 0 || !f.outData)) {
        snprintf(error, errorSize, "the preview shows nothing of the filter rectangle");
        ok = false;
    }

    loadAllWorkingSettings(&e.settings, block);
    const int32_t filterWidth = f.filterRect.right - f.filterRect.left;
    const int32_t filterHeight = f.filterRect.bottom - f.filterRect.top;
    const double cellScale = fireSimulationScale(e.settings.fireScale, filterWidth, filterHeight);
    // Preview pixels per simulation cell (1.0: the preview's own pixels).
    const double reduction = cellScale > 1.0 ? cellScale / r.previewScale : 1.0;
    for (int i = 0; ok && i < frames; i++) {
        renderFire(&state, 0);
        // The dialog starts the burn swing only after its first frame.
        if (i == 0) {
            r.burnSwing = 1;
            r.burnProgress = e.settings.phase;
        }
        PreviewFrame frame = {(const uint8_t*)f.outData, f.outRowBytes, width, height, f.planes, i, reduction,
                              (const uint8_t*)f.inData, f.inRowBytes};
        ok = sink(user, frame);
        if (!ok) snprintf(error, errorSize, "frame %d could not be written", i + 1);
    }

    // No dialog really ran: leave the module as it was loaded, so that a later final render
    // takes its settings from the block again; its handles go with the run.
    endWorkerPool(pool);
    resetLinkedEngine();
    releaseModuleHandles(host);
    return ok;
}

// ---- A video set on fire: the same preview, over a picture that changes every frame ----------

struct VideoFire {
    TestHost host;
    PluginState state;
    uint8_t* block;
    int64_t steps; // the simulation's steps so far
    int32_t width, height, planes;
    void* pool; // the engine's threads, kept for the whole clip
};

VideoFire* videoFireBegin(const FireSettings& settings, int32_t width, int32_t height, int32_t planes, char* error,
                          size_t errorSize) {
    VideoFire* v = new VideoFire();
    v->width = width, v->height = height, v->planes = planes;
    TestHost& host = v->host;
    host.image.width = width;
    host.image.height = height;
    host.image.planes = planes;
    host.image.pixels.assign((size_t)width * height * planes, 0);
    host.entry = ENTRYPOINT; // the linked module, whose state the caller has made fresh (pluginPrepareRun)
    testHostSetUp(host);
    const int16_t result = testHostCall(host, filterSelectorParameters);
    v->block = testHostBlock(host);
    if (result != noErr || !v->block) {
        snprintf(error, errorSize, "the filter could not make its parameter block (result %d)", result);
        videoFireEnd(v);
        return nullptr;
    }
    settingsToBlock(settings, v->block);
    v->block[blockUseAdvanceState] = 1;
    openPreviewRun(v->block);
    v->pool = lendWorkerPool();
    memset(&v->state, 0, sizeof v->state);
    v->state.previewArea = PIRect{0, 0, (int16_t)(height > 32767 ? 32767 : height), (int16_t)(width > 32767 ? 32767 : width)};
    v->state.filter = &host.record;
    return v;
}

bool videoFireFrame(VideoFire* v, const uint8_t* pixels, double seconds, uint8_t* out, char* error, size_t errorSize) {
    TestHost& host = v->host;
    FilterRecord& f = host.record;
    EngineState& e = pluginEngine;
    RenderState& r = e.render;
    // The last frame on fire is the program's, not the picture's: the host keeps it out of the image.
    host.deliveredOut = PIRect{0, 0, 0, 0};
    memcpy(host.image.pixels.data(), pixels, host.image.pixels.size());
    // The picture changed: the copy the fire runs on, its edges and the source map are made anew;
    // the heat, the blobs and the sparks carry on.
    previewPictureChanged(e);
    requestPreviewFireSource(&v->state);
    int32_t offsetX = 0, offsetY = 0;
    const PreviewRequest q = computePreviewRequest(f.filterRect, f.imageSize, v->width, v->height, 1.0f, &offsetX, &offsetY);
    const int16_t result = askForPreviewImage(f, q);
    const int32_t width = f.outRect.right - f.outRect.left, height = f.outRect.bottom - f.outRect.top;
    if (result != noErr || width != v->width || height != v->height || !f.outData) {
        snprintf(error, errorSize, "the host refused the frame (result %d)", result);
        return false;
    }
    loadAllWorkingSettings(&e.settings, v->block);
    // The fire moves at the preview's pace, one step every 25 ms of the clip's own time, whatever
    // its frame rate: a frame may take no step, or several. The first frame takes one.
    const int64_t due = (int64_t)(seconds * 1000.0 / videoStepMilliseconds + 1e-9) + 1;
    const int64_t steps = v->steps == 0 ? 1 : (due > v->steps ? due - v->steps : 0);
    r.stepsPerCall = (int32_t)(steps > 1000 ? 1000 : steps);
    renderFire(&v->state, 0);
    if (v->steps == 0) {
        r.burnSwing = 1;
        r.burnProgress = e.settings.phase;
    }
    v->steps += steps;
    for (int32_t y = 0; y < height; y++)
        memcpy(out + (size_t)y * width * v->planes, (const uint8_t*)f.outData + (size_t)y * f.outRowBytes,
               (size_t)width * v->planes);
    return true;
}

void videoFireEnd(VideoFire* v) {
    if (!v) return;
    endWorkerPool(v->pool);
    resetLinkedEngine();
    releaseModuleHandles(v->host);
    delete v;
}
