// Identification of the host program from the version information of its executable.
#pragma once
#include "host/pi_types.h"

struct HostInfo {
    uint32_t signature; // four-character code, 0 when not recognised
    uint8_t osCode;     // 10 NT, 11 16-bit Windows, 12 other, 0 when unreadable
};

HostInfo queryHostInfo(const HandleProcs* procs);
bool hostIs(const HandleProcs* procs, OSType signature);
uint32_t signatureForHostName(const char* name);
uint8_t osCodeFor(uint32_t fileOS);
// Finds "InternalName" in a raw version block and returns its value text, or null.
const char* scanInternalName(const uint8_t* block, int32_t size);
// The answer of hostIs once the host is known (no system query).
bool hostMatches(OSType wanted, const HostInfo& info);
