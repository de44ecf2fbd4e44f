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

// Names of files that do not exist yet are compared as the system compares them: Windows
// ignores the case of letters.
bool sameName(const std::string& a, const std::string& b) {
#ifdef _WIN32
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
    return true;
#else
    return a == b;
#endif
}

} // namespace

bool planBatch(const std::vector<const char*>& inputs, const char* outDir, const char* suffix, const char* format,
               bool fireOnly, std::vector<BatchFile>* files, char* error, size_t errorSize) {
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
        if (fireOnly && (strcmp(ending, "jpg") == 0 || strcmp(ending, "jpeg") == 0)) {
            snprintf(error, errorSize,
                     "--fire-only: %s would be written as JPEG, which holds no transparency; give --format png, webp, "
                     "tif or bmp",
                     in);
            return false;
        }
        BatchFile f;
        f.in = in;
        f.out = folder + "/" + stem + suffix + "." + ending;
        f.status = -1;
        files->push_back(f);
    }
    // Before anything is rendered: no output may be one of the batch's inputs (by the file itself,
    // whatever name reaches it), and no two outputs may land on one file. The renders run at once,
    // so either would lose a user's file or leave one whose content depends on which ran first.
    for (size_t i = 0; i < files->size(); i++) {
        const BatchFile& f = (*files)[i];
        for (const BatchFile& other : *files) {
            if (!sameName(f.out, other.in) && !sameFile(f.out.c_str(), other.in.c_str())) continue;
            if (&other == &f)
                snprintf(error, errorSize, "%s would be written over itself (give --suffix or another --out-dir)", f.in.c_str());
            else
                snprintf(error, errorSize,
                         "%s is an input of this batch and would be written over by the render of %s (give --suffix or "
                         "another --out-dir)",
                         other.in.c_str(), f.in.c_str());
            return false;
        }
        for (size_t j = 0; j < i; j++) {
            const BatchFile& other = (*files)[j];
            if (!sameName(f.out, other.out) && !sameFile(f.out.c_str(), other.out.c_str())) continue;
            snprintf(error, errorSize, "%s and %s would both be written to %s", other.in.c_str(), f.in.c_str(),
                     f.out.c_str());
            return false;
        }
    }
    return true;
}
