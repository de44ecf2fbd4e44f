// The record kept between the selector calls of a run, in a block whose handle the host keeps
// in its data slot for us.
#pragma once
#include "host/pi_types.h"

struct PluginState {
    int16_t result;
    PIRect previewArea;
    void* filter; // FilterRecord* for selectors 1..5, AboutRecord* for selector 0
};
static_assert(sizeof(void*) != 4 || sizeof(PluginState) == 16, "PluginState is 16 bytes on x86");
static_assert(offsetof(PluginState, previewArea) == 2, "previewArea follows result");

inline FilterRecord* filterOf(PluginState* s) { return (FilterRecord*)s->filter; }
