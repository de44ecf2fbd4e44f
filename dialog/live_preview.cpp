// The main dialog's live preview: the request for a reduced copy of the image through the host's
// advanceState, one render-pass frame per timer tick on that copy, the frame turned into the
// preview screen's bitmap, the two zoom buttons and dragging. The arithmetic is in
// preview_math.cpp.
#include <stdlib.h>
#include <string.h>
#include "dialog/dialog_internal.h"
#include "engine/render.h"
#include "engine/settings.h"
#include "host/entry.h"

bool previewEnabled() {
    const uint8_t* block = dialogBlock();
    return block && block[blockUseAdvanceState] != 0;
}

void readPreviewArea(HWND parent) {
    PluginState* s = mainDialog.plugin;
    HWND screen = parent ? GetDlgItem(parent, previewScreenId) : nullptr;
    RECT r;
    if (!s || !screen || !GetWindowRect(screen, &r)) return;
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ScreenToClient(parent, &corners[0]);
    ScreenToClient(parent, &corners[1]);
    s->previewArea.top = (int16_t)corners[0].y;
    s->previewArea.left = (int16_t)corners[0].x;
    s->previewArea.bottom = (int16_t)corners[1].y;
    s->previewArea.right = (int16_t)corners[1].x;
}

void requestPreviewProxy(PluginState* state) {
    FilterRecord* f = filterOf(state);
    // At a reduced fire scale the simulation needs the whole image first.
    requestPreviewFireSource(state);
    PIRect& area = state->previewArea;
    int32_t areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    area.bottom = (int16_t)(area.bottom - area.top);
    area.right = (int16_t)(area.right - area.left);
    area.top = area.left = 0;
    PreviewRequest q = computePreviewRequest(f->filterRect, f->imageSize, areaWidth, areaHeight, mainDialog.previewZoom,
                                             &renderState.sourceOffsetX, &renderState.sourceOffsetY);
    mainDialog.fitScale = q.fitScale;
    renderState.previewScale = q.previewScale;
    f->inRect = f->outRect = f->maskRect = q.inRect;
    f->inLoPlane = f->outLoPlane = 0;
    f->inHiPlane = f->outHiPlane = (int16_t)(f->planes - 1);
    f->inputRate = f->maskRate = q.inputRate;
    setPaddings(f);
    state->result = f->advanceState ? f->advanceState() : (int16_t)filterBadParameters;
}

void renderPreviewFrame(PluginState* state) {
    if (!previewEnabled()) return;
    // A new fire scale needs a new copy of the whole image, and then the preview's area again.
    int32_t rate;
    if (previewFireSourceWanted(filterOf(state), &rate)) requestPreviewProxy(state);
    renderFire(state, 0);
}

void paintPreview(PluginState* state, HWND screen) {
    FilterRecord* f = state ? filterOf(state) : nullptr;
    if (!f || !f->outData) return;
    int32_t width = f->outRect.right - f->outRect.left, height = f->outRect.bottom - f->outRect.top;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(screen, &ps);
    if (mainDialog.previewBitmap) {
        DeleteObject(mainDialog.previewBitmap);
        mainDialog.previewBitmap = nullptr;
    }
    if (mainDialog.pixelsWidth != previewWidth || mainDialog.pixelsHeight != previewHeight) {
        free(mainDialog.previewPixels);
        mainDialog.previewPixels = (uint8_t*)malloc(previewPixelBytes);
        mainDialog.pixelsWidth = mainDialog.pixelsHeight = 0;
        if (!mainDialog.previewPixels) {
            EndPaint(screen, &ps);
            return;
        }
        mainDialog.pixelsWidth = previewWidth;
        mainDialog.pixelsHeight = previewHeight;
    }
    BITMAPINFOHEADER& h = mainDialog.previewBitmapInfo.header;
    h.biWidth = previewWidth;
    h.biHeight = previewHeight;
    paintPreviewPixels((const uint8_t*)f->outData, f->outRowBytes, f->planes, width, height, mainDialog.previewPixels);
    if (dc)
        mainDialog.previewBitmap = CreateDIBitmap(dc, &h, CBM_INIT, mainDialog.previewPixels,
                                                  (const BITMAPINFO*)&mainDialog.previewBitmapInfo, DIB_RGB_COLORS);
    EndPaint(screen, &ps);
}

void showPreviewBitmap(bool repaint) {
    PreviewDesc* p = &mainDialog.previewScreen;
    p->bitmap = mainDialog.previewBitmap;
    if (repaint && p->hwnd) RedrawWindow(p->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// A new request for the current zoom and offset, then a frame at once.
static void refreshPreview() {
    PluginState* s = mainDialog.plugin;
    requestPreviewProxy(s);
    renderPreviewFrame(s);
    paintPreview(s, mainDialog.previewScreen.hwnd);
    showPreviewBitmap(true);
}

void previewTick() {
    if (mainDialog.previewDelay > 0) {
        mainDialog.previewDelay--;
        return;
    }
    // Without a host preview there is nothing to show, not even an earlier run's picture.
    if (!previewEnabled()) return;
    renderPreviewFrame(mainDialog.plugin);
    paintPreview(mainDialog.plugin, mainDialog.previewScreen.hwnd);
    showPreviewBitmap(true);
}

void startPreviewTimer(HWND dialog) {
    mainDialog.previewDelay = previewStartDelay;
    SetTimer(dialog, previewTimerId, previewTimerPeriod, nullptr);
}

void zoomCommand(bool zoomIn) {
    renderState.reseedParticles = 1;
    if (!previewEnabled()) return;
    readPreviewArea(mainDialog.backdrop.hwnd);
    ControlDesc* in = controlDesc(148);
    ControlDesc* out = controlDesc(149);
    ZoomOutcome o = zoomPreview(zoomIn, mainDialog.previewZoom, mainDialog.fitScale, in->state, out->state);
    mainDialog.previewZoom = o.zoom;
    if (in->state != o.zoomInState) {
        in->state = o.zoomInState;
        repaintControl(in->hwnd);
    }
    if (out->state != o.zoomOutState) {
        out->state = o.zoomOutState;
        repaintControl(out->hwnd);
    }
    refreshPreview();
}

void previewDragged() {
    renderState.reseedParticles = 1;
    if (!previewEnabled()) return;
    refreshPreview();
}
