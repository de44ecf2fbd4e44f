// Fire settings: defaults, the working copy's rules and its copies to and from the parameter block.
#include "engine/settings.h"
#include <string.h>

// Each list entry becomes one row; isSigned is true only for int32_t, since (type)-1 wraps to the
// largest value for uint8_t and uint32_t. Limits and defaults are widened to int64_t so -100000
// and 0xFFFFFF fit alike.
const SettingInfo settingInfos[] = {
#define ZEL_INFO(name, type, off, lo, hi, def) \
    {#name, off, (int)sizeof(type), (type)-1 < (type)0, (int64_t)(lo), (int64_t)(hi), (int64_t)(def)},
    ZEL_SETTINGS(ZEL_INFO)
#undef ZEL_INFO
};
const int settingCount = (int)(sizeof settingInfos / sizeof settingInfos[0]);
// Adding or removing an entry in ZEL_SETTINGS stops the build here until this count is changed
// too.
static_assert(sizeof settingInfos / sizeof settingInfos[0] == 44, "44 settings fields");

// The overload is picked by the field's declared type; an int32_t goes out as its bit pattern, so
// a windAngle of -1 is stored as FF FF FF FF.
static void putField(uint8_t* block, int off, uint8_t v) { block[off] = v; }
static void putField(uint8_t* block, int off, int32_t v) { writeLE32(block + off, (uint32_t)v); }
static void putField(uint8_t* block, int off, uint32_t v) { writeLE32(block + off, v); }
static void getField(const uint8_t* block, int off, uint8_t* v) { *v = block[off]; }
static void getField(const uint8_t* block, int off, int32_t* v) { *v = (int32_t)readLE32(block + off); }
static void getField(const uint8_t* block, int off, uint32_t* v) { *v = readLE32(block + off); }

void defaultSettings(FireSettings* s) {
#define ZEL_DEF(name, type, off, lo, hi, def) s->name = (type)(def);
    ZEL_SETTINGS(ZEL_DEF)
#undef ZEL_DEF
}

// Only the listed offsets and the check byte 35 are written; the trailer from byte 72 on keeps
// what the block already held.
void settingsToBlock(const FireSettings& s, uint8_t* block) {
#define ZEL_PUT(name, type, off, lo, hi, def) putField(block, off, s.name);
    ZEL_SETTINGS(ZEL_PUT)
#undef ZEL_PUT
    block[blockFlameSourceCheck] = flameSourceCheck(s.flameSource, s.flameSourceLevel);
}

// The check is recomputed from the two bytes just read: an all-zero pair gives 0 and matches zero
// padding, while kind 1 with level 200 needs 16 in byte 35 and is cleared to no source otherwise.
void settingsFromBlock(FireSettings* s, const uint8_t* block) {
#define ZEL_GET(name, type, off, lo, hi, def) getField(block, off, &s->name);
    ZEL_SETTINGS(ZEL_GET)
#undef ZEL_GET
    // Padding of an earlier block: no source.
    if (block[blockFlameSourceCheck] != flameSourceCheck(s->flameSource, s->flameSourceLevel))
        s->flameSource = s->flameSourceLevel = 0;
}

void fillDefaultSettings(uint8_t* block) {
    FireSettings s;
    defaultSettings(&s);
    settingsToBlock(s, block);
}

void resetWorkingSettings(FireSettings* s) {
    uint8_t flames = s->interfaceFlames, sound = s->sound;
    defaultSettings(s);
    s->interfaceFlames = flames;
    s->sound = sound;
}

void loadWorkingSettings(FireSettings* s, const uint8_t* block) {
    uint8_t flames = s->interfaceFlames, sound = s->sound;
    settingsFromBlock(s, block);
    s->interfaceFlames = flames;
    s->sound = sound;
}

void loadAllWorkingSettings(FireSettings* s, const uint8_t* block) { settingsFromBlock(s, block); }

// Byte 8 is dialogPage's offset: saving it around the write keeps the page the block already held,
// whatever the working copy says.
void storeWorkingSettings(const FireSettings& s, uint8_t* block) {
    uint8_t page = block[8];
    settingsToBlock(s, block);
    block[8] = page;
}

const SettingInfo* findSetting(const char* name) {
    for (int i = 0; i < settingCount; i++)
        if (strcmp(settingInfos[i].name, name) == 0) return &settingInfos[i];
    return nullptr;
}

// Matches on the offset, not the name, so info must carry an offset from the list; any other
// offset reads 0.
int64_t getSetting(const FireSettings& s, const SettingInfo& info) {
#define ZEL_READ(name, type, off, lo, hi, def) \
    if (info.offset == (off)) return (int64_t)s.name;
    ZEL_SETTINGS(ZEL_READ)
#undef ZEL_READ
    return 0;
}

// A value that does not fit the field keeps its low bytes, as the block would hold it.
void setSetting(FireSettings* s, const SettingInfo& info, int64_t value) {
// The low and high limits are not applied here: 300 stored in turbulence becomes 44, and an
// unknown offset changes nothing.
#define ZEL_WRITE(name, type, off, lo, hi, def) \
    if (info.offset == (off)) {                 \
        s->name = (type)(uint64_t)value;        \
        return;                                 \
    }
    ZEL_SETTINGS(ZEL_WRITE)
#undef ZEL_WRITE
}
