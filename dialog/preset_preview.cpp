// The open dialog's extension: while the user walks through the files, the selected preset burns
// in a small window on a substitute image (the words FIRE LOAD of bitmap 188). It renders with the
// module's engine itself (pluginEngine, its preview carrying on the random sequence): the preset
// is loaded into the engine's working settings for as long as the dialog is open, and the preview
// frames render the substitute image; the settings, the palette, the scales and the source offset
// are put back when it closes.
#include <windows.h>
#include <commdlg.h>
#include <stdlib.h>
#include <string.h>
#include "dialog/dialog_internal.h"
#include "dialog/preset_dialogs.h"
#include "engine/settings.h"
#include "host/engine_adapter.h"
#include "host/module_win32.h"
#include "presets/preset_codec.h"

enum { extensionTimer = 1, extensionPeriod = 25, substituteBitmapId = 188 };

// Module-wide: the check box keeps its state from one open dialog to the next.
struct PreviewExtension {
    bool usePreviewAnimation = true;
    bool running;
    bool firstPaintPending;
    int32_t left, top, width, height; // the preview area in the extension's client coordinates
    uint8_t* input;                   // width x height x 3, top row first, red first
    uint8_t* output;
    FireSettings saved;               // the working settings' preset fields before the dialog
    double savedPreviewScale;
    float savedFitScale;
    int32_t savedOffsetX, savedOffsetY;
    EngineArea area; // the substitute image, the whole filter area of its renders
    BITMAPINFO frameInfo;
    uint8_t* frame; // bottom-up, blue first, rows padded to four bytes
    int32_t frameWidth, frameHeight;
};
static PreviewExtension ext;

static void stopPreview(HWND hook) {
    if (!ext.running) return;
    KillTimer(hook, extensionTimer);
    stopSound();
    ext.running = false;
}

static void measurePreviewArea(HWND hook) {
    HWND frame = GetDlgItem(hook, previewFrameId);
    RECT r;
    if (!frame || !GetWindowRect(frame, &r)) return;
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ScreenToClient(hook, &corners[0]);
    ScreenToClient(hook, &corners[1]);
    ext.left = corners[0].x;
    ext.top = corners[0].y;
    ext.width = corners[1].x - corners[0].x;
    ext.height = corners[1].y - corners[0].y;
}

// The white letters of bitmap 188 on black; past the bitmap everything reads as white.
static void fillSubstituteImage() {
    HBITMAP bitmap = LoadBitmapA(moduleInstance, MAKEINTRESOURCEA(substituteBitmapId));
    BITMAP info = {};
    uint32_t* pixels = nullptr;
    if (bitmap && GetObjectA(bitmap, sizeof info, &info) == (int)sizeof info && info.bmWidth > 0 && info.bmHeight > 0) {
        BITMAPINFO bmi = {};
        bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
        bmi.bmiHeader.biWidth = info.bmWidth;
        bmi.bmiHeader.biHeight = -info.bmHeight;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        pixels = (uint32_t*)malloc((size_t)info.bmWidth * info.bmHeight * 4);
        HDC screen = GetDC(nullptr);
        if (pixels && GetDIBits(screen, bitmap, 0, (UINT)info.bmHeight, pixels, &bmi, DIB_RGB_COLORS) != info.bmHeight) {
            free(pixels);
            pixels = nullptr;
        }
        ReleaseDC(nullptr, screen);
    }
    uint32_t key = pixels ? pixels[0] & 0xFFFFFF : 0;
    for (int32_t y = 0; y < ext.height; y++)
        for (int32_t x = 0; x < ext.width; x++) {
            bool inside = pixels && x < info.bmWidth && y < info.bmHeight;
            uint32_t c = inside ? pixels[(size_t)y * info.bmWidth + x] & 0xFFFFFF : 0xFFFFFF;
            if (inside && c == key) continue;
            uint8_t* p = ext.input + ((size_t)y * ext.width + x) * 3;
            p[0] = (uint8_t)(c >> 16), p[1] = (uint8_t)(c >> 8), p[2] = (uint8_t)c;
        }
    free(pixels);
    if (bitmap) DeleteObject(bitmap);
}

static void setUp(HWND hook) {
    measurePreviewArea(hook);
    if (ext.width < 1 || ext.height < 1) ext.width = ext.height = 0;
    size_t bytes = (size_t)ext.width * ext.height * 3;
    ext.input = (uint8_t*)calloc(bytes ? bytes : 1, 1);
    ext.output = (uint8_t*)calloc(bytes ? bytes : 1, 1);
    if (ext.input) fillSubstituteImage();
    BITMAPINFOHEADER& h = ext.frameInfo.bmiHeader;
    memset(&ext.frameInfo, 0, sizeof ext.frameInfo);
    h.biSize = sizeof h;
    h.biWidth = ext.width;
    h.biHeight = ext.height; // bottom-up
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    ext.savedPreviewScale = pluginEngine.render.previewScale;
    ext.savedFitScale = mainDialog.fitScale;
    ext.savedOffsetX = pluginEngine.render.sourceOffsetX;
    ext.savedOffsetY = pluginEngine.render.sourceOffsetY;
    pluginEngine.render.previewScale = 1.0;
    mainDialog.fitScale = 1.0f;
    pluginEngine.render.sourceOffsetX = pluginEngine.render.sourceOffsetY = 0; // the substitute image has none
    memset(&ext.area, 0, sizeof ext.area);
    EngineImage& im = ext.area.image;
    im.width = ext.width;
    im.height = ext.height;
    im.planes = 3;
    im.in = ext.input;
    im.out = ext.output;
    im.inStride = im.outStride = ext.width * 3;
    ext.area.filter = EngineRect{0, 0, ext.width, ext.height};
    if (ext.usePreviewAnimation) CheckDlgButton(hook, previewCheckId, BST_CHECKED);
}

static void selectionChanged(HWND hook) {
    stopPreview(hook);
    if (ext.usePreviewAnimation && ext.input && ext.output && ext.width > 0) {
        char path[1024] = {0};
        LRESULT n = SendMessageA(GetParent(hook), CDM_GETFILEPATH, sizeof path, (LPARAM)path);
        path[sizeof path - 1] = 0;
        // A folder, a missing file, a short file or one of another kind shows the placeholder.
        if (n > 0 && completePresetName(path, sizeof path) && loadPresetFile(path, &pluginEngine.settings)) {
            ext.running = true;
            pluginEngine.render.reseedParticles = 1;
            buildFirePalette(pluginEngine);
        }
    }
    if (ext.running) {
        SetTimer(hook, extensionTimer, extensionPeriod, nullptr);
        if (pluginEngine.settings.sound) playLoopingSound();
    } else {
        RedrawWindow(hook, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

static void checkBoxClicked(HWND hook) {
    if (IsDlgButtonChecked(hook, previewCheckId) == BST_CHECKED) {
        ext.usePreviewAnimation = true;
        selectionChanged(hook);
        return;
    }
    KillTimer(hook, extensionTimer);
    stopSound();
    ext.running = false;
    ext.usePreviewAnimation = false;
    RedrawWindow(hook, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

static void drawFrame(HWND hook) {
    int32_t w = ext.width, h = ext.height;
    if (w <= 0 || h <= 0) return;
    int32_t stride = (w * 3 + 3) & ~3;
    if (!ext.frame || ext.frameWidth != w || ext.frameHeight != h) {
        free(ext.frame);
        ext.frame = (uint8_t*)malloc((size_t)stride * h);
        ext.frameWidth = ext.frame ? w : 0;
        ext.frameHeight = ext.frame ? h : 0;
        if (!ext.frame) return;
    }
    for (int32_t y = 0; y < h; y++) {
        const uint8_t* src = ext.output + (size_t)y * w * 3;
        uint8_t* dst = ext.frame + (size_t)(h - 1 - y) * stride;
        for (int32_t x = 0; x < w; x++, src += 3, dst += 3) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
        memset(ext.frame + (size_t)(h - 1 - y) * stride + w * 3, 0, (size_t)(stride - w * 3));
    }
    HDC dc = GetDC(hook);
    if (!dc) return;
    HBITMAP bitmap = CreateDIBitmap(dc, &ext.frameInfo.bmiHeader, CBM_INIT, ext.frame, &ext.frameInfo, DIB_RGB_COLORS);
    HDC memory = bitmap ? CreateCompatibleDC(dc) : nullptr;
    if (memory) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(dc, ext.left, ext.top, w, h, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    if (bitmap) DeleteObject(bitmap);
    ReleaseDC(hook, dc);
}

static void tick(HWND hook) {
    if (!ext.running || !ext.input || !ext.output) return;
    const EngineCallbacks none = {nullptr, nullptr, nullptr}; // a preview reports nothing
    renderFireArea(pluginEngine, ext.area, none);
    drawFrame(hook);
}

static void paint(HWND hook) {
    if (!ext.firstPaintPending && ext.running) return;
    ext.firstPaintPending = false;
    measurePreviewArea(hook);
    if (ext.running) return;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hook, &ps);
    if (dc) {
        RECT area = {ext.left, ext.top, ext.left + ext.width, ext.top + ext.height};
        FillRect(dc, &area, (HBRUSH)GetStockObject(GRAY_BRUSH));
        MoveToEx(dc, area.left, area.top, nullptr);
        LineTo(dc, area.right, area.bottom);
        MoveToEx(dc, area.right, area.top, nullptr);
        LineTo(dc, area.left, area.bottom);
    }
    EndPaint(hook, &ps);
}

static void tearDown(HWND hook) {
    pluginEngine.render.previewScale = ext.savedPreviewScale;
    mainDialog.fitScale = ext.savedFitScale;
    pluginEngine.render.sourceOffsetX = ext.savedOffsetX;
    pluginEngine.render.sourceOffsetY = ext.savedOffsetY;
    KillTimer(hook, extensionTimer);
    stopSound();
    ext.running = false;
    free(ext.input);
    free(ext.output);
    free(ext.frame);
    ext.input = ext.output = ext.frame = nullptr;
    ext.frameWidth = ext.frameHeight = 0;
    copyPresetFields(&pluginEngine.settings, ext.saved);
    buildFirePalette(pluginEngine);
}

UINT_PTR CALLBACK presetPreviewHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        copyPresetFields(&ext.saved, pluginEngine.settings);
        ext.firstPaintPending = true;
        ext.running = false;
        break;
    case WM_NOTIFY: {
        const OFNOTIFYA* n = (const OFNOTIFYA*)lParam;
        if (n && n->hdr.code == CDN_INITDONE) setUp(hook);
        else if (n && n->hdr.code == CDN_SELCHANGE) selectionChanged(hook);
        break;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == previewCheckId && HIWORD(wParam) == BN_CLICKED) checkBoxClicked(hook);
        break;
    case WM_TIMER:
        if (wParam == extensionTimer) tick(hook);
        break;
    case WM_PAINT:
        paint(hook);
        break;
    case WM_DESTROY:
        tearDown(hook);
        break;
    default:
        break;
    }
    return 0;
}
