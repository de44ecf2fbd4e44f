// Replacing a preset file on POSIX systems: rename() swaps the finished file in atomically. Only a
// regular file is replaced; a symbolic link keeps pointing where it did and the file it names gets
// the new content, and anything else (a device, a pipe, a folder) is left alone.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include "presets/preset_codec.h"

bool presetReplaceFile(const char* temp, const char* target) {
    struct stat st;
    if (stat(target, &st) == 0 && !S_ISREG(st.st_mode)) return false;
    struct stat link;
    if (lstat(target, &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(target, resolved)) return false;
        return rename(temp, resolved) == 0;
    }
    return rename(temp, target) == 0;
}
