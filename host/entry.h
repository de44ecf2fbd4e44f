// The exported entry point and the handlers of the filtering drive.
#pragma once
#include "host/platform.h"
#include "host/plugin_state.h"

extern "C" void PI_CALL ENTRYPOINT(int16_t selector, void* record, intptr_t* data, int16_t* result);

// Filtering drive (drive.cpp).
bool ensureParameterBlock(PluginState* state);
uint8_t* parameterBlockOf(const FilterRecord* filter); // null when there is none we can use
void doParameters(PluginState* state);
void doPrepare(PluginState* state);
void doStart(PluginState* state);
void doContinue(PluginState* state);
DialogOutcome openSettingsDialog(PluginState* state);
// Parts of a request outside the image come padded with 255. Set before every request: a host's
// own default may refuse a request that leaves the image (the last strip usually does).
void setPaddings(FilterRecord* f);
