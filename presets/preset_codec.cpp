// Preset files: the 82-byte layout, field by field, and the careful read and write around it.
#include "presets/preset_codec.h"
#include "safewrite/file_replace.h"
#include <stdio.h>
#include <string.h>

const char presetMagic[presetMagicSize + 1] = "Vex Fire Param 2";

namespace {

struct PresetSlot {
    int offset, width;
};

// The layout must tile bytes 16..81 without gaps or overlaps.
constexpr PresetSlot presetLayout[] = {
#define ZEL_SLOT(name, off) {off, (int)sizeof(FireSettings::name)},
    ZEL_PRESET_FIELDS(ZEL_SLOT)
#undef ZEL_SLOT
};

// Walks the table from byte 16: each slot must start where the last one ended and be 1 or 4 bytes
// wide. For example, windAngle at 42 with width 4 leaves 46, where iterations must begin. Ending
// anywhere but 82 fails the build through the static_assert below.
constexpr bool layoutTiles() {
    int next = presetMagicSize;
    for (const PresetSlot& s : presetLayout) {
        if (s.offset != next || (s.width != 1 && s.width != 4)) return false;
        next += s.width;
    }
    return next == presetFileSize;
}

static_assert(sizeof presetLayout / sizeof presetLayout[0] == presetFieldCount, "39 stored fields");
static_assert(layoutTiles(), "preset fields fill bytes 16..81 in order");
static_assert(sizeof presetMagic == presetMagicSize + 1, "16 magic characters");

// The overload is chosen by the member's type: one byte is stored as is, and 32-bit values are
// stored little-endian.
void put(uint8_t* p, uint8_t v) { p[0] = v; }
void put(uint8_t* p, int32_t v) { writeLE32(p, (uint32_t)v); }
void put(uint8_t* p, uint32_t v) { writeLE32(p, v); }
void get(const uint8_t* p, uint8_t* v) { *v = p[0]; }
void get(const uint8_t* p, int32_t* v) { *v = (int32_t)readLE32(p); }
void get(const uint8_t* p, uint32_t* v) { *v = readLE32(p); }

} // namespace

size_t encodePreset(const FireSettings& s, uint8_t out[presetFileMostSize]) {
    memcpy(out, presetMagic, presetMagicSize);
#define ZEL_PUT(name, off) put(out + (off), s.name);
    ZEL_PRESET_FIELDS(ZEL_PUT)
#undef ZEL_PUT
    if (s.flameSource == 0 && s.flameSourceLevel == 0) return presetFileSize;
    uint8_t* source = out + presetFileSize;
    source[0] = 'F';
    source[1] = 'S';
    source[2] = s.flameSource;
    source[3] = s.flameSourceLevel;
    source[4] = flameSourceCheck(s.flameSource, s.flameSourceLevel);
    return presetFileMostSize;
}

bool decodePreset(const uint8_t* data, size_t size, FireSettings* inOut) {
    if (!data || !inOut || size < presetFileSize) return false;
    if (memcmp(data, presetMagic, presetMagicSize) != 0) return false;
    FireSettings parsed = *inOut; // the fields a preset does not carry keep their values
#define ZEL_GET(name, off) get(data + (off), &parsed.name);
    ZEL_PRESET_FIELDS(ZEL_GET)
#undef ZEL_GET
    const uint8_t* source = data + presetFileSize;
    // The tail counts only when all five bytes are present, tagged "FS", and the check byte
    // matches. Otherwise the source becomes 0 and level 0 instead of keeping *inOut's values, so
    // loading an 82-byte preset clears an earlier source.
    const bool carried = size >= presetFileMostSize && source[0] == 'F' && source[1] == 'S' &&
                         source[4] == flameSourceCheck(source[2], source[3]);
    parsed.flameSource = carried ? source[2] : 0;
    parsed.flameSourceLevel = carried ? source[3] : 0;
    *inOut = parsed;
    return true;
}

void copyPresetFields(FireSettings* to, const FireSettings& from) {
#define ZEL_COPY(name, off) to->name = from.name;
    ZEL_PRESET_FIELDS(ZEL_COPY)
#undef ZEL_COPY
    to->flameSource = from.flameSource;
    to->flameSourceLevel = from.flameSourceLevel;
}

// "fire" (4 characters) becomes "fire.zrv". "abc" and "x.zrv" are left alone and succeed. Any dot
// fourth from the end counts as an extension, so "a.png" keeps its name.
bool completePresetName(char* path, size_t capacity) {
    if (!path || capacity == 0) return false;
    size_t len = 0;
    while (len < capacity && path[len] != '\0') len++;
    if (len == capacity) return false; // not terminated inside the buffer
    if (len < 4 || path[len - 4] == '.') return true;
    // capacity - len must be at least 5. With capacity 9 and "fire", bytes 4..8 take ".zrv" and
    // the terminator.
    if (capacity - len <= 4) return false; // ".zrv" and the terminator must fit
    memcpy(path + len, ".zrv", 5);
    return true;
}

bool loadPresetFile(const char* path, FireSettings* inOut) {
    if (!path || !inOut) return false;
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    uint8_t bytes[presetFileMostSize];
    size_t got = 0;
    // fread may return fewer bytes than asked, so reading goes on until the 87-byte buffer is full
    // or a read returns 0. Bytes beyond 87 are never read.
    while (got < sizeof bytes) {
        size_t n = fread(bytes + got, 1, sizeof bytes - got, f);
        if (n == 0) break;
        got += n;
    }
    // A read of 0 means either end of file or an error, and ferror tells them apart. A short file
    // still reaches decodePreset, which rejects anything under 82 bytes.
    bool readFailed = ferror(f) != 0;
    fclose(f);
    if (readFailed) return false;
    return decodePreset(bytes, got, inOut);
}

bool savePresetFile(const char* path, const FireSettings& s) {
    uint8_t bytes[presetFileMostSize];
    const size_t size = encodePreset(s, bytes);
    ReplacingFile file;
    if (!replacingOpen(&file, path)) return false;
    // The result is not checked here because a failed write is recorded in file.error.
    // replacingCommit then refuses to move the temporary and removes it.
    replacingWrite(&file, bytes, size);
    return replacingCommit(&file);
}
