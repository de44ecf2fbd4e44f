// Every file zelfire writes (images, frames, GIFs, presets) goes to a temporary beside its target
// and replaces it only when all went well (safewrite/file_replace.h); the interrupt handler knows
// the write in progress, so that Ctrl-C leaves no temporary and no partial file behind.
#include <stdio.h>
#include "apps/zelfire/zelfire.h"
#include "safewrite/file_replace.h"

bool outputOpen(ReplacingFile* f, const char* path, char* error, size_t errorSize) {
    interruptHold();
    bool ok = replacingOpen(f, path);
    if (ok) interruptTrack(f);
    interruptRelease();
    if (!ok) describeWriteFailure(f, path, error, errorSize);
    return ok;
}

bool outputCommit(ReplacingFile* f, const char* path, char* error, size_t errorSize) {
    interruptHold();
    bool ok = replacingCommit(f);
    interruptTrack(nullptr);
    interruptRelease();
    if (!ok) describeWriteFailure(f, path, error, errorSize);
    return ok;
}

void outputAbandon(ReplacingFile* f) {
    interruptHold();
    replacingAbandon(f);
    interruptTrack(nullptr);
    interruptRelease();
}

bool writeWholeFile(const char* path, const void* bytes, size_t size, char* error, size_t errorSize) {
    ReplacingFile file;
    if (!outputOpen(&file, path, error, errorSize)) return false;
    replacingWrite(&file, bytes, size);
    return outputCommit(&file, path, error, errorSize);
}
