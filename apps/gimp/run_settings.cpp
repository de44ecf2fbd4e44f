// The settings of the procedure's run modes (run_settings.h).
#include "apps/gimp/run_settings.h"
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include "engine/fire_scale.h"
#include "presets/preset_codec.h"

// Decoding compares the first lastValuesTagSize bytes of stored data with this tag; the extra byte
// holds the string's terminator.
const char lastValuesTag[lastValuesTagSize + 1] = "ZGv1";

// Commas count as separators, so overrides may be written as a list or one per line.
static bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }

// A whole number of at most 18 digits with an optional sign: no overflow on the way.
static bool parseWhole(const char* text, size_t length, int64_t* out) {
    size_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // A lone sign or an empty text fails; at most 18 digits keeps v below 10^18, well inside
    // int64_t, so the loop needs no overflow check. "-42" gives -42.
    if (i == length || length - i > 18) return false;
    int64_t v = 0;
    for (; i < length; i++) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    *out = negative ? -v : v;
    return true;
}

// "#RRGGBB" as the settings store colours: 0x00BBGGRR.
static bool parseColour(const char* text, size_t length, int64_t* out) {
    if (length != 7 || text[0] != '#') return false;
    uint32_t rgb = 0;
    for (size_t i = 1; i < 7; i++) {
        const char c = text[i];
        const int d = (c >= '0' && c <= '9')   ? c - '0'
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                               : -1;
        if (d < 0) return false;
        rgb = rgb << 4 | (uint32_t)d;
    }
    *out = (int64_t)(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    return true;
}

// What a field can hold: a byte, a signed or an unsigned 32-bit number.
static void storageRange(const SettingInfo& info, int64_t* low, int64_t* high) {
    // A one-byte field takes 0 to 255; any wider field takes the signed or unsigned 32-bit range
    // as the field says.
    if (info.width == 1) {
        *low = 0, *high = 255;
    } else if (info.isSigned) {
        *low = INT32_MIN, *high = INT32_MAX;
    } else {
        *low = 0, *high = UINT32_MAX;
    }
}

// Unsigned four-byte fields also accept the #RRGGBB form.
static bool isColour(const SettingInfo& info) { return info.width == 4 && !info.isSigned; }

// One "name=value" of `length` characters.
// source=whole, source=bright:LEVEL or source=edges:LEVEL: where flames start, as zelfire's --source
// (the settings flameSource and flameSourceLevel).
static bool applySource(const char* value, size_t length, FireSettings* s, char* error, size_t errorSize) {
    const int shown = length > 40 ? 40 : (int)length;
    if (length == 5 && memcmp(value, "whole", 5) == 0) {
        s->flameSource = flameSourceWhole;
        return true;
    }
    const struct {
        const char* prefix;
        uint8_t kind;
    } kinds[] = {{"bright:", flameSourceBright}, {"edges:", flameSourceEdges}};
    for (const auto& k : kinds) {
        const size_t n = strlen(k.prefix);
        int64_t level = -1;
        if (length <= n || memcmp(value, k.prefix, n) != 0) continue;
        // A level that is not a number or lies outside 0 to 255 leaves the loop and reports the
        // error; "edges:40" sets edges with level 40, and "bright:" alone is skipped above and
        // also ends in the error.
        if (!parseWhole(value + n, length - n, &level) || level < 0 || level > 255) break;
        s->flameSource = k.kind;
        s->flameSourceLevel = (uint8_t)level;
        return true;
    }
    snprintf(error, errorSize, "'source=%.*s': source takes whole, bright:LEVEL or edges:LEVEL (LEVEL 0 to 255)", shown,
             value);
    return false;
}

static bool applyOverride(const char* text, size_t length, FireSettings* s, char* error, size_t errorSize) {
    const char* eq = (const char*)memchr(text, '=', length);
    const int shown = length > 60 ? 60 : (int)length;
    if (!eq || eq == text) {
        snprintf(error, errorSize, "'%.*s' is not NAME=VALUE", shown, text);
        return false;
    }
    char name[40];
    const size_t nameLength = (size_t)(eq - text);
    const SettingInfo* info = nullptr;
    // Names of 40 characters or more never fit the buffer and are never looked up, so they end as
    // unknown.
    if (nameLength < sizeof name) {
        memcpy(name, text, nameLength);
        name[nameLength] = '\0';
        info = findSetting(name);
    }
    // "source" is handled here only when the table has no setting of that name; its value is the
    // last length minus 7 characters.
    if (!info && nameLength == 6 && memcmp(text, "source", 6) == 0) return applySource(eq + 1, length - 7, s, error, errorSize);
    if (!info) {
        snprintf(error, errorSize, "'%.*s': there is no setting of that name", shown, text);
        return false;
    }
    const char* value = eq + 1;
    const size_t valueLength = length - nameLength - 1;
    int64_t low, high, v = 0;
    storageRange(*info, &low, &high);
    // A plain number is tried first for every field, then #RRGGBB for a colour field, so 255 and
    // #FF0000 store the same value.
    const bool ok = (parseWhole(value, valueLength, &v) && v >= low && v <= high) ||
                    (isColour(*info) && parseColour(value, valueLength, &v));
    if (!ok) {
        snprintf(error, errorSize, "'%.*s': %s takes a whole number from %lld to %lld%s", shown, text, info->name,
                 (long long)low, (long long)high, isColour(*info) ? " or #RRGGBB" : "");
        return false;
    }
    setSetting(s, *info, v);
    return true;
}

bool finishableSettings(const FireSettings& s, char* error, size_t errorSize) {
    if (s.iterations <= mostFinishableIterations) return true;
    snprintf(error, errorSize,
             "iterations=%d: a render of more than %d steps would run for days; the dialog's range is 1 to 350",
             (int)s.iterations, (int)mostFinishableIterations);
    return false;
}

bool settingsFromArguments(const char* preset, const char* overrides, FireSettings* out, char* error,
                           size_t errorSize) {
    // Work happens on a local copy, so *out is left as it was whenever an error is reported.
    FireSettings s;
    defaultSettings(&s);
    if (preset && preset[0]) {
        // The file is opened once only to report the system's reason when it cannot be read; a
        // readable file that fails to decode gets the not-a-preset message.
        FILE* f = fopen(preset, "rb");
        if (!f) {
            snprintf(error, errorSize, "cannot read the preset %s: %s", preset, strerror(errno));
            return false;
        }
        fclose(f);
        if (!loadPresetFile(preset, &s)) {
            snprintf(error, errorSize, "%s is not a ZEL Fire preset (.zrv)", preset);
            return false;
        }
    }
    const char* p = overrides ? overrides : "";
    // Overrides apply left to right over the preset, so a later NAME=VALUE for the same setting
    // wins; empty tokens are skipped and the first bad one stops the parse.
    while (*p) {
        while (*p && isSeparator(*p)) p++;
        const char* start = p;
        while (*p && !isSeparator(*p)) p++;
        if (p > start && !applyOverride(start, (size_t)(p - start), &s, error, errorSize)) return false;
    }
    // The iteration limit is checked after all overrides, however the value was reached.
    if (!finishableSettings(s, error, errorSize)) return false;
    *out = s;
    return true;
}

// Layout: the tag, the settings block at offset lastValuesTagSize, then the zoom step as 32-bit
// little-endian right after the block.
void encodeLastValues(const LastValues& v, uint8_t out[lastValuesSize]) {
    memcpy(out, lastValuesTag, lastValuesTagSize);
    settingsToBlock(v.settings, out + lastValuesTagSize);
    writeLE32(out + lastValuesTagSize + parameterBlockSize, (uint32_t)v.zoomStep);
}

bool decodeLastValues(const uint8_t* data, size_t size, LastValues* v) {
    // Data of the wrong size or with another tag is refused before anything is read.
    if (!data || size != lastValuesSize || memcmp(data, lastValuesTag, lastValuesTagSize) != 0) return false;
    const int32_t zoom = (int32_t)readLE32(data + lastValuesTagSize + parameterBlockSize);
    // A zoom step outside 0 to 30 rejects the whole record, and *v is only written after this
    // check.
    if (zoom < 0 || zoom > 30) return false;
    settingsFromBlock(&v->settings, data + lastValuesTagSize);
    v->zoomStep = zoom;
    return true;
}

LastValues firstValues() {
    LastValues v;
    defaultSettings(&v.settings);
    // GIMP's dialog has no specified start: a photo gets the fire of the engine's own size, which
    // the fitted preview shows as OK makes it.
    v.settings.fireScale = fireScaleAutomatic;
    v.zoomStep = 0;
    return v;
}
