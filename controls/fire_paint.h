// Device-context side shared by the fire label and the fire slider: reading a picture into a
// byte buffer, making a frame bitmap from packed rows, drawing the value text into an image, and
// the level cycle both kinds run on timer 1.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "controls/fire_frame.h"
#include "controls/toolkit.h"

// Pixels of bmp as blue, green, red, top row first, w x h (packed rows); pixels the bitmap
// does not cover (or all of them, without a bitmap) are black.
void readBitmapBgr(HBITMAP bmp, int32_t w, int32_t h, uint8_t* out);

// The header of a frame of w x h at 8 or 24 bits per pixel, bottom row first; the colour table
// is left as it is.
void setFrameHeader(FireBitmapInfo* bmi, int32_t w, int32_t h, int32_t bitsPerPixel);

// A device-dependent bitmap made from packed rows (w or 3w bytes) described by bmi. Rows that are
// not a multiple of 4 bytes go through a padded copy. Null when it cannot be made.
HBITMAP makeFrameBitmap(HDC dc, const FireBitmapInfo* bmi, const uint8_t* packed);

// The slider's value text drawn red on black into an image wide enough for any int32 value.
struct ValueText {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
    TextImage image;
};
bool drawValueText(HDC windowDC, const ControlDesc* d, ValueText* text);
void releaseValueText(ValueText* text);

// Level cycle of the animated kinds. Paint: true when the still picture is due (level <= 0; the
// timer is stopped); otherwise starts the timer the first time, clearing the heat.
bool fireCyclePaint(ControlDesc* d, HWND hwnd);
// After a tick's frame: lowers a dying level; at 0 stops the animation and repaints.
void fireCycleTick(ControlDesc* d, HWND hwnd);

void fireRepaint(HWND hwnd);
void fireNotify(const ControlDesc* d);
