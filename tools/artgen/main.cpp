// artgen: writes the skin's bitmaps (resources/bitmaps/<id>.bmp) and the resource script that
// embeds them (resources/bitmaps.rc). Usage: artgen [resources folder]; default: the source tree's.
#include <stdio.h>
#include <sys/stat.h>
#include <string>
#include "tools/artgen/artwork.h"

#ifdef _WIN32
#include <direct.h>
static int makeFolder(const char* path) { return _mkdir(path); }
#else
static int makeFolder(const char* path) { return mkdir(path, 0777); }
#endif

// Writes to a temporary name and replaces the file only when every byte is written.
static bool writeFile(const std::string& path, const void* data, size_t size) {
    std::string temp = path + ".tmp";
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, size, f) == size;
    ok = (fclose(f) == 0) && ok;
    if (ok) {
        remove(path.c_str()); // rename does not replace on Windows
        ok = rename(temp.c_str(), path.c_str()) == 0;
    }
    if (!ok) remove(temp.c_str());
    if (!ok) fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
    return ok;
}

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : ZEL_SOURCE_DIR "/resources";
    std::string bitmaps = folder + "/bitmaps";
    makeFolder(folder.c_str());
    makeFolder(bitmaps.c_str());
    bool ok = true;
    std::vector<ArtworkFile> files = generateArtwork();
    for (const ArtworkFile& f : files)
        ok = writeFile(bitmaps + "/" + artworkFileName(f.id), f.bytes.data(), f.bytes.size()) && ok;
    std::string script = artworkResourceScript();
    ok = writeFile(folder + "/bitmaps.rc", script.data(), script.size()) && ok;
    printf("%s %d bitmaps and bitmaps.rc in %s\n", ok ? "wrote" : "FAILED writing", (int)files.size(), folder.c_str());
    return ok ? 0 : 1;
}
