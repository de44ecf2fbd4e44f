// What the toolkit's window-class units share among themselves: the window procedures that the
// registration installs, and small drawing helpers that never read or write past a bitmap's
// real size whatever a descriptor says.
#pragma once
#include "controls/toolkit.h"

LRESULT CALLBACK interfaceControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK containerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK rotationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK previewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK paletteEditorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The descriptor attached to a window (null during the creation messages).
template <typename Desc> inline Desc* descOf(HWND hwnd) {
    return reinterpret_cast<Desc*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}
inline void attachDesc(HWND hwnd, void* desc) {
    if (hwnd) SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(desc));
}

// Pointer position of a mouse message: two signed 16-bit values.
inline int pointerX(LPARAM lParam) { return (int)(int16_t)(uint16_t)(lParam & 0xFFFF); }
inline int pointerY(LPARAM lParam) { return (int)(int16_t)(uint16_t)((lParam >> 16) & 0xFFFF); }

// WM_COMMAND's first parameter: the identifier in the low word, 0 in the high word.
inline WPARAM commandParam(int32_t id) { return (WPARAM)(uint16_t)id; }

// Invalidate and paint at once.
void repaintNow(HWND hwnd);

// Width and height of a bitmap; 0 x 0 when the handle is not a bitmap.
SIZE bitmapSize(HBITMAP bitmap);

// Copies the part of the bitmap's top-left w x h corner that exists to dc at (x, y).
void blitBitmap(HDC dc, int x, int y, int w, int h, HBITMAP bitmap);

// A bitmap's pixels as 0x00RRGGBB, top row first; *w and *h receive its size. Returns null when
// the bitmap cannot be read. The caller frees the block with free().
uint32_t* readBitmapPixels(HBITMAP bitmap, int* w, int* h);

// A 32-bit top-down back buffer selected into a memory device context.
struct BackBuffer {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
    uint32_t* bits; // 0x00RRGGBB, top row first
    int width, height;
};
// Makes a back buffer of w x h (both at least 1); false when it cannot be made.
bool backBufferOpen(BackBuffer* b, int w, int h);
void backBufferClose(BackBuffer* b);
