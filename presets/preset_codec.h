// Preset files (".zrv"): 82 bytes, the magic "Vex Fire Param 2" and 39 settings fields in an
// order of their own, little-endian and unaligned. A file is applied only when all of it is there
// and the magic matches, so a half-written or foreign file never changes the settings.
// A preset whose flames start from a photo's bright parts or edges carries five bytes more: "FS",
// flameSource, flameSourceLevel and their flameSourceCheck. Readers of the 82 bytes ignore them;
// a file without them (or with bytes there that do not check) has no source.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "engine/settings.h"

enum {
    presetFileSize = 82,
    presetMagicSize = 16,
    presetFieldCount = 39,
    presetSourceSize = 5,
    presetFileMostSize = presetFileSize + presetSourceSize,
};
extern const char presetMagic[presetMagicSize + 1]; // "Vex Fire Param 2"; the file holds no terminator

// The stored fields in file order: name, offset in the file. Widths are those of FireSettings.
#define ZEL_PRESET_FIELDS(X) \
    X(glowSize, 16)          \
    X(glowVolume, 17)        \
    X(layers, 18)            \
    X(fireScale, 19)         \
    X(oxygen, 20)            \
    X(density, 21)           \
    X(turbulence, 22)        \
    X(speckle, 23)           \
    X(amplitude, 24)         \
    X(customGradient, 25)    \
    X(gradientPos1, 26)      \
    X(gradientPos4, 27)      \
    X(gradientPos2, 28)      \
    X(gradientPos3, 29)      \
    X(alpha, 30)             \
    X(invertSource, 31)      \
    X(drops, 32)             \
    X(glow, 33)              \
    X(sparkChaos, 34)        \
    X(sparks, 35)            \
    X(dropSize, 36)          \
    X(dropDensity, 37)       \
    X(sparkHeight, 38)       \
    X(sparkDensity, 39)      \
    X(sourceMode, 40)        \
    X(direction, 41)         \
    X(windAngle, 42)         \
    X(iterations, 46)        \
    X(windStrength, 50)      \
    X(gradientColor1, 54)    \
    X(gradientColor2, 58)    \
    X(gradientColor3, 62)    \
    X(gradientColor4, 66)    \
    X(phase, 70)             \
    X(burn, 74)              \
    X(burnShape, 75)         \
    X(burnDirection, 76)     \
    X(burnAnimated, 77)      \
    X(glowColor, 78)

// Writes the magic and the stored fields of `s` into `out`, and the flame source when it is not
// the whole picture with level 0; returns the file's size (82 or 87).
size_t encodePreset(const FireSettings& s, uint8_t out[presetFileMostSize]);
// Applies the stored fields to *inOut when `size` >= 82 and the magic matches (case-sensitive);
// the flame source from the five bytes after them, or none. Other bytes past 82 are ignored.
// Otherwise returns false and leaves *inOut untouched. dialogPage, interfaceFlames and sound are
// never taken from a file.
bool decodePreset(const uint8_t* data, size_t size, FireSettings* inOut);
// Copies the fields a preset carries (the 39 and the flame source) from one record to another.
void copyPresetFields(FireSettings* to, const FireSettings& from);

// Writes `s` to `path` through a temporary file beside it; an existing file is replaced only when
// every write and the close succeeded. Returns whether the file now holds the preset.
bool savePresetFile(const char* path, const FireSettings& s);
// Reads at most presetFileMostSize bytes of `path` and decodes them; false (settings untouched) when the file
// cannot be read, is short or has another magic.
bool loadPresetFile(const char* path, FireSettings* inOut);

// Name completion of the file dialogs: when the path is at least 4 characters long and its fourth
// character from the end is not '.', ".zrv" is appended. Returns false, leaving the path alone,
// when the buffer holds no terminated string or has no room for the extension.
bool completePresetName(char* path, size_t capacity);
