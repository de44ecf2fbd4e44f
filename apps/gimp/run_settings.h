// Where the settings of each of the procedure's run modes come from, apart from GIMP: the
// arguments of a non-interactive call (a preset file plus "name=value" overrides) and the record
// GIMP keeps between runs for the dialog and for "Repeat" (gimp_get_data / gimp_set_data).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "engine/settings.h"

// False with `error` set when the settings ask for a run no machine would finish (more than
// mostFinishableIterations steps); the last values and a dialog's settings are checked too.
bool finishableSettings(const FireSettings& s, char* error, size_t errorSize);

// The settings a non-interactive call asks for: the defaults, then the preset file `preset` when
// it is not empty (a ".zrv" file of the dialog's Save), then each "name=value" of `overrides`
// (separated by spaces, tabs, newlines or commas; names as zelfire's --set; values whole numbers
// within the field's storage, colours also as #RRGGBB). On any error `*out` is untouched and
// `error` holds one sentence naming the problem; more iterations than finishableSettings allows
// are refused.
bool settingsFromArguments(const char* preset, const char* overrides, FireSettings* out, char* error,
                           size_t errorSize);

// The record GIMP keeps between runs: a tag, the 84-byte parameter block of the settings (the
// dialog's page in it) and the preview's zoom step, field by field.
enum { lastValuesTagSize = 4, lastValuesSize = lastValuesTagSize + parameterBlockSize + 4 };
extern const char lastValuesTag[lastValuesTagSize + 1]; // "ZGv1"
struct LastValues {
    FireSettings settings;
    int32_t zoomStep;
};
void encodeLastValues(const LastValues& v, uint8_t out[lastValuesSize]);
// False (and `*v` untouched) unless `data` is a record of exactly this size and tag.
bool decodeLastValues(const uint8_t* data, size_t size, LastValues* v);
// The defaults at the automatic fire scale, with the first page shown and the preview fitted.
LastValues firstValues();
