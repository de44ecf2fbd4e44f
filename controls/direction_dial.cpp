// "RotationRect": a round dial that sets a direction and a strength at once. The user drags a bead
// inside a circle; its direction from the centre is the heading (0 right, 90 up, counter-
// clockwise), its distance the tilt (90 at the centre, towards 0 at the rim). Whole turns made
// while dragging are counted, so the reported angle can pass 360 or fall below 0.
#include "controls/dial_rules.h"
#include "controls/toolkit.h"
#include "controls/toolkit_internal.h"
#include "engine/numeric.h"

#include <math.h>
#include <stdlib.h>

static const double degreesPerRadian = 57.29579143313326;
static const double radiansPerDegree = 0.01745328888888889;
static const int dialMargin = 9;         // the bead's reach stops this far inside half the width
static const int beadSize = 17;          // the bead image is 17 x 17 on a black ground
static const int beadOffset = 9;         // and is drawn from this far above and left of the bead
static const int beadOpaqueAbove = 113;  // brighter bead pixels cover the face, darker ones fade into it

static float wholeTurnsAngle(const RotationDesc& d) { return (float)d.turns * 360.0f + d.heading; }

void setRotation(RotationDesc* desc, float angle, float tilt) {
    desc->tilt = tilt;
    desc->angle = angle;
    desc->heading = angle - 360.0f * (float)(truncToInt(angle) / 360);
    int half = desc->width / 2;
    float r = (float)(cos((double)tilt * radiansPerDegree) * (double)(half - 4));
    desc->beadX = truncToInt((double)half - (double)r * sin(((double)desc->heading - 90.0) * radiansPerDegree));
    desc->beadY = truncToInt((double)half - (double)r * cos(((double)desc->heading - 90.0) * radiansPerDegree));
}

// Pointer geometry: centre minus pointer with integer halves; inside when within the bead's reach.
// A dial too small for the margin has no inside.
bool dialPointerGeometry(RotationDesc* d, int x, int y) {
    int64_t dx = ((int64_t)d->width - x) - d->width / 2;
    int64_t dy = ((int64_t)d->height - y) - d->height / 2;
    int64_t d2 = dx * dx + dy * dy;
    int64_t reach = d->width / 2 - dialMargin;
    if (reach < 0 || d2 > reach * reach) return false;
    d->tilt = (float)(acos(sqrt((double)d2) / (double)(d->width / 2 - 2)) * degreesPerRadian);
    if (dy != 0) {
        double h = 90.0 + atan((double)dx / (double)dy) * degreesPerRadian;
        if (dy < 0) h += 180.0;
        d->heading = (float)h;
    } else {
        d->heading = dx <= 0 ? 0.0f : 180.0f;
    }
    d->beadX = x;
    d->beadY = y;
    return true;
}

void dialPress(RotationDesc* d, int x, int y) {
    if (!dialPointerGeometry(d, x, y)) return;
    d->state = statePressed;
    d->pressHeading = d->heading;
    d->angle = wholeTurnsAngle(*d);
}

// Dragging past the rightmost direction counts a turn: from above (near 360) to below 90 adds
// one, the other way removes one.
void dialMove(RotationDesc* d, int x, int y, bool overShape, bool leftAlone) {
    if (!overShape) {
        if (d->state == stateHover || d->state == statePressed) d->state = stateNormal;
    } else if (d->state == stateNormal) {
        d->state = stateHover;
    }
    if (d->state != statePressed && !leftAlone) return;
    float previous = d->heading;
    if (!dialPointerGeometry(d, x, y)) {
        d->state = stateHover;
        d->heading = d->pressHeading;
    }
    if (previous > 300.0f && d->heading < 90.0f) d->turns += 1;
    if (previous < 90.0f && d->heading > 300.0f) d->turns -= 1;
    d->angle = wholeTurnsAngle(*d);
}

void dialRelease(RotationDesc* d) {
    d->state = stateHover;
    d->angle = wholeTurnsAngle(*d);
}

// Face, a line from the centre to the bead, then the bead blended by its brightness.
static void paintDial(const RotationDesc& d, HDC dc) {
    BackBuffer b;
    if (!backBufferOpen(&b, d.width, d.height)) return;
    blitBitmap(b.dc, 0, 0, d.width, d.height, d.state == stateNormal ? d.bmpNormal : d.bmpHover);
    MoveToEx(b.dc, d.width / 2, d.width / 2, nullptr);
    LineTo(b.dc, d.beadX, d.beadY);
    GdiFlush();
    int bw = 0, bh = 0;
    uint32_t* bead = readBitmapPixels(d.bmpBead, &bw, &bh);
    if (bead) {
        for (int i = 0; i < beadSize && i < bw; i++) {
            int64_t x = (int64_t)d.beadX - beadOffset + i;
            if (x < 0 || x >= b.width) continue;
            for (int j = 0; j < beadSize && j < bh; j++) {
                int64_t y = (int64_t)d.beadY - beadOffset + j;
                if (y < 0 || y >= b.height) continue;
                uint32_t c = bead[(size_t)j * bw + i];
                uint32_t* target = &b.bits[(size_t)y * b.width + (size_t)x];
                int cr = (c >> 16) & 0xFF, cg = (c >> 8) & 0xFF, cb = c & 0xFF;
                int m = cr > cg ? cr : cg;
                if (cb > m) m = cb;
                if (m > beadOpaqueAbove) {
                    *target = c;
                    continue;
                }
                float a = (float)m / 255.0f;
                uint32_t result = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    int under = (int)((*target >> shift) & 0xFF), over = (int)((c >> shift) & 0xFF);
                    int v = truncToInt((1.0f - a) * (float)under + a * (float)over);
                    if (v < 0) v = 0;
                    if (v > 255) v = 255;
                    result |= (uint32_t)v << shift;
                }
                *target = result;
            }
        }
        free(bead);
    }
    BitBlt(dc, 0, 0, b.width, b.height, b.dc, 0, 0, SRCCOPY);
    backBufferClose(&b);
}

LRESULT CALLBACK rotationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        RotationDesc* d = (RotationDesc*)((CREATESTRUCTA*)lParam)->lpCreateParams;
        if (d) {
            d->beadX = d->width / 2;
            d->beadY = d->height / 2;
        }
        return 0;
    }
    RotationDesc* d = descOf<RotationDesc>(hwnd);
    if (!d) return DefWindowProcA(hwnd, message, wParam, lParam);
    int x = pointerX(lParam), y = pointerY(lParam);
    switch (message) {
    case WM_PAINT: {
        if (toolkit.leavePending) {
            d->state = stateNormal;
            toolkit.leavePending = 0;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc) paintDial(*d, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_MOUSEMOVE:
        hoverProtocol(hwnd, true);
        dialMove(d, x, y, pointerOverShape(hwnd, x, y), wParam == MK_LBUTTON);
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case WM_LBUTTONDOWN:
        dialPress(d, x, y);
        break;
    case WM_LBUTTONUP:
        dialRelease(d);
        SendMessageA(d->parent, WM_COMMAND, commandParam(d->id), 0);
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
