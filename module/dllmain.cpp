// The library entry: remembers the module instance for the resource loads and accepts every
// notification.
#include <windows.h>
#include "host/module_win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) moduleInstance = instance;
    return TRUE;
}
