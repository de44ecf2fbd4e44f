// The module linked into the program: the entry point is called directly.
#include <stdio.h>
#include <unistd.h>
#include "apps/zelfire/zelfire.h"
#include "host/entry.h"

FilterEntryProc pluginOpen(const char* path, char* error, size_t errorSize) {
    if (path) {
        snprintf(error, errorSize, "--plugin: this build has the filter built in; the option is for the Windows programs");
        return nullptr;
    }
    return ENTRYPOINT;
}

void pluginPrepareRun() { resetLinkedEngine(); }

void pluginReleaseRun(TestHost& host) {
    releaseModuleHandles(host);
    resetLinkedEngine();
}

bool pluginHasDialog() { return false; }
