// A host that only identifies itself to the module: it loads ZelVedu2.8bf (beside itself or the
// path given), runs the parameters selector and prints the new block's hostFlag. It is built
// once per version resource (see windows.cmake) so the module reads real version information.
#include <windows.h>
#include <stdio.h>
#include <string>
#include "engine/settings.h"
#include "filterhost/filter_host.h"

int main(int argc, char** argv) {
    std::string path;
    if (argc > 1) {
        path = argv[1];
    } else {
        char self[MAX_PATH] = {0};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        path = self;
        size_t slash = path.find_last_of("\\/");
        path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "ZelVedu2.8bf";
    }
    HMODULE module = LoadLibraryA(path.c_str());
    FilterEntryProc entry = module ? (FilterEntryProc)(void*)GetProcAddress(module, "ENTRYPOINT") : nullptr;
    if (!entry) {
        printf("cannot load %s (error %lu)\n", path.c_str(), GetLastError());
        return 2;
    }
    TestHost host;
    host.entry = entry;
    host.image = makeTestImage(4, 3, 3, 1);
    testHostSetUp(host);
    int16_t result = testHostCall(host, filterSelectorParameters);
    const uint8_t* block = testHostBlock(host);
    if (result != 0 || !block) {
        printf("parameters selector failed: %d\n", result);
        return 2;
    }
    printf("hostFlag %d\n", block[blockHostFlag]);
    return 0;
}
