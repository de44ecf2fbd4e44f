// The module as a host loads it: "ZelVedu2.8bf" from beside the program (or the file --plugin
// names) through LoadLibrary, its ENTRYPOINT through GetProcAddress. When loading fails the user
// learns what to do, not a Windows error number: the file is missing, or it is built for the
// other processor width and the other zelfire.exe must load it.
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include "apps/zelfire/zelfire.h"

static const char moduleFileName[] = "ZelVedu2.8bf";

// 32 or 64 for a Windows module of that width, -1 for another processor, 0 for no module at all
// (read from the PE header's machine field).
static int moduleBits(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    unsigned char dos[64], pe[6];
    int bits = 0;
    if (fread(dos, 1, sizeof dos, f) == sizeof dos && dos[0] == 'M' && dos[1] == 'Z') {
        long at = (long)(dos[60] | dos[61] << 8 | dos[62] << 16 | (unsigned long)dos[63] << 24);
        if (at > 0 && fseek(f, at, SEEK_SET) == 0 && fread(pe, 1, sizeof pe, f) == sizeof pe &&
            memcmp(pe, "PE\0\0", 4) == 0) {
            unsigned machine = pe[4] | pe[5] << 8;
            bits = machine == 0x014C ? 32 : machine == 0x8664 ? 64 : -1;
        }
    }
    fclose(f);
    return bits;
}

FilterEntryProc pluginOpen(const char* path, char* error, size_t errorSize) {
    char beside[MAX_PATH + sizeof moduleFileName];
    const bool besideProgram = path == nullptr;
    if (besideProgram) {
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
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (besideProgram) snprintf(error, errorSize, "%s not found beside zelfire.exe (or give --plugin)", moduleFileName);
        else snprintf(error, errorSize, "%s: not found", path);
        return nullptr;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        snprintf(error, errorSize, "%s: is a folder, not the filter module", path);
        return nullptr;
    }
    HMODULE module = LoadLibraryA(path);
    if (!module) {
        DWORD code = GetLastError();
        const int programBits = (int)sizeof(void*) * 8, bits = moduleBits(path);
        if (bits == 32 && programBits == 64)
            snprintf(error, errorSize, "%s: this module is for 32-bit hosts; use the x86 zelfire.exe", path);
        else if (bits == 64 && programBits == 32)
            snprintf(error, errorSize, "%s: this module is for 64-bit hosts; use the x64 zelfire.exe", path);
        else if (bits == -1)
            snprintf(error, errorSize, "%s: this module is for another kind of processor", path);
        else if (bits == 0)
            snprintf(error, errorSize, "%s: not a filter module (not a Windows library at all)", path);
        else if (code == ERROR_MOD_NOT_FOUND)
            snprintf(error, errorSize, "%s: a library the module needs is missing on this system", path);
        else if (code == ERROR_ACCESS_DENIED)
            snprintf(error, errorSize, "%s: permission denied", path);
        else
            snprintf(error, errorSize, "%s: the module cannot be loaded (it may be damaged)", path);
        return nullptr;
    }
    FARPROC proc = GetProcAddress(module, "ENTRYPOINT");
    if (!proc) {
        snprintf(error, errorSize, "%s: not a filter module (it has no ENTRYPOINT)", path);
        FreeLibrary(module);
        return nullptr;
    }
    // The module stays loaded for the life of the program, as a host keeps it.
    return (FilterEntryProc)(void (*)(void))proc;
}

// Final renders go through the loaded module, which keeps its own state.
void pluginPrepareRun() {}

// The loaded module keeps its engine buffers until it unloads; only its handles are the host's.
void pluginReleaseRun(TestHost& host) { releaseModuleHandles(host); }

// The module shows its own dialog, as it does in an image editor.
bool pluginHasDialog() { return true; }
