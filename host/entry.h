// The exported entry point and the handlers of the filtering drive.
#pragma once
#include "host/plugin_state.h"

extern "C" void PI_CALL ENTRYPOINT(int16_t selector, void* record, intptr_t* data, int16_t* result);

// Filtering drive (drive.cpp).
bool ensureParameterBlock(PluginState* state);
uint8_t* parameterBlockOf(const FilterRecord* filter); // null when there is none we can use
void doParameters(PluginState* state);
void doPrepare(PluginState* state);
void doStart(PluginState* state);
void doContinue(PluginState* state);
bool openSettingsDialog(PluginState* state);
// Parts of a request outside the image come padded with 255. Set before every request: a host's
// own default may refuse a request that leaves the image (the last strip usually does).
void setPaddings(FilterRecord* f);
// The live preview at a reduced fire scale simulates the whole filter area: before its first
// frame (and after a change of the fire scale) the host is asked for a reduced copy of the whole
// filter rectangle, which the engine keeps. Leaves the request fields as the host left them; the
// caller asks for the preview's own area afterwards. Returns the host's result (0 when nothing
// was needed).
int16_t requestPreviewFireSource(PluginState* state);
