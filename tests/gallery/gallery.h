// The toolkit gallery: one window that hosts every control kind the way the main dialog lays them
// out, with the real artwork, for looking at the skin and for a screenshot in the tests.
#pragma once
#include <windows.h>
#include <stdint.h>

// Bitmap resources 101..175 of the skin; a missing one is replaced by a plain stand-in of the
// documented size so that the gallery still shows every control.
HBITMAP galleryBitmap(int id);
void galleryLoadBitmaps(HINSTANCE instance);
void galleryDeleteBitmaps();

// The preview window's picture: a small landscape drawn in code (152 x 150).
HBITMAP galleryPreviewPicture();

// Copies the window's client area from the screen and writes it as a 24-bit BMP file.
bool galleryCaptureWindow(HWND hwnd, const char* path);
