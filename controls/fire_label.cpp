// The fire label (kindFireLabel): a button whose picture catches fire while the pointer is over
// it. The flame level carries the animation: above H the flames burn and sparks are seeded, at
// H + 10 and more the label is pressed, below H they die down two steps a tick, and at 0 the
// still picture returns. Styles: labelPlain (8-bit frame blended on the memory device context),
// labelZoom (edge zoom) and labelBevel (four lit bevel faces).
#include <stdlib.h>
#include <string.h>
#include "controls/fire_controls.h"
#include "controls/fire_frame.h"
#include "controls/fire_paint.h"
#include "controls/toolkit_internal.h"

// Level rules (H = height):
//
//   event                      effect
//   move while normal          -> hover, level H + 1
//   press                      -> pressed; a bevel not yet pressed (level < H + 10) shifts by -8;
//                              level H + 10
//   release                    -> hover, level H + 1, bevel back; notifies
//   leave handling             -> normal, level H / 2, bevel back
//   paint, level <= 0          timer stopped, still picture
//   paint, level > 0, no timer heat cleared, timer 1 started (15 ms)
//   tick                       one frame; a level <= H falls by 2; at 0 -> normal, timer stopped
// Moves, presses and releases repaint.

static bool hasBevel(const FireAnim& a) { return a.mode == 1; }

static void bevelBack(FireAnim& a) {
    if (hasBevel(a) && a.bevel.faces[0].points[0].x > 0) bevelShift(&a.bevel, 8);
}

static bool labelHover(ControlDesc* d) {
    if (d->state != stateNormal) return false;
    d->state = stateHover;
    d->anim.level = d->anim.height + 1;
    return true;
}

static void labelPress(ControlDesc* d) {
    FireAnim& a = d->anim;
    d->state = statePressed;
    if (hasBevel(a) && a.level < a.height + 10) bevelShift(&a.bevel, -8);
    a.level = a.height + 10;
}

static void labelRelease(ControlDesc* d) {
    FireAnim& a = d->anim;
    a.level = a.height + 1;
    d->state = stateHover;
    bevelBack(a);
}

static void freeLabelBuffers(FireAnim& a) {
    free(a.heat);
    free(a.mask);
    free(a.rgb);
    free(a.rgbCopy);
    free(a.background);
    a.heat = a.mask = a.rgb = a.rgbCopy = a.background = nullptr;
}

// ---- Painting ----

// labelPlain letters, not pressed: the flame colour blended over the picture, pixel by pixel.
static void blendPlainLetters(const FireAnim& a) {
    int32_t W = a.width, H = a.height;
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t* maskRow = a.mask + (ptrdiff_t)(H - 1 - y) * W;
        const uint8_t* heatRow = a.heat + (ptrdiff_t)(H - 1 - y) * W;
        const uint8_t* picture = a.background + (ptrdiff_t)y * W * 3;
        for (int32_t x = 0; x < W; ++x) {
            if (maskRow[x] == 0) continue;
            SetPixel(a.memoryDC, x, y, (COLORREF)fireLabelPlainColour(heatRow[x], picture + x * 3, a.level, H));
        }
    }
}

static void drawLabelFrame(ControlDesc* d, HWND hwnd) {
    FireAnim& a = d->anim;
    int32_t W = a.width, H = a.height;
    if (W <= 0 || H <= 0) return;
    a.windowDC = GetDC(hwnd);
    if (!a.windowDC) return;
    bool drawn = false;
    if (a.memoryDC && fireLabelStep(d)) {
        a.frameBitmap = makeFrameBitmap(a.windowDC, &a.bmi, a.mode != 0 ? a.rgb : a.heat);
        if (a.frameBitmap) {
            HGDIOBJ previous = SelectObject(a.memoryDC, a.frameBitmap);
            if (a.mode == 0 && fireLabelPressOffset(a) == 0) blendPlainLetters(a);
            BitBlt(a.windowDC, 0, 0, W, H, a.memoryDC, 0, 0, SRCCOPY);
            SelectObject(a.memoryDC, previous);
            DeleteObject(a.frameBitmap);
            a.frameBitmap = nullptr;
            drawn = true;
        }
    }
    if (!drawn) blitBitmap(a.windowDC, 0, 0, W, H, d->bmpNormal); // no buffers: the still picture
    ReleaseDC(hwnd, a.windowDC);
    a.windowDC = nullptr;
}

// ---- Handlers ----

void fireLabelCreate(ControlDesc* d, HWND hwnd) {
    FireAnim& a = d->anim;
    a.width = d->width > 0 ? d->width : 0;
    a.height = d->height > 0 ? d->height : 0;
    a.hwnd = hwnd;
    a.level = 0;
    a.windowDC = nullptr;
    a.memoryDC = nullptr;
    a.frameBitmap = nullptr;
    a.heat = a.mask = a.rgb = a.rgbCopy = a.background = nullptr;
    memset(&a.bmi, 0, sizeof a.bmi);
    memset(&a.bevel, 0, sizeof a.bevel);
    int32_t W = a.width, H = a.height;

    size_t plane = fireBufferBytes(W, H + 1, 1), frame = fireBufferBytes(W, H + 1, 3), picture = fireBufferBytes(W, H, 3);
    bool sized = W > 0 && H > 0 && plane && frame && picture;
    if (sized) {
        a.heat = (uint8_t*)calloc(plane, 1);
        a.mask = (uint8_t*)calloc(plane, 1);
        a.background = (uint8_t*)calloc(picture, 1);
        a.rgbCopy = (uint8_t*)calloc(frame, 1);
    }
    int32_t bits = 24;
    if (d->style == labelBevel) {
        a.mode = 1;
        bevelBuild(&a.bevel, W, H);
    } else if (d->style == labelZoom) {
        a.mode = 2;
    } else {
        a.mode = 0;
        bits = 8;
        const uint8_t(*table)[3] = fireColorTable();
        for (int k = 0; k < 256; ++k) {
            a.bmi.colors[k].rgbBlue = table[k][2];
            a.bmi.colors[k].rgbGreen = table[k][1];
            a.bmi.colors[k].rgbRed = table[k][0];
            a.bmi.colors[k].rgbReserved = 0;
        }
    }
    if (sized && a.mode != 0) a.rgb = (uint8_t*)calloc(frame, 1);
    if (!fireLabelReady(a)) freeLabelBuffers(a); // a still picture from now on

    readBitmapBgr(d->bmpNormal, W, H, a.background);
    HDC windowDC = GetDC(hwnd);
    a.memoryDC = CreateCompatibleDC(windowDC);
    fireLabelMask(a.background, W, H, a.mask);
    setFrameHeader(&a.bmi, W, H, bits);
    if (windowDC) ReleaseDC(hwnd, windowDC);
}

void fireLabelDestroy(ControlDesc* d, HWND hwnd) {
    FireAnim& a = d->anim;
    KillTimer(hwnd, fireTimerId);
    d->timerRunning = 0;
    a.level = 0;
    freeLabelBuffers(a);
    memset(&a.bevel, 0, sizeof a.bevel);
    if (a.memoryDC) DeleteDC(a.memoryDC);
    a.memoryDC = nullptr;
    if (a.windowDC) ReleaseDC(hwnd, a.windowDC);
    a.windowDC = nullptr;
}

void fireLabelLeave(ControlDesc* d) {
    d->state = stateNormal;
    d->anim.level = d->anim.height / 2;
    bevelBack(d->anim);
}

// Frames come from the timer only, so a paint with the flames burning draws nothing.
void fireLabelPaint(ControlDesc* d, HWND hwnd) {
    if (!fireCyclePaint(d, hwnd)) return;
    HDC dc = GetDC(hwnd);
    if (!dc) return;
    blitBitmap(dc, 0, 0, d->anim.width, d->anim.height, d->bmpNormal);
    ReleaseDC(hwnd, dc);
}

void fireLabelTimer(ControlDesc* d, HWND hwnd) {
    drawLabelFrame(d, hwnd);
    fireCycleTick(d, hwnd);
}

void fireLabelMouseMove(ControlDesc* d, HWND hwnd, int, int, WPARAM) {
    if (labelHover(d)) fireRepaint(hwnd);
}

void fireLabelPress(ControlDesc* d, HWND hwnd, int, int) {
    labelPress(d);
    fireRepaint(hwnd);
}

void fireLabelRelease(ControlDesc* d, HWND hwnd, int, int) {
    labelRelease(d);
    fireRepaint(hwnd);
    fireNotify(d);
}
