// The filtering drive: parameter block, memory negotiation and the two strip walks (inside the
// start selector through advanceState, or one strip per continue selector).
#include <string.h>
#include "engine/engine.h"
#include "host/engine_adapter.h"
#include "host/entry.h"
#include "host/handles.h"
#include "host/host_info.h"
#include "host/platform.h"

uint8_t* parameterBlockOf(const FilterRecord* filter) {
    if (!filter || !filter->parameters) return nullptr;
    Handle h = filter->parameters;
    if (isPluginHandle(h)) return (uint8_t*)pluginHandleData(h);
    // A block the host made itself (a recorded action, another build of ours): use it when the
    // host's suite vouches for its size, or when there is no suite to ask.
    if (handleSuiteUsable(filter->handleProcs) && filter->handleProcs->getSizeProc(h) < parameterBlockSize)
        return nullptr;
    return (uint8_t*)pluginHandleData(h);
}

// The stored strip height; a foreign block may hold 0 or less, which would never advance.
static int32_t rowsPerPassOf(const uint8_t* block) {
    int32_t rows = (int16_t)readLE16(block + blockRowsPerPass);
    return rows < 1 ? 1 : rows;
}

static uint8_t* blockOf(PluginState* state) { return parameterBlockOf(filterOf(state)); }

bool ensureParameterBlock(PluginState* state) {
    FilterRecord* f = filterOf(state);
    if (!f) {
        state->result = filterBadParameters;
        return false;
    }
    if (parameterBlockOf(f)) return true;
    Handle h = allocatePluginHandle(parameterBlockSize);
    if (!h) {
        state->result = memFullErr;
        return false;
    }
    uint8_t* block = (uint8_t*)pluginHandleData(h);
    fillDefaultSettings(block);
    writeLE32(block + blockSignature, blockSignatureValue);
    block[blockRenderMark] = 1;
    block[blockUseAdvanceState] = 0;
    writeLE16(block + blockRowsPerPass, 1);
    block[blockHostFlag] = hostIs(f->handleProcs, PI_FOURCC('P', 'r', 'M', 'r')) ? 1 : 0;
    f->parameters = h;
    return true;
}

static int16_t clampCoordinate(int32_t v) { return (int16_t)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

static void setStripRows(FilterRecord* f, int32_t top, int32_t bottom) {
    f->inRect.top = f->outRect.top = f->maskRect.top = clampCoordinate(top);
    f->inRect.bottom = f->outRect.bottom = f->maskRect.bottom = clampCoordinate(bottom);
}

static void clearRects(FilterRecord* f) {
    PIRect empty = {0, 0, 0, 0};
    f->inRect = f->outRect = f->maskRect = empty;
}

static void setPlanesAndRates(FilterRecord* f) {
    f->inLoPlane = f->outLoPlane = 0;
    f->inHiPlane = f->outHiPlane = (int16_t)(f->planes - 1);
    f->inputRate = f->maskRate = 0x10000;
}

void setPaddings(FilterRecord* f) { f->inputPadding = f->outputPadding = f->maskPadding = 255; }

void doParameters(PluginState* state) {
    if (!ensureParameterBlock(state)) return;
    writeLE16(blockOf(state) + blockAskForSettings, 1);
}

void doPrepare(PluginState* state) {
    FilterRecord* f = filterOf(state);
    if (f) f->bufferSpace = 0;
    if (!ensureParameterBlock(state)) return;
    uint8_t* block = blockOf(state);
    int32_t height = f->filterRect.bottom - f->filterRect.top;
    int64_t perRow = (2 * (int64_t)f->planes + 1) * (f->filterRect.right - f->filterRect.left);
    int32_t rows = rowsPerPassOf(block);
    writeLE16(block + blockRowsPerPass, (uint16_t)rows);
    while (perRow * rows < f->maxSpace && rows < height) {
        rows++;
        writeLE16(block + blockRowsPerPass, (uint16_t)rows);
    }
    int64_t space = rows * perRow;
    f->maxSpace = (int32_t)(space > INT32_MAX ? INT32_MAX : (space < INT32_MIN ? INT32_MIN : space));
}

DialogOutcome openSettingsDialog(PluginState* state) {
    FilterRecord* f = filterOf(state);
    if (f->imageMode != plugInModeRGBColor) return dialogSkipped;
    return platformOpenSettingsDialog(state);
}

// Rows of a strip that is only read: the output rectangle stays empty, so nothing is written back.
static void setReadRows(FilterRecord* f, int32_t top, int32_t bottom) {
    setStripRows(f, top, bottom);
    f->outRect = PIRect{0, 0, 0, 0};
}

// A fire scale below 100: before the walk that writes, the fire is simulated once on a reduced
// copy of the whole filter rectangle. The host makes the copy when it can reduce by the whole
// factor the scale needs; otherwise a first walk reads the strips and the plug-in reduces them.
static void prepareScaledFire(PluginState* state, int32_t rows) {
    FilterRecord* f = filterOf(state);
    if (scaledFireFromHostCopy(state)) return;
    scaledFireBeginReading(f);
    setPlanesAndRates(f);
    f->inRect.left = f->maskRect.left = f->filterRect.left;
    f->inRect.right = f->maskRect.right = f->filterRect.right;
    for (int32_t top = f->filterRect.top; top < f->filterRect.bottom; top += rows) {
        if ((f->abortProc && f->abortProc()) || state->result != noErr) {
            state->result = userCanceledErr;
            return;
        }
        setReadRows(f, top, top + rows);
        setPaddings(f);
        state->result = f->advanceState();
        if (state->result != noErr) return;
        scaledFireReadStrip(f);
    }
    scaledFireFinishReading(state);
}

static void advanceStateWalk(PluginState* state) {
    FilterRecord* f = filterOf(state);
    int32_t rows = rowsPerPassOf(blockOf(state));
    if (scaledFireWanted(f)) {
        prepareScaledFire(state, rows);
        if (state->result != noErr) {
            clearRects(f);
            releaseScaledFire();
            return;
        }
    }
    setPlanesAndRates(f);
    f->inRect.left = f->outRect.left = f->maskRect.left = f->filterRect.left;
    f->inRect.right = f->outRect.right = f->maskRect.right = f->filterRect.right;
    for (int32_t top = f->filterRect.top; top < f->filterRect.bottom; top += rows) {
        if ((f->abortProc && f->abortProc()) || state->result != noErr) {
            state->result = userCanceledErr;
            break;
        }
        setStripRows(f, top, top + rows);
        setPaddings(f);
        state->result = f->advanceState();
        if (state->result != noErr) break;
        renderFire(state, 1);
    }
    clearRects(f);
    releaseScaledFire();
}

// The continue walk of a run at a reduced fire scale first only reads the strips.
static struct {
    bool reading;
} continueWalk;

static void startWalk(PluginState* state, uint8_t* block);

void doStart(PluginState* state) {
    continueWalk.reading = false;
    releaseScaledFire(); // whatever an interrupted run left
    if (!ensureParameterBlock(state)) return;
    FilterRecord* f = filterOf(state);
    uint8_t* block = blockOf(state);
    block[blockUseAdvanceState] = (f->advanceState && f->displayPixels && block[blockHostFlag] == 0) ? 1 : 0;
    if (readLE16(block + blockAskForSettings) != 0) {
        DialogOutcome outcome = openSettingsDialog(state);
        block = blockOf(state); // the dialog works on the same block; look it up again all the same
        writeLE16(block + blockAskForSettings, 0);
        // The user was asked for settings and never saw the question: rendering the stored ones
        // would show a filtered image nobody chose. The host reports the failure of the filter
        // module (a cancel would pass in silence) and, with every rectangle empty, even a host that
        // goes on regardless is asked for no strip.
        if (outcome == dialogNotShown && state->result == noErr) {
            state->result = filterBadParameters;
            clearRects(f);
        }
    }
    if (state->result != noErr) return;
    // The render's worker threads live for this call only (not while the dialog was open, whose
    // small preview frames are drawn on its own thread): nothing runs between the host's calls.
    void* pool = lendWorkerPool();
    startWalk(state, block);
    endWorkerPool(pool);
}

// The rest of the start selector once the settings are known: the whole advanceState walk, or
// the continue walk's first strip.
static void startWalk(PluginState* state, uint8_t* block) {
    FilterRecord* f = filterOf(state);
    if (block[blockUseAdvanceState] == 1 && f->advanceState) {
        advanceStateWalk(state);
        return;
    }
    // First strip of the continue walk.
    setPlanesAndRates(f);
    setPaddings(f);
    f->maskRect = f->outRect = f->inRect = f->filterRect;
    setStripRows(f, f->filterRect.top, f->filterRect.top + rowsPerPassOf(block));
    if (scaledFireWanted(f)) {
        scaledFireBeginReading(f);
        continueWalk.reading = true;
        f->outRect = PIRect{0, 0, 0, 0};
    }
}

// One read strip of the continue walk; after the last one the fire is simulated and the walk
// starts again from the top, writing.
static void continueReading(PluginState* state, const uint8_t* block) {
    FilterRecord* f = filterOf(state);
    scaledFireReadStrip(f);
    int32_t rows = rowsPerPassOf(block);
    int32_t top = f->inRect.top + rows;
    if (top < f->filterRect.bottom && top <= 32767) {
        setReadRows(f, top, f->inRect.bottom + rows);
        return;
    }
    continueWalk.reading = false;
    scaledFireFinishReading(state);
    if (state->result != noErr) {
        clearRects(f);
        releaseScaledFire();
        return;
    }
    f->maskRect = f->outRect = f->inRect = f->filterRect;
    setStripRows(f, f->filterRect.top, f->filterRect.top + rows);
}

static void continueWalkStep(PluginState* state);

void doContinue(PluginState* state) {
    void* pool = lendWorkerPool();
    continueWalkStep(state);
    endWorkerPool(pool);
}

// One call of the continue walk: a strip read, or a strip rendered and the next one asked for.
static void continueWalkStep(PluginState* state) {
    FilterRecord* f = filterOf(state);
    if (!f) {
        state->result = filterBadParameters;
        return;
    }
    if ((f->abortProc && f->abortProc()) || state->result != noErr) {
        state->result = userCanceledErr;
        return;
    }
    uint8_t* block = blockOf(state);
    if (!block) {
        state->result = filterBadParameters;
        clearRects(f);
        return;
    }
    if (block[blockUseAdvanceState] == 1) {
        clearRects(f);
        return;
    }
    if (continueWalk.reading) {
        continueReading(state, block);
        return;
    }
    renderFire(state, 1);
    int32_t rows = rowsPerPassOf(block);
    int32_t top = f->inRect.top + rows;
    int32_t bottom = f->inRect.bottom + rows;
    if (top < f->filterRect.bottom && top <= 32767) {
        setStripRows(f, top, bottom);
        f->inRect.left = f->outRect.left = f->maskRect.left = f->inRect.left;
        f->outRect.right = f->maskRect.right = f->inRect.right;
        return;
    }
    clearRects(f);
    releaseScaledFire();
}
