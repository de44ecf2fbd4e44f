// Memory handles: the plug-in's own handles (a master record holding the data address and the
// tag "OTOF") and the host's handle suite, with our own handles as the fallback.
#pragma once
#include "host/pi_types.h"

struct PluginHandleRecord {
    void* data;
    char tag[4];
};

Handle allocatePluginHandle(int32_t size);
void freePluginHandle(Handle h);
bool isPluginHandle(Handle h);
void* pluginHandleData(Handle h);

bool handleSuiteUsable(const HandleProcs* procs);
Handle newHostHandle(const HandleProcs* procs, int32_t size);
void disposeHostHandle(const HandleProcs* procs, Handle h);
void* lockHostHandle(const HandleProcs* procs, Handle h);
void unlockHostHandle(const HandleProcs* procs, Handle h);
