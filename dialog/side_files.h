// The side files that live beside the module: the looping sound, the help document and the folder
// of presets the file dialogs start in. Their paths are made from the module's own path.
#pragma once
#include <stdint.h>

enum { sidePathCapacity = 1024 }; // bytes of every path, terminator included

struct SideFilePaths {
    char pluginFolder[sidePathCapacity]; // ends with the path separator
    char presetFolder[sidePathCapacity];
    char helpFilePath[sidePathCapacity];
    char soundFilePath[sidePathCapacity];
};

extern const char presetFolderName[]; // "Devi20Rodev"
extern const char helpFileName[];     // "vedu2ps.pdf"
extern const char soundFileName[];    // "fire1.wav"

// Fills every path from the module's file path. The folder is the path cut after its last
// separator ('\\' or '/'), whatever the module file is called. A path that would not fit its
// buffer, or a module path without a folder, is left empty: that side file is unavailable.
void buildSideFilePaths(const char* modulePath, SideFilePaths* paths);
