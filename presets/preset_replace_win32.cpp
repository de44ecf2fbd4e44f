// Replacing a preset file on Windows: rename() refuses an existing target there, MoveFileEx with
// MOVEFILE_REPLACE_EXISTING swaps the finished file in (and waits for it to reach the disk).
#include <windows.h>
#include "presets/preset_codec.h"

bool presetReplaceFile(const char* temp, const char* target) {
    return MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
