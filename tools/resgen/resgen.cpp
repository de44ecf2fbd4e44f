// Writes the property list and terminology resources as the binary files the resource script
// embeds: pipl_x86.bin, pipl_x64.bin and aete.bin, into the folder given (resources/ by default).
#include <stdio.h>
#include <string.h>
#include "host/property_resources.h"

// Writes to a temporary name and replaces the file only when every byte is written.
static bool writeFile(const char* folder, const char* name, const ResourceBytes& r) {
    char path[1024], temp[1040];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    snprintf(temp, sizeof temp, "%s.tmp", path);
    if (r.overflow) return false;
    FILE* f = fopen(temp, "wb");
    if (!f) return false;
    bool ok = fwrite(r.bytes, 1, (size_t)r.size, f) == (size_t)r.size;
    ok = (fclose(f) == 0) && ok;
    if (ok) ok = rename(temp, path) == 0;
    if (!ok) remove(temp);
    printf("%s %s (%d bytes)\n", ok ? "wrote" : "FAILED", path, (int)r.size);
    return ok;
}

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : ZEL_SOURCE_DIR "/resources";
    bool ok = writeFile(folder, piplFileName(piplX86), buildPipl(piplX86));
    ok = writeFile(folder, piplFileName(piplX64), buildPipl(piplX64)) && ok;
    ok = writeFile(folder, aeteFileName(), buildAete()) && ok;
    return ok ? 0 : 1;
}
