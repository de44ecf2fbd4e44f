// "Preview Contaner": shows the rendered preview and lets the user drag it to move the previewed
// part of the image. While the left button is held the picture follows the pointer over a black
// ground; the release moves the render state's source offset (toolkit.sourceOffsetX and Y) by
// minus the drag and asks the dialog (a sent notification) for a new preview.
#include "controls/toolkit.h"
#include "controls/toolkit_internal.h"

// Offsets stay within int32 however far and often the pointer travels.
static int32_t addSaturated(int32_t a, int64_t b) {
    int64_t v = (int64_t)a + b;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return (int32_t)v;
}

static void resetDrag() {
    toolkit.dragX = 0;
    toolkit.dragY = 0;
}

static bool dragging() { return toolkit.dragX != 0 || toolkit.dragY != 0; }

// The drag follows the pointer only while the left button alone is held.
static void dragTo(HWND hwnd, WPARAM keys, int x, int y) {
    if (keys != MK_LBUTTON) return;
    toolkit.dragX = addSaturated(toolkit.dragX, (int64_t)x - toolkit.lastX);
    toolkit.dragY = addSaturated(toolkit.dragY, (int64_t)y - toolkit.lastY);
    toolkit.lastX = x;
    toolkit.lastY = y;
    repaintNow(hwnd);
}

// Ends a drag: the picture moved right shows a part further left.
static void commitDrag(const PreviewDesc* d) {
    ReleaseCapture();
    *toolkit.sourceOffsetX = addSaturated(*toolkit.sourceOffsetX, -(int64_t)toolkit.dragX);
    *toolkit.sourceOffsetY = addSaturated(*toolkit.sourceOffsetY, -(int64_t)toolkit.dragY);
    SendMessageA(d->parent, WM_COMMAND, commandParam(d->id), 0);
    resetDrag();
}

static void paintPreview(const PreviewDesc* d, HDC dc) {
    int w = d->width > 0 ? d->width : 0, h = d->height > 0 ? d->height : 0;
    if (!dragging()) {
        blitBitmap(dc, 0, 0, w, h, d->bitmap);
        return;
    }
    if (w == 0 || h == 0) return;
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP canvas = memory ? CreateCompatibleBitmap(dc, w, h) : nullptr;
    if (canvas) {
        HGDIOBJ previous = SelectObject(memory, canvas);
        RECT all = {0, 0, w, h};
        FillRect(memory, &all, toolkitEnsureBrush());
        SIZE s = bitmapSize(d->bitmap);
        blitBitmap(memory, toolkit.dragX, toolkit.dragY, s.cx, s.cy, d->bitmap);
        BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteObject(canvas);
    }
    if (memory) DeleteDC(memory);
}

LRESULT CALLBACK previewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) return 0;
    PreviewDesc* d = descOf<PreviewDesc>(hwnd);
    if (!d) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        if (toolkit.leavePending) {
            // The pointer has gone to another toolkit window: a drag in progress ends here.
            if (dragging()) SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
            toolkit.leavePending = 0;
            DefWindowProcA(hwnd, message, wParam, lParam); // validates without drawing
        } else {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (dc) paintPreview(d, dc);
            EndPaint(hwnd, &ps);
        }
        return 0;
    case WM_COMMAND:
        PostMessageA(d->parent, WM_COMMAND, wParam, lParam);
        break;
    case WM_MOUSEMOVE:
        if (toolkit.hoverWindow != hwnd) resetDrag();
        hoverProtocol(hwnd, true);
        dragTo(hwnd, wParam, pointerX(lParam), pointerY(lParam));
        break;
    case WM_LBUTTONDOWN:
        SetCapture(hwnd);
        resetDrag();
        toolkit.lastX = pointerX(lParam);
        toolkit.lastY = pointerY(lParam);
        break;
    case WM_LBUTTONUP:
        commitDrag(d);
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
