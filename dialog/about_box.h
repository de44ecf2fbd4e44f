// The About box: the product artwork, the project's web site, and the switches for the dialog's
// flames and sound.
#pragma once
#include <windows.h>

// The About box, modal, owned by the main dialog; its result (1 close or Enter, 2 Escape).
INT_PTR runAboutBox(HWND owner);

// The web site the About box opens.
extern const char projectHomePage[];
