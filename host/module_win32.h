// The library's module instance, for the Windows units: every resource the module loads
// (strings, templates, bitmaps) comes from it.
#pragma once
#include <windows.h>

// Set by DllMain when a process attaches the library; never changes afterwards.
extern HINSTANCE moduleInstance;
