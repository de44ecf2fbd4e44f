// Paths of the side files (side_files.h).
#include "dialog/side_files.h"
#include <string.h>

const char presetFolderName[] = "Devi20Rodev";
const char helpFileName[] = "vedu2ps.pdf";
const char soundFileName[] = "fire1.wav";

// folder + name into out when the whole of it fits; otherwise out stays empty.
static void joinPath(char* out, const char* folder, const char* name) {
    out[0] = 0;
    size_t a = strlen(folder), b = strlen(name);
    if (a == 0 || a + b + 1 > sidePathCapacity) return;
    memcpy(out, folder, a);
    memcpy(out + a, name, b + 1);
}

void buildSideFilePaths(const char* modulePath, SideFilePaths* paths) {
    memset(paths, 0, sizeof *paths);
    if (!modulePath) return;
    size_t n = strnlen(modulePath, sidePathCapacity);
    if (n >= sidePathCapacity) return; // a path cut short would name another folder
    size_t folderLength = n;
    while (folderLength > 0 && modulePath[folderLength - 1] != '\\' && modulePath[folderLength - 1] != '/')
        folderLength--;
    if (folderLength == 0) return;
    memcpy(paths->pluginFolder, modulePath, folderLength);
    paths->pluginFolder[folderLength] = 0;
    joinPath(paths->presetFolder, paths->pluginFolder, presetFolderName);
    joinPath(paths->helpFilePath, paths->pluginFolder, helpFileName);
    joinPath(paths->soundFilePath, paths->pluginFolder, soundFileName);
}
