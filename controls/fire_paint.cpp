// Device-context side shared by the two flame-animated kinds (see fire_paint.h).
#include "controls/fire_paint.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "controls/fire_controls.h"
#include "controls/toolkit_internal.h"

// The output is cleared before anything is read, so a missing bitmap, a failed read or a smaller
// bitmap leaves black pixels. Only the overlap, min(w, bw) x min(h, bh), is copied. The pixel
// array from readBitmapPixels is released here with free.
void readBitmapBgr(HBITMAP bmp, int32_t w, int32_t h, uint8_t* out) {
    if (!out || w <= 0 || h <= 0) return;
    memset(out, 0, (size_t)w * (size_t)h * 3);
    int bw = 0, bh = 0;
    uint32_t* pixels = readBitmapPixels(bmp, &bw, &bh);
    if (!pixels) return;
    int32_t rows = h < bh ? h : bh, cols = w < bw ? w : bw;
    for (int32_t y = 0; y < rows; ++y) {
        const uint32_t* src = pixels + (size_t)y * (size_t)bw;
        uint8_t* dst = out + (size_t)y * (size_t)w * 3;
        for (int32_t x = 0; x < cols; ++x) {
            uint32_t c = src[x]; // 0x00RRGGBB
            dst[x * 3 + 0] = (uint8_t)c;
            dst[x * 3 + 1] = (uint8_t)(c >> 8);
            dst[x * 3 + 2] = (uint8_t)(c >> 16);
        }
    }
    free(pixels);
}

// Only the header is cleared, so a colour table filled earlier for the 8-bit label frame survives.
void setFrameHeader(FireBitmapInfo* bmi, int32_t w, int32_t h, int32_t bitsPerPixel) {
    BITMAPINFOHEADER& header = bmi->header;
    memset(&header, 0, sizeof header);
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = w;
    header.biHeight = h; // bottom row first
    header.biPlanes = 1;
    header.biBitCount = (WORD)bitsPerPixel;
    header.biCompression = BI_RGB;
}

// For w = 10 at 24 bits, rowBytes is 30, so each row is copied into a 32-byte stride. For w = 8 at
// 8 bits, rows are already aligned and the packed buffer is passed directly. The cast relies on
// the header being followed by the colour table in FireBitmapInfo.
HBITMAP makeFrameBitmap(HDC dc, const FireBitmapInfo* bmi, const uint8_t* packed) {
    const BITMAPINFOHEADER& header = bmi->header;
    int32_t w = header.biWidth, h = header.biHeight, bits = header.biBitCount;
    if (!packed || w <= 0 || h <= 0 || (bits != 8 && bits != 24)) return nullptr;
    size_t rowBytes = (size_t)w * (size_t)(bits / 8);
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(bmi);
    if (rowBytes % 4 == 0) return CreateDIBitmap(dc, &header, CBM_INIT, packed, info, DIB_RGB_COLORS);
    // The bitmap functions read rows padded to 4 bytes.
    size_t stride = (rowBytes + 3) & ~(size_t)3;
    uint8_t* padded = (uint8_t*)calloc((size_t)h, stride);
    if (!padded) return nullptr;
    for (int32_t r = 0; r < h; ++r) memcpy(padded + (size_t)r * stride, packed + (size_t)r * rowBytes, rowBytes);
    HBITMAP bitmap = CreateDIBitmap(dc, &header, CBM_INIT, padded, info, DIB_RGB_COLORS);
    free(padded);
    return bitmap;
}

// The widest value is eleven characters ("-2147483648"); the image holds that many average
// characters plus the two columns the copy reads beyond them.
static const int32_t valueTextChars = 11, maxCharWidth = 256, maxTextHeight = 1024;

bool drawValueText(HDC windowDC, const ControlDesc* d, ValueText* text) {
    memset(text, 0, sizeof *text);
    // The character width is clamped to 0 to 256 and the rows to 0 to 1024. With charWidth 7 the
    // width is 79. A larger textRect.right replaces the width only up to 2816.
    int32_t charWidth = d->charWidth < 0 ? 0 : d->charWidth > maxCharWidth ? maxCharWidth : d->charWidth;
    int32_t rows = d->textRect.bottom < 0 ? 0 : d->textRect.bottom > maxTextHeight ? maxTextHeight : d->textRect.bottom;
    if (rows == 0) return false;
    int32_t width = valueTextChars * charWidth + 2;
    if (width < d->textRect.right && d->textRect.right <= maxCharWidth * valueTextChars) width = d->textRect.right;
    char digits[16];
    // Sixteen bytes hold any int's decimal form, so count is the full digit count.
    int count = snprintf(digits, sizeof digits, "%d", (int)d->value);
    if (count <= 0) return false;

    BITMAPINFO bmi;
    memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -rows; // top row first
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    text->dc = CreateCompatibleDC(windowDC);
    if (!text->dc) return false;
    void* bits = nullptr;
    text->bitmap = CreateDIBSection(text->dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Clean-up goes through releaseValueText, which also deletes the device context created above.
    if (!text->bitmap || !bits) {
        releaseValueText(text);
        return false;
    }
    text->previous = SelectObject(text->dc, text->bitmap);
    memset(bits, 0, (size_t)width * (size_t)rows * 4); // black, textRect included
    // The window's current font is used, the same font GetTextMetricsA measured for charWidth at
    // creation.
    HGDIOBJ font = windowDC ? GetCurrentObject(windowDC, OBJ_FONT) : nullptr;
    HGDIOBJ previousFont = font ? SelectObject(text->dc, font) : nullptr;
    SetTextColor(text->dc, RGB(255, 0, 0));
    SetBkColor(text->dc, RGB(0, 0, 0));
    SetBkMode(text->dc, OPAQUE);
    TextOutA(text->dc, 0, 0, digits, count);
    // Drawing is flushed before the caller reads the section's bits directly.
    GdiFlush();
    if (previousFont) SelectObject(text->dc, previousFont);

    text->image.pixels = (const uint8_t*)bits;
    text->image.width = width;
    text->image.height = rows;
    text->image.stride = (ptrdiff_t)width * 4;
    // Only the drawn digits are read; for "-42" at charWidth 7 that is 23 columns. On success the
    // caller owns the context and bitmap until releaseValueText.
    text->image.columns = count * charWidth + 2;
    text->image.rows = rows;
    return true;
}

// The previous object is selected back before the bitmap is deleted. Zeroing the record makes a
// second call do nothing.
void releaseValueText(ValueText* text) {
    if (text->dc && text->previous) SelectObject(text->dc, text->previous);
    if (text->bitmap) DeleteObject(text->bitmap);
    if (text->dc) DeleteDC(text->dc);
    memset(text, 0, sizeof *text);
}

// A return of true tells the caller to draw the still picture. The heat is cleared only when the
// timer was not running, so a paint during the animation leaves the flames as they are. Only W x H
// heat bytes are cleared.
bool fireCyclePaint(ControlDesc* d, HWND hwnd) {
    FireAnim& a = d->anim;
    if (a.level <= 0) {
        KillTimer(hwnd, fireTimerId);
        d->timerRunning = 0;
        return true;
    }
    if (!d->timerRunning) {
        size_t bytes = fireBufferBytes(a.width, a.height, 1);
        if (a.heat && bytes) memset(a.heat, 0, bytes);
        SetTimer(hwnd, fireTimerId, fireTimerPeriod, nullptr);
        d->timerRunning = 1;
    }
    return false;
}

void fireCycleTick(ControlDesc* d, HWND hwnd) {
    FireAnim& a = d->anim;
    // Widening to 64 bits keeps level - 2 from overflowing at the int32 minimum.
    int64_t level = a.level; // a caller may store any value
    // A level above H (hover or pressed) holds. A lower one falls by 2 a tick: after a leave with
    // H = 20 the level is 10, which reaches 0 after 5 ticks.
    if (level <= a.height) level -= 2;
    if (level <= 0) {
        d->state = stateNormal;
        a.level = 0;
        KillTimer(hwnd, fireTimerId);
        d->timerRunning = 0;
        // The repaint reaches fireCyclePaint with level 0, which draws the still picture.
        fireRepaint(hwnd);
    } else {
        a.level = (int32_t)level;
    }
}

// The background is not erased, since each paint covers the whole control.
void fireRepaint(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

// The message is posted, so this returns without waiting for the parent to handle it.
void fireNotify(const ControlDesc* d) { PostMessageA(d->parent, WM_COMMAND, commandParam(d->id), 0); }
