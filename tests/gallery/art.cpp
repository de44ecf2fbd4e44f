// The gallery's pictures: the skin's bitmap resources (with a plain stand-in for any id the
// program was built without), the preview picture drawn in code, and the screenshot writer.
#include "tests/gallery/gallery.h"

#include <stdio.h>
#include <string.h>

// Holds the skin's bitmaps 101..175 in one array indexed by id minus firstBitmapId.
// galleryLoadBitmaps fills the array from the module's resources and calls standIn for any id that
// fails to load, galleryBitmap hands out the stored handles, and galleryDeleteBitmaps frees them.
// Before loading, or after deleting, every lookup returns null. galleryPreviewPicture paints a
// separate 152 x 150 bitmap that the caller owns. galleryCaptureWindow copies a window's client
// area into a 24-bit DIB section and writes it out behind a BMP header built byte by byte.
enum { firstBitmapId = 101, lastBitmapId = 175, bitmapCount = lastBitmapId - firstBitmapId + 1 };

// One slot per id, zero as a static until loading; a slot stays null only when both the resource
// and standIn fail.
static HBITMAP bitmaps[bitmapCount];

// An inclusive id range first..last whose images all share one width and height.
struct BitmapSize {
    int first, last, width, height;
};
// Sizes of the skin's images, for the stand-ins.
static const BitmapSize bitmapSizes[] = {
    {101, 101, 92, 64},  {102, 102, 92, 35},  {103, 108, 84, 30},  {109, 109, 160, 30}, {110, 122, 80, 8},
    {123, 125, 10, 10},  {129, 131, 40, 15},  {132, 133, 25, 100}, {134, 134, 20, 20},  {136, 138, 25, 20},
    {139, 139, 125, 20}, {140, 145, 77, 31},  {146, 155, 70, 16},  {156, 158, 80, 8},   {159, 161, 93, 35},
    {162, 163, 60, 60},  {164, 164, 17, 17},  {165, 167, 20, 20},  {168, 168, 176, 30}, {169, 169, 92, 30},
    {170, 175, 30, 30},
};

// A stand-in: black key colour around a plate whose colour follows the id.
static HBITMAP standIn(int id) {
    // Ids in no range keep 16 x 16, for example 126..128 and 135; the loop never stops early, so
    // if ranges overlapped the last match would win.
    int w = 16, h = 16;
    for (const BitmapSize& s : bitmapSizes)
        if (id >= s.first && id <= s.last) {
            w = s.width;
            h = s.height;
        }
    // The bitmap is made compatible with the screen DC, because one made from a fresh memory DC
    // would be monochrome; the screen DC is released once both exist.
    HDC screen = GetDC(nullptr);
    HBITMAP b = CreateCompatibleBitmap(screen, w, h);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    // On failure the caller still gets the bitmap, unpainted, or null if it was never made.
    if (!b || !dc) {
        if (dc) DeleteDC(dc);
        return b;
    }
    HGDIOBJ old = SelectObject(dc, b);
    RECT all = {0, 0, w, h};
    // Black fills everything first, then the plate covers all but the top row and the left column,
    // which leaves a one-pixel black edge.
    FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    // For id 101 this gives RGB(117, 113, 101); the channels always stay within 60..219, 40..159
    // and 30..129.
    HBRUSH plate = CreateSolidBrush(RGB(60 + (id * 37) % 160, 40 + (id * 53) % 120, 30 + (id * 71) % 100));
    RECT inner = {1, 1, w, h};
    FillRect(dc, &inner, plate);
    DeleteObject(plate);
    // The original bitmap is put back so the returned bitmap is not left selected into the DC
    // being deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    return b;
}

void galleryLoadBitmaps(HINSTANCE instance) {
    for (int i = 0; i < bitmapCount; i++) {
        bitmaps[i] = LoadBitmapA(instance, MAKEINTRESOURCEA(firstBitmapId + i));
        // A missing resource still gets a bitmap of its listed size, so every control built from
        // it has something to draw.
        if (!bitmaps[i]) bitmaps[i] = standIn(firstBitmapId + i);
    }
}

void galleryDeleteBitmaps() {
    for (HBITMAP& b : bitmaps) {
        // Resetting each slot to null makes a second call harmless, and later lookups return null.
        if (b) DeleteObject(b);
        b = nullptr;
    }
}

HBITMAP galleryBitmap(int id) {
    // Any id outside 101..175, including 0, yields null instead of reading past the array.
    if (id < firstBitmapId || id > lastBitmapId) return nullptr;
    return bitmaps[id - firstBitmapId];
}

// Evening sky, a low sun and dark hills: bright parts for flames to catch on.
HBITMAP galleryPreviewPicture() {
    const int w = 152, h = 150;
    HDC screen = GetDC(nullptr);
    HBITMAP b = CreateCompatibleBitmap(screen, w, h);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!b || !dc) {
        if (dc) DeleteDC(dc);
        return b;
    }
    HGDIOBJ old = SelectObject(dc, b);
    // The sky is drawn as one-pixel rows: row 0 is RGB(40, 30, 120) and row 149 is RGB(189, 104,
    // 46); each row makes and deletes its own brush.
    for (int y = 0; y < h; y++) {
        RECT row = {0, y, w, y + 1};
        HBRUSH brush = CreateSolidBrush(RGB(40 + y, 30 + y / 2, 120 - y / 2));
        FillRect(dc, &row, brush);
        DeleteObject(brush);
    }
    HBRUSH sun = CreateSolidBrush(RGB(255, 230, 150));
    HGDIOBJ oldBrush = SelectObject(dc, sun);
    // The null pen drops outlines, so the sun and the hills show only their brush fills.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    // The sun is a 40 x 40 circle centred at (110, 70).
    Ellipse(dc, 90, 50, 130, 90);
    HBRUSH hills = CreateSolidBrush(RGB(25, 20, 30));
    SelectObject(dc, hills);
    // The ridge closes along both sides and the bottom edge, so everything under it is filled.
    POINT ridge[] = {{0, 150}, {0, 105}, {30, 90}, {60, 108}, {95, 85}, {130, 100}, {152, 92}, {152, 150}};
    Polygon(dc, ridge, (int)(sizeof ridge / sizeof ridge[0]));
    // Pen and brushes are restored before the sun and hills brushes are deleted, so neither is
    // still selected when it is deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(sun);
    DeleteObject(hills);
    SelectObject(dc, old);
    DeleteDC(dc);
    return b;
}

// Little-endian fields of the BMP file header and info header.
static void put16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
// Writes the low half first, giving four little-endian bytes.
static void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

bool galleryCaptureWindow(HWND hwnd, const char* path) {
    RECT client;
    GetClientRect(hwnd, &client);
    // The client rectangle starts at 0,0, so right and bottom are the width and height; an empty
    // client area returns false before any GDI object is made.
    int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0) return false;
    BITMAPINFO bmi;
    memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = h; // bottom row first, as the file stores it
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC windowDC = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(windowDC);
    // The DIB section's memory at bits is laid out like the file's pixel array, so it can be
    // written straight out.
    HBITMAP shot = CreateDIBSection(windowDC, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (memory && shot && bits) {
        HGDIOBJ old = SelectObject(memory, shot);
        BitBlt(memory, 0, 0, w, h, windowDC, 0, 0, SRCCOPY);
        // Flushes the batched BitBlt so the pixels are in bits before they are read.
        GdiFlush();
        SelectObject(memory, old);
        // Each row is padded to a multiple of four bytes, the same rule the DIB uses: w = 5 gives
        // 15 bytes rounded up to 16.
        uint32_t stride = ((uint32_t)w * 3 + 3) & ~3u;
        uint32_t imageSize = stride * (uint32_t)h;
        // 54 bytes: the 14-byte file header followed by the 40-byte info header.
        uint8_t header[54];
        memset(header, 0, sizeof header);
        header[0] = 'B';
        header[1] = 'M';
        put32(header + 2, 54 + imageSize); // file size
        put32(header + 10, 54);            // offset of the pixels
        put32(header + 14, 40);            // info header size
        put32(header + 18, (uint32_t)w);
        put32(header + 22, (uint32_t)h);
        put16(header + 26, 1);  // planes
        put16(header + 28, 24); // bits per pixel
        put32(header + 34, imageSize);
        put32(header + 38, 2835); // 72 dpi
        put32(header + 42, 2835);
        FILE* f = fopen(path, "wb");
        if (f) {
            ok = fwrite(header, 1, sizeof header, f) == sizeof header && fwrite(bits, 1, imageSize, f) == imageSize;
            // fclose runs even after a failed write, and a failed close also makes ok false.
            ok = fclose(f) == 0 && ok;
        }
    }
    if (shot) DeleteObject(shot);
    if (memory) DeleteDC(memory);
    ReleaseDC(hwnd, windowDC);
    return ok;
}
