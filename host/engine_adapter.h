// The plug-in's engine and the adapter between the host's records and the engine's face: the out
// rectangle of a FilterRecord becomes an EngineArea, the host's progressProc and abortProc the
// engine's callbacks, advanceState with an input rate the reduced copy of the filter area the
// engine asks for. What belongs to the plug-in rather than to the fire stays here: the parameter
// block's part in a final render (its settings, renderMark) and the warning for images that are
// not RGB. Each function works on pluginEngine; those that share a name with an engine function
// are its form for the host's record.
#pragma once
#include "engine/engine.h"
#include "host/plugin_state.h"

// The module's one engine, for as long as the module is loaded: the working settings and the
// render state the dialogs edit and the final render uses, the preview's simulation, whose random
// draws carry into the final render, and the random sequence the animated controls draw from too.
extern EngineState pluginEngine;

// The threads pluginEngine renders with (the same bytes at any count): n from 1 on, or with 0 the
// default, which is every processor the process may run on unless the environment variable
// ZEL_THREADS holds a count from 1 to 64 (so a program that loads the module as a library sets
// it there).
void setWorkerThreads(int32_t n);
int32_t workerThreads();
// Worker threads kept for one call of the host (platformStartWorkers): lent to the engine until
// endWorkerPool, which ends them before the call returns. Null (nothing to end) with one thread,
// or when a pool is lent already.
void* lendWorkerPool();
void endWorkerPool(void* pool);

EngineRect engineRect(const PIRect& r);
// The request's out rectangle (pixels in and out, the selection, its place in the filter
// rectangle), and its in rectangle alone (a copy or a strip that is only read).
EngineArea outArea(const FilterRecord* f);
EngineArea inArea(const FilterRecord* f);
// progressProc and abortProc as the engine's callbacks.
EngineCallbacks hostCallbacks(const FilterRecord* f);

// One call of the render pass on the out rectangle of the run's FilterRecord: a strip of the
// final render, or a frame of a dialog's preview. A final render always reports progress and a
// preview never does, so the flag decides nothing. Images that are not RGB get the warning
// "I'm work only this 24 Bit's images" and pass through unchanged.
void renderFire(PluginState* state, uint8_t progressFlag);

// The final render's settings: from the block when no dialog has closed since the module was
// loaded (the step count follows them); otherwise the working copy stays as it is.
void loadFinalRenderSettings(FilterRecord* f);

// The drive's side of a final render at a reduced scale. scaledFireWanted loads the final
// settings and says whether this run simulates on a reduced copy. scaledFireFromHostCopy asks the
// host for the copy (advanceState with the whole rate the scale needs) and simulates it; false
// when the plug-in must reduce the strips itself (begin, one call per delivered strip, finish);
// otherwise state->result says how the request went.
bool scaledFireWanted(FilterRecord* f);
bool scaledFireFromHostCopy(PluginState* state);
void scaledFireBeginReading(FilterRecord* f);
void scaledFireReadStrip(FilterRecord* f);
void scaledFireFinishReading(PluginState* state);
void releaseScaledFire();

// The live preview at a reduced fire scale simulates the whole filter area: before its first
// frame (and after a change of the fire scale) the host is asked for a reduced copy of the whole
// filter rectangle, which the engine keeps. Leaves the request fields as the host left them; the
// caller asks for the preview's own area afterwards. Returns the host's result (0 when nothing
// was needed). previewFireSourceWanted: whether a frame needs that request first.
int16_t requestPreviewFireSource(PluginState* state);
bool previewFireSourceWanted(const FilterRecord* f, int32_t* rate);
