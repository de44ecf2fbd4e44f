// Native side of the platform seam: plain heap blocks, message boxes recorded for the tests and
// printed to standard error, no dialog, no version information.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "host/native_seam.h"
#include "host/platform.h"

NativeSeam nativeSeam;

void* platformAllocLocked(size_t size) {
    if (nativeSeam.failAllocationsAfter >= 0) {
        if (nativeSeam.failAllocationsAfter == 0) return nullptr;
        nativeSeam.failAllocationsAfter--;
    }
    return calloc(1, size);
}

void platformFreeLocked(void* block) { free(block); }

void platformMessageBox(intptr_t owner, const char* text, const char* caption, MessageKind kind) {
    nativeSeam.messageCount++;
    snprintf(nativeSeam.lastText, sizeof nativeSeam.lastText, "%s", text ? text : "");
    snprintf(nativeSeam.lastCaption, sizeof nativeSeam.lastCaption, "%s", caption ? caption : "");
    nativeSeam.lastOwner = owner;
    nativeSeam.lastKind = kind;
    if (!nativeSeam.quietMessages) fprintf(stderr, "%s: %s\n", nativeSeam.lastCaption, nativeSeam.lastText);
}

bool platformLoadString(int id, char* buf, int size) {
    const char* text = nullptr;
    if (id == 16000) text = "ZEL Fire 2 sets your image on fire. Copyright (c) the ZEL Fire 2 authors.";
    if (id == 16001) text = "ZEL Fire 2";
    if (!text || size <= 0) return false;
    snprintf(buf, (size_t)size, "%s", text);
    return true;
}

DialogOutcome platformOpenSettingsDialog(PluginState* state) {
    nativeSeam.dialogCount++;
    if (nativeSeam.dialogHook) return nativeSeam.dialogHook(state);
    return dialogConfirmed;
}

bool platformHostExePath(char* buf, int size) {
    if (size <= 0) return false;
    snprintf(buf, (size_t)size, "%s", "/proc/self/exe");
    return true;
}
uint32_t platformVersionInfoSize(const char*) { return 0; }
bool platformVersionInfo(const char*, uint32_t, void*) { return false; }
bool platformVersionQuery(void*, const char*, void**, uint32_t*) { return false; }
