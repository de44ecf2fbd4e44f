// Fire settings and their 84-byte persisted form, the parameter block the host keeps for the
// plug-in between runs (also the body of a preset). The block is read and written field by field,
// little-endian. The working copy lives in the engine's state (EngineState::settings).
#pragma once
#include <stdint.h>

// name, type, block offset, dialog low, dialog high, default
#define ZEL_SETTINGS(X)                                \
    X(oxygen, uint8_t, 0, 0, 100, 10)                  \
    X(turbulence, uint8_t, 1, 1, 255, 120)             \
    X(speckle, uint8_t, 2, 1, 255, 30)                 \
    X(amplitude, uint8_t, 3, 1, 255, 40)               \
    X(customGradient, uint8_t, 4, 0, 1, 0)             \
    X(density, uint8_t, 5, 1, 100, 30)                 \
    X(gradientPos1, uint8_t, 6, 0, 255, 0)             \
    X(gradientPos4, uint8_t, 7, 0, 255, 255)           \
    X(dialogPage, uint8_t, 8, 0, 1, 1)                 \
    X(gradientPos2, uint8_t, 9, 0, 255, 85)            \
    X(gradientPos3, uint8_t, 10, 0, 255, 171)          \
    X(alpha, uint8_t, 11, 1, 255, 240)                 \
    X(invertSource, uint8_t, 12, 0, 1, 0)              \
    X(drops, uint8_t, 13, 0, 1, 0)                     \
    X(sourceMode, uint8_t, 14, 0, 3, 2)                \
    X(direction, uint8_t, 15, 0, 7, 0)                 \
    X(glow, uint8_t, 16, 0, 1, 0)                      \
    X(sparkChaos, uint8_t, 17, 1, 255, 100)            \
    X(glowSize, uint8_t, 18, 1, 255, 150)              \
    X(glowVolume, uint8_t, 19, 1, 255, 200)            \
    X(layers, uint8_t, 20, 0, 5, 0)                    \
    X(fireScale, uint8_t, 21, 0, 100, 100)             \
    X(sparkHeight, uint8_t, 22, 1, 255, 100)           \
    X(sparkDensity, uint8_t, 23, 0, 255, 100)          \
    X(sparks, uint8_t, 24, 0, 1, 0)                    \
    X(burn, uint8_t, 25, 0, 1, 0)                      \
    X(burnShape, uint8_t, 26, 0, 3, 0)                 \
    X(burnDirection, uint8_t, 27, 0, 7, 0)             \
    X(dropSize, uint8_t, 28, 1, 255, 20)               \
    X(dropDensity, uint8_t, 29, 1, 255, 70)            \
    X(burnAnimated, uint8_t, 30, 0, 1, 1)              \
    X(interfaceFlames, uint8_t, 31, 0, 1, 1)           \
    X(sound, uint8_t, 32, 0, 1, 1)                     \
    X(flameSource, uint8_t, 33, 0, 2, 0)               \
    X(flameSourceLevel, uint8_t, 34, 0, 255, 0)        \
    X(windAngle, int32_t, 36, -100000, 100000, 180)    \
    X(windStrength, int32_t, 40, 0, 255, 0)            \
    X(iterations, int32_t, 44, 1, 350, 40)             \
    X(phase, int32_t, 48, 0, 1000, 100)                \
    X(gradientColor1, uint32_t, 52, 0, 0xFFFFFF, 0xFFFFFF) \
    X(gradientColor2, uint32_t, 56, 0, 0xFFFFFF, 0x00FFFF) \
    X(gradientColor3, uint32_t, 60, 0, 0xFFFFFF, 0x0000FF) \
    X(gradientColor4, uint32_t, 64, 0, 0xFFFFFF, 0x000000) \
    X(glowColor, uint32_t, 68, 0, 0xFFFFFF, 0x00FFFF)

struct FireSettings {
#define ZEL_FIELD(name, type, off, lo, hi, def) type name;
    ZEL_SETTINGS(ZEL_FIELD)
#undef ZEL_FIELD
};

// Where flames start on a photo (flameSource): every pixel that is not black, as the fire always
// did; the photo's bright parts; its edges. flameSourceLevel is the brightness or edge strength
// (0..255) at and above which a pixel is a source. Other kinds are read as the whole picture. A
// burn-away transition starts its flames on its front, whatever the source.
enum { flameSourceWhole = 0, flameSourceBright = 1, flameSourceEdges = 2 };
// The two fields lie in bytes 33 and 34 of the block, padding that blocks of earlier versions and
// hosts may hold any value in; byte 35 holds flameSourceCheck of the two, so that such bytes are
// read as a source only by a chance of 1 in 32768. A block whose check does not match has no
// source (both fields 0).
enum { blockFlameSourceCheck = 35 };
inline uint8_t flameSourceCheck(uint8_t kind, uint8_t level) {
    if (kind == 0 && level == 0) return 0;
    return (uint8_t)(((uint32_t)kind * 97u + (uint32_t)level * 151u + 0x5Cu) ^ 0xA5u);
}
// The level a dialog sets when the user chooses a kind (the two kinds measure on scales of their
// own; 0 would make every pixel a source).
inline uint8_t suggestedFlameSourceLevel(uint8_t kind) { return kind == flameSourceEdges ? 40 : 200; }
// A dialog's rule when the user has just chosen s->flameSource: bright parts or edges (another kind
// than before) get their suggested level. Returns whether the level changed.

inline bool chooseFlameSourceLevel(FireSettings* s, uint8_t previousKind) {
    const uint8_t kind = s->flameSource;
    if (kind == previousKind || (kind != flameSourceBright && kind != flameSourceEdges)) return false;
    s->flameSourceLevel = suggestedFlameSourceLevel(kind);
    return true;
}

// The block's trailer (72 to 83) is the plug-in's own: host/ reads and writes it.
enum {
    parameterBlockSize = 84,
    blockAskForSettings = 72,  // int16
    blockRowsPerPass = 74,     // int16
    blockSignature = 76,       // uint32
    blockRenderMark = 80,      // byte
    blockUseAdvanceState = 81, // byte
    blockHostFlag = 82,        // byte
};
const uint32_t blockSignatureValue = 0x6D6F4431; // 'moD1'

// The engine runs any iteration count a block holds; the front ends that take counts from the
// user beyond the dialog's range (zelfire, the GIMP procedure) refuse more than this, a run no
// machine would finish.
enum { mostFinishableIterations = 100000 };

void fillDefaultSettings(uint8_t* block);
// The working copy's own rules: interfaceFlames and sound are the user's switches of the dialog
// and survive a reset and the load of a block; dialogPage stays with the block it was stored in.
void resetWorkingSettings(FireSettings* s);
void loadWorkingSettings(FireSettings* s, const uint8_t* block);    // fields 0..30, 33..34 and 36..68
void loadAllWorkingSettings(FireSettings* s, const uint8_t* block); // every field, for the dialog's opening
void storeWorkingSettings(const FireSettings& s, uint8_t* block);   // every field except dialogPage
void defaultSettings(FireSettings* s);

// Little-endian access to the block and other byte records.
inline uint16_t readLE16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t readLE32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline void writeLE16(uint8_t* p, uint16_t v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); }
inline void writeLE32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); p[2] = (uint8_t)(v >> 16); p[3] = (uint8_t)(v >> 24);
}

// Name lookup for tools (command-line setting names, help text).
struct SettingInfo {
    const char* name;
    int offset;
    int width; // 1 or 4
    bool isSigned;
    int64_t low, high, def;
};
extern const SettingInfo settingInfos[];
extern const int settingCount;
const SettingInfo* findSetting(const char* name);
int64_t getSetting(const FireSettings& s, const SettingInfo& info);
void setSetting(FireSettings* s, const SettingInfo& info, int64_t value);
void settingsToBlock(const FireSettings& s, uint8_t* block); // every settings field
void settingsFromBlock(FireSettings* s, const uint8_t* block);
