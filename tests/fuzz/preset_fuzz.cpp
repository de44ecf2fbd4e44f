// Fuzz target: the preset decoder. A file it refuses must leave the settings untouched; a file it
// takes must give back its own bytes (82, or 87 with where flames start) when the settings are written again, and the fields a
// preset does not carry must stay as they were.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "presets/preset_codec.h"

static void require(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "preset_fuzz: %s\n", what);
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FireSettings before;
    defaultSettings(&before);
    before.dialogPage = 0;
    before.interfaceFlames = 0;
    before.sound = 0;
    FireSettings s = before;
    const bool taken = decodePreset(data, size, &s);
    if (!taken) {
        require(memcmp(&s, &before, sizeof s) == 0, "a refused file changed the settings");
        return 0;
    }
    require(size >= presetFileSize, "a short file was taken");
    uint8_t again[presetFileMostSize];
    const size_t written = encodePreset(s, again);
    require(written <= size && memcmp(again, data, written) == 0, "the settings do not write back the file's bytes");
    require(s.dialogPage == 0 && s.interfaceFlames == 0 && s.sound == 0, "a dialog field came from the file");
    FireSettings copy = before;
    copyPresetFields(&copy, s);
    require(memcmp(&copy, &s, sizeof s) == 0, "the preset's fields are not all the settings a file changed");
    return 0;
}
