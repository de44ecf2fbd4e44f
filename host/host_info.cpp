// Host identification: the internal name of the host executable decides which host we run in.
// The filtering drive only asks whether it is Adobe Premiere.
#include "host/host_info.h"
#include <stdio.h>
#include <string.h>
#include "host/handles.h"
#include "host/platform.h"

struct HostName {
    const char* name;
    OSType signature;
};
// Names are compared ignoring ASCII case, and the first full match gives the signature.
static const HostName hostNames[] = {
    {"CorelDrw", PI_FOURCC('C', 'd', 'r', 'w')},
    {"PhotoPnt", PI_FOURCC('M', 'p', 'r', 'n')},
    {"DeBabelizer Pro", PI_FOURCC('B', 'A', 'B', 'L')},
    {"Adobe After Effects", PI_FOURCC('F', 'X', 'T', 'C')},
    {"Adobe Illustrator", PI_FOURCC('A', 'R', 'T', '5')},
    {"PM5", PI_FOURCC('A', 'L', 'D', '5')},
    {"PM6", PI_FOURCC('A', 'L', 'D', '6')},
    {"PM65", PI_FOURCC('A', 'D', '6', '5')},
    {"PhotoDeluxe", PI_FOURCC('P', 'H', 'U', 'T')},
    {"Photoshp", PI_FOURCC('8', 'B', 'I', 'M')},
    {"Adobe Premiere", PI_FOURCC('P', 'r', 'M', 'r')},
};

// Groups of equivalent hosts, each ended by 0. A test accepts the signature asked for and the
// ones that follow it inside its group.
static const OSType hostGroups[] = {
    PI_FOURCC('C', 'd', 'r', 'w'), 0,
    PI_FOURCC('M', 'p', 'r', 'n'), 0,
    PI_FOURCC('B', 'A', 'B', 'L'), 0,
    PI_FOURCC('F', 'X', 'T', 'C'), 0,
    PI_FOURCC('A', 'R', 'T', '3'), PI_FOURCC('A', 'R', 'T', 'Z'), PI_FOURCC('A', 'R', 'T', 'Y'), PI_FOURCC('A', 'R', 'T', '5'), 0,
    PI_FOURCC('A', 'L', 'D', '5'), PI_FOURCC('A', 'L', 'D', '6'), PI_FOURCC('A', 'D', '6', '5'), 0,
    PI_FOURCC('P', 'H', 'U', 'T'), 0,
    PI_FOURCC('8', 'B', 'I', 'M'), 0,
    PI_FOURCC('P', 'r', 'M', 'r'), 0,
};
enum { hostGroupCount = sizeof hostGroups / sizeof hostGroups[0] };

static char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

static bool equalIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (asciiLower(*a) != asciiLower(*b)) return false;
    // Equal only when both strings end together, so "Photoshp" does not match "Photoshop".
    return *a == *b;
}

uint32_t signatureForHostName(const char* name) {
    if (!name) return 0;
    for (const HostName& h : hostNames)
        if (equalIgnoringCase(name, h.name)) return h.signature;
    return 0;
}

uint8_t osCodeFor(uint32_t fileOS) {
    if (fileOS == 1) return 11;
    if (fileOS == 0x40000) return 10;
    return 12;
}

const char* scanInternalName(const uint8_t* block, int32_t size) {
    static const char key[] = "InternalName";
    const int32_t keyLength = 12;
    int32_t matched = 0, start = 0;
    // Zero bytes are skipped, so the key matches whether its characters are stored one or two
    // bytes wide.
    for (int32_t i = 0; i < size; i++) {
        char c = (char)block[i];
        if (matched == keyLength) {
            // The key must be followed directly by a zero byte.
            if (c == 0) {
                // If 'I' is at 100, the value starts at 114, or at 116 when byte 115 is zero.
                int32_t value = start + 14;
                if (start + 15 < size && block[start + 15] == 0) value = start + 16;
                if (value >= size) return nullptr;
                // The value must end inside the block.
                for (int32_t j = value; j < size; j++)
                    if (block[j] == 0) return (const char*)block + value;
                return nullptr;
            }
            // When the key is followed by a non-zero byte, the match is dropped and that byte is
            // not tried as a new start.
            matched = 0;
            continue;
        }
        if (c == 0) continue; // zero bytes between the characters are passed over
        if (asciiLower(c) == asciiLower(key[matched])) {
            if (matched == 0) start = i;
            matched++;
        }
        else
            matched = 0; // the breaking character does not start a new match
    }
    return nullptr;
}

HostInfo queryHostInfo(const HandleProcs* procs) {
    // A zero signature and osCode 0 mean unknown, and every early return keeps them.
    HostInfo info = {0, 0};
    char path[257] = {0};
    if (!platformHostExePath(path, 256)) return info;
    uint32_t fullSize = platformVersionInfoSize(path);
    int16_t size = (int16_t)fullSize; // the size is used as a signed 16-bit count
    // Sizes above 0x7FFF are refused, so the block always fits the signed 16-bit count.
    if (fullSize == 0 || fullSize > 0x7FFF || size <= 0) return info;
    Handle h = newHostHandle(procs, size);
    if (!h) return info;
    uint8_t* block = (uint8_t*)lockHostHandle(procs, h);
    if (block && platformVersionInfo(path, (uint32_t)size, block)) {
        void* value = nullptr;
        uint32_t length = 0;
        // The root query gives the fixed file information; 52 bytes are required so the read at
        // offset 32 stays inside it.
        if (platformVersionQuery(block, "\\", &value, &length) && value && length >= 52) {
            uint32_t fileOS;
            memcpy(&fileOS, (uint8_t*)value + 32, 4); // dwFileOS of the fixed file information
            info.osCode = osCodeFor(fileOS);
        }
        // This key is used when the block has no translation entry.
        uint32_t key = 0x04090000;
        if (platformVersionQuery(block, "\\VarFileInfo\\Translation", &value, &length) && value && length >= 4) {
            uint16_t pair[2];
            memcpy(pair, value, 4);
            // The first word fills the high half and the second the low half, printed as eight hex
            // digits in the query path.
            key = (uint32_t)pair[0] * 65536u + pair[1];
        }
        char query[64];
        snprintf(query, sizeof query, "\\StringFileInfo\\%08x\\InternalName", key);
        if (platformVersionQuery(block, query, &value, &length) && value) {
            char name[64] = {0};
            // At most 63 bytes are copied, so the zeroed buffer keeps its terminator.
            uint32_t n = length < sizeof name - 1 ? length : (uint32_t)sizeof name - 1;
            memcpy(name, value, n);
            info.signature = signatureForHostName(name);
        } else {
            // Without the standard entry, the raw block is scanned instead; a null result gives
            // signature 0.
            info.signature = signatureForHostName(scanInternalName(block, size));
        }
    }
    // Unlocking and disposing happen even when reading the version block failed.
    unlockHostHandle(procs, h);
    disposeHostHandle(procs, h);
    return info;
}

static int groupIndexOf(OSType s) {
    // Zero separates the groups, so it never names a host.
    if (s == 0) return -1;
    for (int i = 0; i < hostGroupCount; i++)
        if (hostGroups[i] == s) return i;
    return -1;
}

bool hostMatches(OSType wanted, const HostInfo& info) {
    int i = groupIndexOf(wanted);
    if (i < 0) return false;
    // An executable whose version information was unreadable (osCode 0) never matches.
    if (info.osCode < 10 || info.osCode > 12) return false;
    // The walk goes forward from the wanted entry to its group's 0: asking for ART3 accepts ART3,
    // ARTZ, ARTY and ART5, but asking for ART5 accepts only ART5.
    for (; i < hostGroupCount && hostGroups[i] != 0; i++)
        if (hostGroups[i] == info.signature) return true;
    return false;
}

bool hostIs(const HandleProcs* procs, OSType signature) {
    // An unknown signature is refused before the executable is read at all.
    if (groupIndexOf(signature) < 0) return false;
    return hostMatches(signature, queryHostInfo(procs));
}
