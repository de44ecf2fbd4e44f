// Many files at once: each input's output name in the output folder (its own name, the suffix, the
// format's ending), checked before anything is rendered so that no two files end under one name
// and no input is overwritten. The renders run in processes of their own (batch_posix.cpp,
// batch_win32.cpp): each is then exactly a single run, whatever state the filter module keeps.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include "apps/zelfire/image_files.h"
#include "apps/zelfire/zelfire.h"

namespace {

// The ending zelfire writes for an input's own format, or nullptr.
const char* writtenEnding(const std::string& ending) {
    std::string e;
    for (char c : ending) e += (char)tolower((unsigned char)c);
    for (const char* known : {"png", "jpg", "jpeg", "bmp", "tif", "tiff", "webp"})
        if (e == known) return known;
    return nullptr;
}

} // namespace

bool planBatch(const std::vector<const char*>& inputs, const char* outDir, const char* suffix, const char* format,
               std::vector<BatchFile>* files, char* error, size_t errorSize) {
    files->clear();
    std::string folder = outDir;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    for (const char* in : inputs) {
        std::string name = in;
        size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name = name.substr(slash + 1);
        size_t dot = name.find_last_of('.');
        std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
        const char* ending = format;
        if (!ending) ending = dot == std::string::npos || dot == 0 ? nullptr : writtenEnding(name.substr(dot + 1));
        if (!ending || (strcmp(ending, "webp") == 0 && !canWriteWebp())) ending = "png";
        BatchFile f;
        f.in = in;
        f.out = folder + "/" + stem + suffix + "." + ending;
        f.status = -1;
        for (const BatchFile& other : *files)
            if (other.out == f.out) {
                snprintf(error, errorSize, "%s and %s would both be written to %s", other.in.c_str(), in, f.out.c_str());
                return false;
            }
        if (f.out == f.in || sameFile(f.out.c_str(), f.in.c_str())) {
            snprintf(error, errorSize, "%s would be written over itself (give --suffix or another --out-dir)", in);
            return false;
        }
        files->push_back(f);
    }
    return true;
}
