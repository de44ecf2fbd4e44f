// The plug-in's engine and the adapter that runs it for the host (see engine_adapter.h).
#include "host/engine_adapter.h"
#include <stdlib.h>
#include <string.h>
#include "host/entry.h"
#include "host/large_buffers.h"
#include "host/platform.h"

// The default thread count: ZEL_THREADS when it holds a count from 1 to 64, else every processor.
static int32_t defaultWorkerThreads() {
    // The value is read into 32 bytes, and an empty value is skipped just like a missing one.
    char text[32];
    if (platformEnvironment("ZEL_THREADS", text, sizeof text) && text[0]) {
        char* end = nullptr;
        // strtol must use up the whole text: "8" gives 8, while "8x", "0" or "65" fall back to the
        // processor count.
        const long n = strtol(text, &end, 10);
        if (end && *end == 0 && n >= 1 && n <= 64) return (int32_t)n;
    }
    return platformProcessorCount();
}

// Runs once, when pluginEngine is initialised as the module loads. It sets the engine's
// large-block advice to preferLargePages, then starts with no lent pool (user null), the default
// thread count and platformRunTasks as the task runner.
static EngineState engineAtLoad() {
    engineLargeBlockAdvice = preferLargePages;
    EngineState e;
    e.workers = EngineWorkers{nullptr, defaultWorkerThreads(), platformRunTasks};
    return e;
}

EngineState pluginEngine = engineAtLoad();

// Zero or a negative n reads the default again, including whatever ZEL_THREADS holds at the time
// of this call.
void setWorkerThreads(int32_t n) { pluginEngine.workers.threads = n >= 1 ? n : defaultWorkerThreads(); }

int32_t workerThreads() { return pluginEngine.workers.threads; }

void* lendWorkerPool() {
    EngineWorkers& w = pluginEngine.workers;
    // Only one pool is lent at a time. A call while w.user is set returns null, so that caller has
    // nothing to end. With a count of 1 no pool is started.
    if (w.user || w.threads <= 1) return nullptr;
    // One fewer worker than the thread count is started, e.g. 7 workers for a count of 8.
    w.user = platformStartWorkers(w.threads - 1);
    return w.user;
}

void endWorkerPool(void* pool) {
    if (!pool) return;
    // The engine's reference is cleared only when it is this very pool, so ending another pool
    // leaves the lent one in place; the given pool is ended either way.
    if (pluginEngine.workers.user == pool) pluginEngine.workers.user = nullptr;
    platformEndWorkers(pool);
}

EngineRect engineRect(const PIRect& r) { return EngineRect{r.left, r.top, r.right, r.bottom}; }

static EngineArea areaOf(const FilterRecord* f, const PIRect& rect, uint8_t* out) {
    EngineArea a;
    // Zeroing covers every field that the assignments below leave unset.
    memset(&a, 0, sizeof a);
    EngineImage& im = a.image;
    // Sizes come from the request's rectangle: left 100 and right 356 give a width of 256.
    im.width = rect.right - rect.left;
    im.height = rect.bottom - rect.top;
    im.planes = f->planes;
    im.in = (const uint8_t*)f->inData;
    im.inStride = f->inRowBytes;
    im.out = out;
    im.outStride = f->outRowBytes;
    // A mask is passed only when the host both reports one and supplies its data; the stride is
    // copied either way.
    im.mask = f->haveMask && f->maskData ? (const uint8_t*)f->maskData : nullptr;
    im.maskStride = f->maskRowBytes;
    // filter is the whole filter rectangle, while left and top place this area in image
    // coordinates, so the engine can tell where the strip lies inside the filter area.
    a.filter = engineRect(f->filterRect);
    a.left = rect.left;
    a.top = rect.top;
    return a;
}

EngineArea outArea(const FilterRecord* f) { return areaOf(f, f->outRect, (uint8_t*)f->outData); }

// There is no output pointer, so an in area can only be read.
EngineArea inArea(const FilterRecord* f) { return areaOf(f, f->inRect, nullptr); }

// Both look at the host's procedure at every call: a host may change the record between calls.
static void hostProgress(void* user, int64_t done, int64_t total) {
    const FilterRecord* f = (const FilterRecord*)user;
    if (!f->progressProc) return;
    if (total > INT32_MAX) {
        // Keep the ratio when the totals do not fit the host's 32-bit arguments.
        done = done * INT32_MAX / total;
        total = INT32_MAX;
    }
    f->progressProc((int32_t)done, (int32_t)total);
}

static bool hostAbort(void* user) {
    const FilterRecord* f = (const FilterRecord*)user;
    // Without an abortProc the host never cancels the run.
    return f->abortProc && f->abortProc();
}

// The record itself is the callbacks' user pointer, so it must stay valid for every engine call
// that gets these callbacks.
EngineCallbacks hostCallbacks(const FilterRecord* f) { return EngineCallbacks{(void*)f, hostProgress, hostAbort}; }

// The engine's request for the filter area reduced by a whole rate, answered through advanceState.
struct HostCopy {
    FilterRecord* f;
    int16_t result;
};

// The host's copy of the whole filter rectangle reduced by a whole rate, with nothing to write back.
static int16_t requestReducedCopy(FilterRecord* f, int32_t rate) {
    f->inLoPlane = f->outLoPlane = 0;
    f->inHiPlane = f->outHiPlane = (int16_t)(f->planes - 1);
    // The rate is in 16.16 fixed point, so rate 4 becomes 0x40000, and the mask is sampled at the
    // same rate as the input.
    f->inputRate = f->maskRate = rate << 16;
    // Each edge is divided by the rate: filter edges 0 and 1000 at rate 4 ask for 0 to 250.
    f->inRect.top = (int16_t)(f->filterRect.top / rate);
    f->inRect.left = (int16_t)(f->filterRect.left / rate);
    f->inRect.bottom = (int16_t)(f->filterRect.bottom / rate);
    f->inRect.right = (int16_t)(f->filterRect.right / rate);
    f->maskRect = f->inRect;
    // An empty out rectangle means the host delivers input only.
    f->outRect = PIRect{0, 0, 0, 0};
    setPaddings(f);
    // advanceState is called without a check here; hostSource offers this path only when the
    // record has one.
    return f->advanceState();
}

static bool hostReducedCopy(void* user, int32_t rate, EngineArea* copy) {
    HostCopy& h = *(HostCopy*)user;
    h.result = requestReducedCopy(h.f, rate);
    // On failure the host's own code stays in h.result, and the callers hand it on when the engine
    // reports engineSourceFailed.
    if (h.result != noErr) return false;
    *copy = inArea(h.f);
    return true;
}

static FilterAreaSource hostSource(HostCopy* h) {
    // Without advanceState the engine gets a null request function and cannot ask for a copy.
    return FilterAreaSource{h, h->f->samplingSupport != 0, h->f->advanceState ? hostReducedCopy : nullptr};
}

// An RGB image with a filter area the fire can work on.
static bool colourFilter(const FilterRecord* f) {
    // The filter must be RGB, have at least three planes, and have a filter rectangle that is
    // non-empty in both directions.
    return f && f->imageMode == plugInModeRGBColor && f->planes >= 3 && f->filterRect.right - f->filterRect.left > 0 &&
           f->filterRect.bottom - f->filterRect.top > 0;
}

void loadFinalRenderSettings(FilterRecord* f) {
    RenderState& r = pluginEngine.render;
    // Settings load only in a final render and only while no dialog has closed; after a dialog,
    // the working settings it left stand.
    if (r.renderMode != renderFinal || r.dialogClosed != 0) return;
    const uint8_t* block = parameterBlockOf(f);
    if (block) loadWorkingSettings(&pluginEngine.settings, block);
    // Both the steps per call and gustPos take the iteration count, whether or not a block was
    // found.
    r.stepsPerCall = r.gustPos = pluginEngine.settings.iterations;
}

void renderFire(PluginState* state, uint8_t) {
    FilterRecord* f = state ? filterOf(state) : nullptr;
    if (!f) return;
    uint8_t* block = parameterBlockOf(f);
    // The mark is set before any pixel work, so it stays set even when the call returns early
    // below.
    if (block) block[blockRenderMark] = 1;
    const EngineArea area = outArea(f);
    const EngineImage& im = area.image;
    const bool pixels = im.width > 0 && im.height > 0 && im.in && im.out;
    // For an image that is not RGB with no pixels, nothing happens. Otherwise the warning shows on
    // each such call and the input is copied through to the output.
    if (f->imageMode != plugInModeRGBColor) {
        if (!pixels) return;
        platformMessageBox(0, "I'm work only this 24 Bit's images", "Sory", messageWarning);
        copyAreaThrough(im);
        return;
    }
    // Settings load only with pixels and at least three planes, but the render is attempted
    // regardless.
    if (pixels && im.planes >= 3) loadFinalRenderSettings(f);
    const EngineResult rendered = renderFireArea(pluginEngine, area, hostCallbacks(f));
    // Only cancellation and lack of memory become host codes; any other engine result leaves
    // state->result as it was.
    if (rendered == engineCancelled) state->result = userCanceledErr;
    if (rendered == engineOutOfMemory) state->result = memFullErr;
}

bool scaledFireWanted(FilterRecord* f) {
    if (!colourFilter(f) || pluginEngine.render.renderMode != renderFinal) return false;
    loadFinalRenderSettings(f);
    return scaledFireWanted(pluginEngine, engineRect(f->filterRect), f->planes);
}

bool scaledFireFromHostCopy(PluginState* state) {
    FilterRecord* f = filterOf(state);
    HostCopy h = {f, noErr};
    // engineSourceFailed hands back the host's own error from advanceState. engineNeedsStrips
    // returns false so the drive reads strips instead. Every other result counts as handled.
    switch (prepareScaledFire(pluginEngine, engineRect(f->filterRect), f->planes, hostSource(&h), hostCallbacks(f))) {
    case engineSourceFailed: state->result = h.result; return true;
    case engineCancelled: state->result = userCanceledErr; return true;
    case engineNeedsStrips: return false;
    default: return true;
    }
}

void scaledFireBeginReading(FilterRecord* f) {
    // With no record, or an image that is not RGB, any scaled state is released instead of a new
    // read beginning.
    if (!f || f->imageMode != plugInModeRGBColor) {
        releaseScaledFire(pluginEngine);
        return;
    }
    scaledFireBeginReading(pluginEngine, engineRect(f->filterRect), f->planes, f->haveMask != 0);
}

void scaledFireReadStrip(FilterRecord* f) {
    // Each strip is reduced from the in rectangle the host has just delivered.
    if (f) scaledFireReadRows(pluginEngine, inArea(f));
}

void scaledFireFinishReading(PluginState* state) {
    FilterRecord* f = filterOf(state);
    // Only cancellation is reported back to the host.
    if (f && scaledFireFinishReading(pluginEngine, hostCallbacks(f)) == engineCancelled) state->result = userCanceledErr;
}

void releaseScaledFire() { releaseScaledFire(pluginEngine); }

int16_t requestPreviewFireSource(PluginState* state) {
    FilterRecord* f = filterOf(state);
    // With no record or a non-RGB image there is nothing to request, and noErr comes back.
    if (!f || f->imageMode != plugInModeRGBColor) return noErr;
    HostCopy h = {f, noErr};
    const EngineResult r = preparePreviewFireSource(pluginEngine, engineRect(f->filterRect), f->planes, hostSource(&h));
    // Only a failed source maps to the host's code; every other engine result counts as success.
    return r == engineSourceFailed ? h.result : (int16_t)noErr;
}

bool previewFireSourceWanted(const FilterRecord* f, int32_t* rate) {
    *rate = 0;
    if (!f || f->imageMode != plugInModeRGBColor) return false;
    return previewFireSourceWanted(pluginEngine, engineRect(f->filterRect), f->planes, f->samplingSupport != 0, rate);
}
