// The property list (PiPL) and scripting terminology (AETE) resources, built field by field.
// tools/resgen writes them into resources/, the resource script embeds those files, and the
// tests compare the files and the resources inside the built module with these bytes.
#pragma once
#include <stdint.h>
#include <string.h>

enum { piplResourceSize = 422, aeteResourceSize = 395, piplPropertyCount = 10, propertyResourceId = 16000 };

// Enough room for either resource; a writer that runs out of room marks itself as overflowed.
struct ResourceBytes {
    uint8_t bytes[512];
    int32_t size;
    bool overflow;
};

inline void resourcePutByte(ResourceBytes& r, uint8_t b) {
    if (r.size < (int32_t)sizeof r.bytes)
        r.bytes[r.size++] = b;
    else
        r.overflow = true;
}

inline void resourcePutLE16(ResourceBytes& r, uint16_t v) {
    resourcePutByte(r, (uint8_t)v);
    resourcePutByte(r, (uint8_t)(v >> 8));
}

inline void resourcePutLE32(ResourceBytes& r, uint32_t v) {
    for (int i = 0; i < 4; i++) resourcePutByte(r, (uint8_t)(v >> (8 * i)));
}

// A four-character code is a little-endian 32-bit value with the first character on top, so the
// characters appear reversed in the file ("MIB8" for '8BIM').
inline void resourcePutOSType(ResourceBytes& r, const char code[4]) {
    for (int i = 3; i >= 0; i--) resourcePutByte(r, (uint8_t)code[i]);
}

// Length byte, then the characters.
inline void resourcePutPascal(ResourceBytes& r, const char* text) {
    size_t n = strlen(text);
    resourcePutByte(r, (uint8_t)n);
    for (size_t i = 0; i < n; i++) resourcePutByte(r, (uint8_t)text[i]);
}

inline void resourcePutCString(ResourceBytes& r, const char* text) {
    for (; *text; text++) resourcePutByte(r, (uint8_t)*text);
    resourcePutByte(r, 0);
}

inline void resourcePutRaw(ResourceBytes& r, const uint8_t* bytes, int32_t n) {
    for (int32_t i = 0; i < n; i++) resourcePutByte(r, bytes[i]);
}

enum PiplTarget { piplX86, piplX64 };

// Key of the property that names the entry point for each target; hosts pick it by the
// machine field of the module.
inline const char* piplEntryKey(PiplTarget target) { return target == piplX64 ? "8664" : "wx86"; }

// Property header, then the data written by `fill`, zero-padded to the stated length. The
// padded length is what goes into the header: some hosts step over properties by that length
// without rounding it up.
template <typename Fill>
inline void piplProperty(ResourceBytes& r, const char key[4], int32_t paddedLength, Fill fill) {
    resourcePutOSType(r, "8BIM");
    resourcePutOSType(r, key);
    resourcePutLE32(r, 0);
    resourcePutLE32(r, (uint32_t)paddedLength);
    int32_t start = r.size;
    fill(r);
    if (r.size - start > paddedLength) r.overflow = true;
    while (r.size - start < paddedLength && !r.overflow) resourcePutByte(r, 0);
}

inline ResourceBytes buildPipl(PiplTarget target) {
    ResourceBytes r = {};
    resourcePutLE16(r, 1); // resource header
    resourcePutLE32(r, 0); // list version
    resourcePutLE32(r, piplPropertyCount);
    // A filter module.
    piplProperty(r, "kind", 4, [](ResourceBytes& d) { resourcePutOSType(d, "8BFM"); });
    // The menu item and its submenu of the Filter menu.
    piplProperty(r, "name", 16, [](ResourceBytes& d) { resourcePutPascal(d, "ZEL Fire 2..."); });
    piplProperty(r, "catg", 12, [](ResourceBytes& d) { resourcePutPascal(d, "Tessaravel"); });
    // Interface version 4.0: major in the high 16 bits.
    piplProperty(r, "vers", 4, [](ResourceBytes& d) { resourcePutLE32(d, 0x00040000); });
    // The exported entry point for this module's machine.
    piplProperty(r, piplEntryKey(target), 12, [](ResourceBytes& d) { resourcePutCString(d, "ENTRYPOINT"); });
    // Terminology: version, class, event, AETE resource id, empty scope.
    piplProperty(r, "hstm", 20, [](ResourceBytes& d) {
        resourcePutLE32(d, 0);
        resourcePutOSType(d, "sdK2");
        resourcePutOSType(d, "disS");
        resourcePutLE16(d, propertyResourceId);
        resourcePutCString(d, "");
    });
    // Button icon: version, Mac and Windows icon kinds, icon id (no such icon is shipped), name.
    piplProperty(r, "btni", 40, [](ResourceBytes& d) {
        resourcePutLE32(d, 0);
        resourcePutLE32(d, 1);
        resourcePutLE32(d, 1);
        resourcePutLE32(d, propertyResourceId);
        resourcePutCString(d, "DissolveWith Caption");
    });
    // Supported modes, high bit first: grayscale, RGB, CMYK, HSL, HSB, multichannel; duotone, Lab.
    piplProperty(r, "mode", 4, [](ResourceBytes& d) {
        const uint8_t modes[2] = {0x5F, 0xC0};
        resourcePutRaw(d, modes, 2);
    });
    piplProperty(r, "enbl", 112, [](ResourceBytes& d) {
        resourcePutCString(d, "in (PSHOP_ImageMode, GrayScaleMode, RGBMode,CMYKMode, HSLMode, HSBMode, "
                              "MultichannelMode,DuotoneMode, LABMode)");
    });
    // Filter cases: white matting in, no special handling out; every case skips the copy, works
    // with blank data and filters layer masks; cases with a selection may write outside it.
    piplProperty(r, "fici", 28, [](ResourceBytes& d) {
        const uint8_t cases[7][4] = {
            {4, 1, 0x07, 0}, // flat image, no selection
            {4, 1, 0x0F, 0}, // flat image, with selection
            {4, 1, 0x0F, 0}, // floating selection
            {4, 1, 0x07, 0}, // editable transparency, no selection
            {4, 1, 0x0F, 0}, // editable transparency, with selection
            {4, 1, 0x07, 0}, // protected transparency, no selection
            {4, 1, 0x0F, 0}, // protected transparency, with selection
        };
        resourcePutRaw(d, &cases[0][0], 28);
    });
    return r;
}

struct AeteParameter {
    const char *name, *keyword, *type, *description;
    uint16_t flags;
};

struct AeteEnumerator {
    const char *name, *id, *description;
};

// The terms we declare for scripting hosts; the module neither reads nor writes them.
inline ResourceBytes buildAete() {
    static const AeteParameter parameters[3] = {
        {"CenterX", "CntX", "TEXT", "Center by X", 0},
        {"CenterY", "CntY", "TEXT", "Center by Y", 0},
        {"AdobeSDK disposition", "disP", "mooD", "dissolve disposition", 8},
    };
    static const AeteEnumerator enumerators[4] = {
        {"Tessaravel clear", "moD0", "clear headed"},
        {"Tessaravel cool", "moD1", "got the blues"},
        {"Tessaravel hot", "moD2", "red-faced"},
        {"Tessaravel sick", "moD3", "green with envy"},
    };
    ResourceBytes r = {};
    resourcePutLE16(r, 1); // resource header
    resourcePutByte(r, 1); // major version
    resourcePutByte(r, 0); // minor version
    resourcePutLE16(r, 0); // language
    resourcePutLE16(r, 0); // script
    resourcePutLE16(r, 1); // suites
    resourcePutPascal(r, "Tessaravel");
    resourcePutPascal(r, "Adobe example plug-ins");
    resourcePutOSType(r, "sdK2");
    resourcePutLE16(r, 1); // suite level
    resourcePutLE16(r, 1); // suite version
    resourcePutLE16(r, 1); // events
    resourcePutPascal(r, "Tessaravel dissolve");
    resourcePutPascal(r, "dissolve noise generator plug-in filter");
    resourcePutOSType(r, "sdK2");
    resourcePutOSType(r, "disS");
    resourcePutOSType(r, "null"); // reply type
    resourcePutPascal(r, "");
    resourcePutLE16(r, 0);
    resourcePutOSType(r, "#ImR"); // direct parameter type
    resourcePutPascal(r, "");
    resourcePutLE16(r, 0x000D);
    resourcePutLE16(r, 3);
    for (const AeteParameter& p : parameters) {
        resourcePutPascal(r, p.name);
        resourcePutOSType(r, p.keyword);
        resourcePutOSType(r, p.type);
        resourcePutPascal(r, p.description);
        resourcePutLE16(r, p.flags);
    }
    resourcePutLE16(r, 0); // classes
    resourcePutLE16(r, 0); // comparison operators
    resourcePutLE16(r, 1); // enumerations
    resourcePutOSType(r, "mooD");
    resourcePutLE16(r, 4);
    for (const AeteEnumerator& e : enumerators) {
        resourcePutPascal(r, e.name);
        resourcePutOSType(r, e.id);
        resourcePutPascal(r, e.description);
    }
    return r;
}

// File names of the built resources under resources/, embedded by the resource script.
inline const char* piplFileName(PiplTarget target) { return target == piplX64 ? "pipl_x64.bin" : "pipl_x86.bin"; }
inline const char* aeteFileName() { return "aete.bin"; }
