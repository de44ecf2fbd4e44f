// "Interface Contaner": the toolkit's general-purpose child window. It gives the dialogs their
// structure (a backdrop, pages) and passes its children's notifications up; in its other modes it
// shows a picture or the colour-ramp editor's ramp.
#include "controls/toolkit.h"
#include "controls/toolkit_internal.h"
#include "engine/numeric.h"

// The ramp as 256 horizontal bands over the rectangle's height, entry 0 at the top. Bands are
// a = bottom / 256 pixels high; most are empty on a short strip, and each pixel row shows the
// one entry whose band contains it.
static void paintRampBands(HDC dc, const RECT& area) {
    float a = (float)area.bottom * (1.0f / 256.0f);
    for (int i = 0; i < 256; i++) {
        RECT band = {area.left, truncToInt(a * (float)i), area.right, truncToInt(a + a * (float)i)};
        HBRUSH brush = CreateSolidBrush(RGB(rampTable[i][2], rampTable[i][1], rampTable[i][0]));
        if (!brush) continue;
        FillRect(dc, &band, brush);
        DeleteObject(brush);
    }
}

static void paintContainer(const ContainerDesc* d, HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc && d->mode != containerPlain) {
        int w = d->width > 0 ? d->width : 0, h = d->height > 0 ? d->height : 0;
        if (d->mode == containerBitmap) {
            // A missing picture shows nothing but the black class background.
            blitBitmap(dc, 0, 0, w, h, d->bitmap);
        } else if (w > 0 && h > 0) {
            HDC memory = CreateCompatibleDC(dc);
            HBITMAP canvas = memory ? CreateCompatibleBitmap(dc, w, h) : nullptr;
            if (canvas) {
                HGDIOBJ previous = SelectObject(memory, canvas);
                if (d->mode == containerRamp) {
                    RECT area = {0, 0, w, h};
                    paintRampBands(memory, area);
                    BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
                }
                SelectObject(memory, previous);
                DeleteObject(canvas);
            }
            if (memory) DeleteDC(memory);
        }
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK containerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) return 0;
    ContainerDesc* d = descOf<ContainerDesc>(hwnd);
    if (!d) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        paintContainer(d, hwnd);
        return 0;
    case WM_COMMAND:
    case WM_TIMER:
        PostMessageA(d->parent, message, wParam, lParam);
        break;
    case WM_KEYDOWN:
        SendMessageA(d->parent, message, wParam, lParam);
        break;
    case WM_MOUSEMOVE:
        hoverProtocol(hwnd, false);
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
