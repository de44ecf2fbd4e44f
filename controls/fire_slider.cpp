// The fire slider (kindFireSlider): a horizontal value strip with a caption at the bottom, the
// value in red at the top centre and a glass lens over the value's position; flames burn there
// while the pointer is over it. The top corners step the value by one; the track runs from
// x = H to x = W - H, so the bottom corners jump to the ends.
#include <stdlib.h>
#include <string.h>
#include "controls/fire_controls.h"
#include "controls/fire_frame.h"
#include "controls/fire_paint.h"
#include "controls/toolkit_internal.h"
#include "engine/numeric.h"

// Pointer rules (H = height, W = width; mode 2 while the mouse changes the value):
//
//   event           condition                effect
//   move            left button alone        -> pressed, mode 2, value from x; notifies
//   move            otherwise                -> hover, mode 1
//   press           x < H/2, y < H/2         value - 1 when above valueLow, mode 2
//   press           x > W - H/2, y < H/2     value + 1 when below valueHigh, mode 2
//   press           elsewhere                value from x
//   release                                  -> hover, mode 1; notifies
//   leave handling                           -> normal, level H / 2
// A move sets level H + 1, a press H + 10 and notifies, a release H + 1; all three repaint.
// Paint and tick follow the label's level cycle; the still paint sets mode 1.

static SliderTrack trackOf(const ControlDesc* d) {
    return sliderTrack(d->anim.width, d->anim.height, d->valueLow, d->valueHigh);
}

// True when the move is a drag that changed the value (and so notifies).
static bool sliderMove(ControlDesc* d, int x, WPARAM keys) {
    FireAnim& a = d->anim;
    a.level = a.height + 1;
    if (keys == MK_LBUTTON) {
        d->state = statePressed;
        a.mode = 2;
        d->value = sliderValueFromX(trackOf(d), x);
        return true;
    }
    d->state = stateHover;
    a.mode = 1;
    return false;
}

static void sliderPress(ControlDesc* d, int x, int y) {
    FireAnim& a = d->anim;
    int32_t half = a.height / 2;
    if (x < half && y < half) {
        if (d->value > d->valueLow) d->value -= 1;
        a.mode = 2;
    } else if (x > a.width - half && y < half) {
        if (d->value < d->valueHigh) d->value += 1;
        a.mode = 2;
    } else {
        d->value = sliderValueFromX(trackOf(d), x);
    }
    a.level = a.height + 10;
}

static void sliderRelease(ControlDesc* d) {
    FireAnim& a = d->anim;
    a.level = a.height + 1;
    d->state = stateHover;
    a.mode = 1;
}

static void freeSliderBuffers(FireAnim& a) {
    free(a.heat);
    free(a.rgb);
    free(a.rgbCopy);
    free(a.background);
    free(a.mask);
    a.heat = a.rgb = a.rgbCopy = a.background = a.mask = nullptr;
}

// ---- Painting ----

// Backdrop, value text, lens (reading what it writes) and caption, composed on a back buffer.
static void drawStill(ControlDesc* d, HDC windowDC) {
    int32_t W = d->anim.width, H = d->anim.height;
    BackBuffer back;
    if (!backBufferOpen(&back, W, H)) {
        blitBitmap(windowDC, 0, 0, W, H, d->bmpNormal);
        return;
    }
    blitBitmap(back.dc, 0, 0, W, H, d->bmpNormal);
    GdiFlush();
    PixelView picture = {(uint8_t*)back.bits, W, H, (ptrdiff_t)W * 4, 4};
    ValueText text;
    if (drawValueText(windowDC, d, &text)) {
        valueTextOverlay(picture, text.image);
        releaseValueText(&text);
    }
    int32_t pos = sliderPosition(trackOf(d), d->value);
    fireLens(picture, picture, pos, H / 2 - 1, H / 2);
    captionOverlay(picture, d->caption, false);
    BitBlt(windowDC, 0, 0, W, H, back.dc, 0, 0, SRCCOPY);
    backBufferClose(&back);
}

static void drawSliderFrame(ControlDesc* d, HWND hwnd) {
    FireAnim& a = d->anim;
    int32_t W = a.width, H = a.height;
    if (W <= 0 || H <= 0) return;
    a.windowDC = GetDC(hwnd);
    if (!a.windowDC) return;
    bool drawn = false;
    if (fireSliderReady(a)) {
        ValueText text;
        bool haveText = drawValueText(a.windowDC, d, &text);
        fireSliderStep(d, haveText ? &text.image : nullptr);
        if (haveText) releaseValueText(&text);
        a.frameBitmap = makeFrameBitmap(a.windowDC, &a.bmi, a.rgb);
        HDC memoryDC = a.frameBitmap ? CreateCompatibleDC(a.windowDC) : nullptr;
        if (memoryDC) {
            HGDIOBJ previous = SelectObject(memoryDC, a.frameBitmap);
            BitBlt(a.windowDC, 0, 0, W, H, memoryDC, 0, 0, SRCCOPY);
            SelectObject(memoryDC, previous);
            DeleteDC(memoryDC);
            drawn = true;
        }
        if (a.frameBitmap) DeleteObject(a.frameBitmap);
        a.frameBitmap = nullptr;
    }
    if (!drawn) drawStill(d, a.windowDC); // no buffers: the still picture
    ReleaseDC(hwnd, a.windowDC);
    a.windowDC = nullptr;
}

// ---- Handlers ----

void fireSliderCreate(ControlDesc* d, HWND hwnd) {
    FireAnim& a = d->anim;
    a.width = d->width > 0 ? d->width : 0;
    a.height = d->height > 0 ? d->height : 0;
    a.hwnd = hwnd;
    a.level = 0;
    a.mode = 1;
    a.windowDC = nullptr;
    a.memoryDC = nullptr; // the slider keeps no device context between frames
    a.frameBitmap = nullptr;
    a.heat = a.mask = a.rgb = a.rgbCopy = a.background = nullptr;
    memset(&a.bmi, 0, sizeof a.bmi);
    int32_t W = a.width, H = a.height;

    size_t plane = fireBufferBytes(W, H, 1), frame = fireBufferBytes(W, H, 3), backdrop = fireBufferBytes(W, H + 1, 3);
    if (W > 0 && H > 0 && plane && frame && backdrop) {
        a.heat = (uint8_t*)calloc(plane, 1);
        a.rgb = (uint8_t*)calloc(frame, 1);
        a.rgbCopy = (uint8_t*)calloc(frame, 1);
        a.background = (uint8_t*)calloc(backdrop, 1);
    }
    if (!fireSliderReady(a)) freeSliderBuffers(a);

    HDC windowDC = GetDC(hwnd);
    readBitmapBgr(d->bmpNormal, W, H, a.background);
    uint8_t caption[8 * 80 * 3];
    readBitmapBgr(d->bmpHover, 80, 8, caption);
    for (int i = 0; i < 8 * 80; ++i) d->caption[i] = caption[i * 3 + 2];
    TEXTMETRICA metrics;
    d->textRect.left = 0;
    d->textRect.top = 0;
    d->textRect.right = 25;
    d->textRect.bottom = 0;
    d->charWidth = 0;
    if (windowDC && GetTextMetricsA(windowDC, &metrics)) {
        d->textRect.bottom = metrics.tmHeight;
        d->charWidth = metrics.tmAveCharWidth;
    }
    if (windowDC) ReleaseDC(hwnd, windowDC);
    setFrameHeader(&a.bmi, W, H, 24);
}

void fireSliderDestroy(ControlDesc* d, HWND hwnd) {
    KillTimer(hwnd, fireTimerId);
    d->timerRunning = 0;
    d->anim.level = 0;
    freeSliderBuffers(d->anim);
}

void fireSliderLeave(ControlDesc* d) {
    d->state = stateNormal;
    d->anim.level = d->anim.height / 2;
}

void fireSliderPaint(ControlDesc* d, HWND hwnd) {
    if (!fireCyclePaint(d, hwnd)) return;
    d->anim.mode = 1;
    HDC dc = GetDC(hwnd);
    if (!dc) return;
    drawStill(d, dc);
    ReleaseDC(hwnd, dc);
}

void fireSliderTimer(ControlDesc* d, HWND hwnd) {
    drawSliderFrame(d, hwnd);
    fireCycleTick(d, hwnd);
}

void fireSliderMouseMove(ControlDesc* d, HWND hwnd, int x, int, WPARAM keys) {
    bool dragged = sliderMove(d, x, keys);
    fireRepaint(hwnd);
    if (dragged) fireNotify(d);
}

void fireSliderPress(ControlDesc* d, HWND hwnd, int x, int y) {
    sliderPress(d, x, y);
    fireRepaint(hwnd);
    fireNotify(d);
}

void fireSliderRelease(ControlDesc* d, HWND hwnd, int, int) {
    sliderRelease(d);
    fireRepaint(hwnd);
    fireNotify(d);
}
