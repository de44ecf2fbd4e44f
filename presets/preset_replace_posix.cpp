// Replacing a preset file on POSIX systems: rename() swaps the finished file in atomically.
#include <stdio.h>
#include "presets/preset_codec.h"

bool presetReplaceFile(const char* temp, const char* target) { return rename(temp, target) == 0; }
