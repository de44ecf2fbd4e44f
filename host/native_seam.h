// Knobs of the native platform seam, for tests and the standalone renderer.
#pragma once
#include <stdint.h>
#include "host/platform.h"

struct PluginState;

struct NativeSeam {
    int failAllocationsAfter = -1; // >= 0: that many more allocations succeed, then all fail
    int messageCount = 0;
    char lastText[256] = {0};
    char lastCaption[64] = {0};
    intptr_t lastOwner = 0;
    int lastKind = 0;
    bool quietMessages = false;
    int dialogCount = 0;
    DialogOutcome (*dialogHook)(PluginState* state) = nullptr; // plays the settings dialog
};
extern NativeSeam nativeSeam;
