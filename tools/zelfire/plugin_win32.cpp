// The module as a host loads it: "ZelVedu2.8bf" from beside the program (or the file --plugin
// names) through LoadLibrary, its ENTRYPOINT through GetProcAddress.
#include <windows.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include "tools/zelfire/zelfire.h"

static const char moduleFileName[] = "ZelVedu2.8bf";

FilterEntryProc pluginOpen(const char* path, char* error, size_t errorSize) {
    char beside[MAX_PATH + sizeof moduleFileName];
    if (!path) {
        DWORD n = GetModuleFileNameA(nullptr, beside, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) {
            snprintf(error, errorSize, "cannot find the program's own folder");
            return nullptr;
        }
        char* cut = beside + n;
        while (cut > beside && cut[-1] != '\\' && cut[-1] != '/') cut--;
        memcpy(cut, moduleFileName, sizeof moduleFileName);
        path = beside;
    }
    HMODULE module = LoadLibraryA(path);
    if (!module) {
        snprintf(error, errorSize, "%s: cannot load the filter module (Windows error %lu)", path,
                 (unsigned long)GetLastError());
        return nullptr;
    }
    FARPROC proc = GetProcAddress(module, "ENTRYPOINT");
    if (!proc) {
        snprintf(error, errorSize, "%s: the module exports no ENTRYPOINT", path);
        FreeLibrary(module);
        return nullptr;
    }
    // The module stays loaded for the life of the program, as a host keeps it.
    return (FilterEntryProc)(void (*)(void))proc;
}

// Final renders go through the loaded module, which keeps its own state.
void pluginPrepareRun() {}
