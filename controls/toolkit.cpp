// The toolkit's foundation: its module-wide state, the registration of the five window classes,
// the creation functions, the hover protocol every class shares, the shaped hit test, and the
// bitmap helpers the painting units use.
#include "controls/toolkit.h"
#include "controls/toolkit_internal.h"

#include <stdlib.h>
#include <string.h>
#include "engine/numeric.h"

// A program that shows controls without an engine draws from a sequence of the toolkit's own,
// which starts where the engine's does.
static uint32_t ownRandom = 1;
static int32_t ownSourceOffset[2];
ToolkitState toolkit = {nullptr, 0, 1, nullptr, {0}, 0, 0, 0, 0, &ownRandom, &ownSourceOffset[0], &ownSourceOffset[1]};
uint8_t rampTable[256][4];

HBRUSH toolkitEnsureBrush() {
    if (!toolkit.toolkitBrush) toolkit.toolkitBrush = CreateSolidBrush(RGB(0, 0, 0));
    return toolkit.toolkitBrush;
}

int32_t toolkitRand() { return fireRand(*toolkit.random); }

// ---------------------------------------------------------------------------------------------
// Hover protocol and shaped hit test

// Windows of this toolkit ask for no leave notification: the window the pointer comes from is
// repainted at once with leavePending set, and that paint drops its hover look.
void hoverProtocol(HWND self, bool storeSelf) {
    if (toolkit.hoverWindow != self && toolkit.hoverWindow && IsWindow(toolkit.hoverWindow)) {
        toolkit.leavePending = 1;
        repaintNow(toolkit.hoverWindow);
    }
    toolkit.hoverWindow = storeSelf ? self : nullptr;
}

// The images carry their key colour in the top-left pixel; the pointer is over the shape when the
// screen pixel under it differs. A position outside the window (possible while the mouse is
// captured) has no screen pixel and counts as over the shape.
bool pointerOverShape(HWND hwnd, int x, int y) {
    RECT client;
    if (!GetClientRect(hwnd, &client)) return true;
    if (x < client.left || y < client.top || x >= client.right || y >= client.bottom) return true;
    HDC dc = GetDC(hwnd);
    if (!dc) return true;
    COLORREF key = GetPixel(dc, 0, 0);
    COLORREF here = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    if (here == CLR_INVALID) return true;
    return here != key;
}

// ---------------------------------------------------------------------------------------------
// Drawing helpers

void repaintNow(HWND hwnd) {
    if (!hwnd) return;
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

SIZE bitmapSize(HBITMAP bitmap) {
    SIZE s = {0, 0};
    BITMAP info;
    if (bitmap && GetObjectA(bitmap, sizeof info, &info) == (int)sizeof info && info.bmWidth > 0 && info.bmHeight != 0) {
        s.cx = info.bmWidth;
        s.cy = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    }
    return s;
}

void blitBitmap(HDC dc, int x, int y, int w, int h, HBITMAP bitmap) {
    SIZE s = bitmapSize(bitmap);
    if (s.cx < w) w = s.cx;
    if (s.cy < h) h = s.cy;
    if (w <= 0 || h <= 0) return;
    HDC source = CreateCompatibleDC(dc);
    if (!source) return;
    HGDIOBJ previous = SelectObject(source, bitmap);
    BitBlt(dc, x, y, w, h, source, 0, 0, SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
}

// Pictures larger than this are not read pixel by pixel (the toolkit's images are small).
static const int64_t maxReadPixels = 16 * 1024 * 1024;

uint32_t* readBitmapPixels(HBITMAP bitmap, int* w, int* h) {
    *w = *h = 0;
    SIZE s = bitmapSize(bitmap);
    if (s.cx <= 0 || s.cy <= 0 || (int64_t)s.cx * s.cy > maxReadPixels) return nullptr;
    uint32_t* pixels = (uint32_t*)malloc((size_t)s.cx * (size_t)s.cy * 4);
    if (!pixels) return nullptr;
    BITMAPINFO bmi;
    memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = s.cx;
    bmi.bmiHeader.biHeight = -s.cy; // top row first
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    int rows = GetDIBits(screen, bitmap, 0, (UINT)s.cy, pixels, &bmi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != s.cy) {
        free(pixels);
        return nullptr;
    }
    for (int64_t i = 0; i < (int64_t)s.cx * s.cy; i++) pixels[i] &= 0x00FFFFFFu;
    *w = s.cx;
    *h = s.cy;
    return pixels;
}

bool backBufferOpen(BackBuffer* b, int w, int h) {
    memset(b, 0, sizeof *b);
    if (w <= 0 || h <= 0) return false;
    BITMAPINFO bmi;
    memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    b->dc = CreateCompatibleDC(nullptr);
    if (!b->dc) return false;
    b->bitmap = CreateDIBSection(b->dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!b->bitmap || !bits) {
        if (b->bitmap) DeleteObject(b->bitmap);
        DeleteDC(b->dc);
        memset(b, 0, sizeof *b);
        return false;
    }
    b->previous = SelectObject(b->dc, b->bitmap);
    b->bits = (uint32_t*)bits;
    b->width = w;
    b->height = h;
    memset(b->bits, 0, (size_t)w * (size_t)h * 4);
    return true;
}

void backBufferClose(BackBuffer* b) {
    if (!b->dc) return;
    SelectObject(b->dc, b->previous);
    DeleteObject(b->bitmap);
    DeleteDC(b->dc);
    memset(b, 0, sizeof *b);
}

// ---------------------------------------------------------------------------------------------
// Registration: class style 0, no class extra bytes, no menu. Registering a class that exists
// already fails quietly; the result is 1 either way.

static int registerClass(HINSTANCE instance, const char* name, WNDPROC procedure, int extraBytes, LPCSTR cursor,
                         HBRUSH background) {
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = 0;
    wc.lpfnWndProc = procedure;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = extraBytes;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, cursor);
    wc.hbrBackground = background;
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
    return 1;
}

int registerInterfaceControl(HINSTANCE instance) {
    return registerClass(instance, "Interface Control", interfaceControlProc, 4, (LPCSTR)IDC_ARROW, nullptr);
}
int registerInterfaceContainer(HINSTANCE instance) {
    return registerClass(instance, "Interface Contaner", containerProc, 4, (LPCSTR)IDC_ARROW, toolkitEnsureBrush());
}
int registerRotationRect(HINSTANCE instance) {
    return registerClass(instance, "RotationRect", rotationProc, 0, (LPCSTR)IDC_ARROW, nullptr);
}
int registerPreviewContainer(HINSTANCE instance) {
    return registerClass(instance, "Preview Contaner", previewProc, 4, (LPCSTR)IDC_SIZEALL, toolkitEnsureBrush());
}
int registerPaletteEditor(HINSTANCE instance) {
    return registerClass(instance, "Interface Contaner Palete", paletteEditorProc, 4, (LPCSTR)IDC_ARROW,
                         toolkitEnsureBrush());
}

void registerToolkitClasses(HINSTANCE instance) {
    toolkitEnsureBrush();
    registerInterfaceControl(instance);
    registerInterfaceContainer(instance);
    registerRotationRect(instance);
    registerPreviewContainer(instance);
    registerPaletteEditor(instance);
}

// ---------------------------------------------------------------------------------------------
// Creation. The descriptor travels as the creation parameter (the creation messages find it
// there) and is attached to the window's user data once the window exists.

static HMENU childId(int32_t id) { return (HMENU)(INT_PTR)id; }

HWND createControl(ControlDesc* desc, HWND parent, HINSTANCE instance) {
    HWND hwnd = CreateWindowExA(0, "Interface Control", "", WS_CHILD | WS_VISIBLE, desc->x, desc->y, desc->width,
                                desc->height, parent, childId(desc->id), instance, desc);
    desc->hwnd = hwnd;
    desc->parent = parent;
    attachDesc(hwnd, desc);
    if (desc->kind == kindFireLabel) desc->timerRunning = 0;
    return hwnd;
}

HWND createContainer(ContainerDesc* desc, HWND parent, HINSTANCE instance) {
    DWORD style = (DWORD)desc->extraStyle | WS_CHILD | (desc->mode != containerPlain ? WS_VISIBLE : 0);
    HWND hwnd = CreateWindowExA(0, "Interface Contaner", "", style, desc->x, desc->y, desc->width, desc->height, parent,
                                childId(desc->id), instance, desc);
    desc->hwnd = hwnd;
    desc->parent = parent;
    attachDesc(hwnd, desc);
    return hwnd;
}

HWND createPreview(PreviewDesc* desc, HWND parent, HINSTANCE instance) {
    DWORD style = (DWORD)desc->extraStyle | WS_CHILD | (desc->visible ? WS_VISIBLE : 0);
    HWND hwnd = CreateWindowExA(0, "Preview Contaner", "", style, desc->x, desc->y, desc->width, desc->height, parent,
                                childId(desc->id), instance, desc);
    desc->hwnd = hwnd;
    desc->parent = parent;
    attachDesc(hwnd, desc);
    return hwnd;
}

HWND createRotation(RotationDesc* desc, HWND parent, HINSTANCE instance) {
    HWND hwnd = CreateWindowExA(0, "RotationRect", "", WS_CHILD | WS_VISIBLE, desc->x, desc->y, desc->width,
                                desc->height, parent, childId(desc->id), instance, desc);
    desc->angle = 0;
    desc->tilt = 0;
    desc->turns = 0;
    desc->beadX = desc->width / 2;
    desc->beadY = desc->height / 2;
    desc->hwnd = hwnd;
    desc->parent = parent;
    attachDesc(hwnd, desc);
    return hwnd;
}
