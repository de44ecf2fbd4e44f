// Plug-in memory handles and the host handle suite.
#include "host/handles.h"
#include <string.h>
#include "host/platform.h"

static const char pluginHandleTag[4] = {'O', 'T', 'O', 'F'};

Handle allocatePluginHandle(int32_t size) {
    // A negative size fails at once. The master record and the data are two separate blocks.
    if (size < 0) return nullptr;
    PluginHandleRecord* master = (PluginHandleRecord*)platformAllocLocked(sizeof(PluginHandleRecord));
    if (!master) return nullptr;
    // A zero-size movable block cannot be locked; keep one byte so the handle always has data.
    void* data = platformAllocLocked(size > 0 ? (size_t)size : 1);
    if (!data) {
        // If the data block fails, the master is freed so that no half-made handle is left.
        platformFreeLocked(master);
        return nullptr;
    }
    master->data = data;
    // isPluginHandle later checks this tag.
    memcpy(master->tag, pluginHandleTag, 4);
    return (Handle)master;
}

void freePluginHandle(Handle h) {
    if (!h) return;
    PluginHandleRecord* master = (PluginHandleRecord*)h;
    if (master->data) platformFreeLocked(master->data);
    platformFreeLocked(master);
}

bool isPluginHandle(Handle h) {
    // The tag is read through any non-null handle, so h must point to readable memory at least the
    // size of a PluginHandleRecord.
    return h && memcmp(((PluginHandleRecord*)h)->tag, pluginHandleTag, 4) == 0;
}

void* pluginHandleData(Handle h) { return h ? ((PluginHandleRecord*)h)->data : nullptr; }

bool handleSuiteUsable(const HandleProcs* procs) {
    // lockProc and unlockProc are not required here; the lock and unlock helpers check them
    // separately.
    return procs && procs->handleProcsVersion == 1 && procs->numHandleProcs >= 7 && procs->newProc &&
           procs->disposeProc && procs->getSizeProc && procs->setSizeProc;
}

Handle newHostHandle(const HandleProcs* procs, int32_t size) {
    // The fallback is the plug-in's own handles, so a handle must be disposed and locked through
    // the same procs it was made with.
    return handleSuiteUsable(procs) ? procs->newProc(size) : allocatePluginHandle(size);
}

void disposeHostHandle(const HandleProcs* procs, Handle h) {
    if (handleSuiteUsable(procs))
        procs->disposeProc(h);
    else
        freePluginHandle(h);
}

void* lockHostHandle(const HandleProcs* procs, Handle h) {
    if (!h) return nullptr;
    // With a usable suite but no lockProc, null comes back even though the handle exists.
    if (handleSuiteUsable(procs)) return procs->lockProc ? procs->lockProc(h, 0) : nullptr;
    return pluginHandleData(h);
}

void unlockHostHandle(const HandleProcs* procs, Handle h) {
    if (h && handleSuiteUsable(procs) && procs->unlockProc) procs->unlockProc(h);
}
