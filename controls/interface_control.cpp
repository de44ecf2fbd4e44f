// "Interface Control": the one class for everything the user clicks or drags. The window
// procedure is a frame shared by every kind (descriptor lookup, hover protocol, capture, leave
// handling, key forwarding); the bitmap kinds (button, toggle, swatch, slider) are decided by the
// rule functions below and painted by paintControl; the animated kinds hand each message to
// their own unit (fire_controls.h).
#include "controls/control_rules.h"
#include "controls/fire_controls.h"
#include "controls/toolkit.h"
#include "controls/toolkit_internal.h"
#include "engine/numeric.h"

#include <commdlg.h>
#include <stdlib.h>
#include <string.h>

// Horizontal sliders keep this many pixels at each end of the track for the step zones.
static const int sliderEndZone = 13;

// ---------------------------------------------------------------------------------------------
// Rules of the button, the toggle and the swatch.
//
//   event    state              button                  toggle                     swatch
//   move     inactive           -                       -                          -
//   move     off the shape      hover/pressed -> normal hover -> normal            (always on)
//   move     on the shape       normal -> hover         normal -> hover            normal -> hover
//   press    hover              -> pressed              -> pressed, notify         -> pressed
//   press    pressed, style!=1  -> hover                -> hover, notify           -> hover
//   release  any                -> hover, notify        -                          chooser if pressed,
//                                                                                  -> hover, notify
// Every change repaints.

static ControlOutcome keep(const ControlDesc& d) {
    ControlOutcome o;
    o.state = d.state;
    o.value = d.value;
    o.repaint = false;
    o.notify = false;
    o.openChooser = false;
    return o;
}

static void moveTo(ControlOutcome& o, uint8_t state) {
    if (o.state != state) o.repaint = true;
    o.state = state;
}

static ControlOutcome decideClickable(const ControlDesc& d, const PointerEvent& e, uint8_t kind) {
    ControlOutcome o = keep(d);
    bool over = kind == kindSwatch ? true : e.overShape;
    switch (e.kind) {
    case pointerMove:
        if (d.state == stateInactive) break;
        if (!over) {
            if (d.state == stateHover || (d.state == statePressed && kind == kindButton)) moveTo(o, stateNormal);
        } else if (d.state == stateNormal) {
            moveTo(o, stateHover);
        }
        break;
    case pointerPress:
        if (d.state == stateHover) {
            moveTo(o, statePressed);
            o.repaint = true;
            o.notify = kind == kindToggle;
        } else if (d.state == statePressed && d.style != toggleRadio) {
            moveTo(o, stateHover);
            o.repaint = true;
            o.notify = kind == kindToggle;
        }
        break;
    case pointerRelease:
        if (kind == kindToggle) break;
        o.openChooser = kind == kindSwatch && d.state == statePressed;
        o.state = stateHover;
        o.repaint = true;
        o.notify = true;
        break;
    }
    return o;
}

ControlOutcome decideButton(const ControlDesc& d, const PointerEvent& e) { return decideClickable(d, e, kindButton); }
ControlOutcome decideToggle(const ControlDesc& d, const PointerEvent& e) { return decideClickable(d, e, kindToggle); }
ControlOutcome decideSwatch(const ControlDesc& d, const PointerEvent& e) { return decideClickable(d, e, kindSwatch); }

// ---------------------------------------------------------------------------------------------
// Slider arithmetic. range = valueHigh - valueLow (1 when 0); halves of sizes are integer halves;
// floating-point results truncate toward zero. Differences of descriptor values are taken in 64
// bits so that no value a caller can store overflows.

static float sliderRange(const ControlDesc& d) {
    int64_t range = (int64_t)d.valueHigh - d.valueLow;
    return range == 0 ? 1.0f : (float)range;
}

static int32_t clampValue(int32_t v, int32_t low, int32_t high) {
    if (v < low) v = low;
    if (v > high) v = high;
    return v;
}

// Horizontal: travel L = w - h - 26, scale = L / range (1.0 when 0).
static int horizontalTravel(const ControlDesc& d) { return d.width - d.height - 2 * sliderEndZone; }

static float horizontalScale(const ControlDesc& d) {
    float scale = (float)horizontalTravel(d) / sliderRange(d);
    return scale == 0.0f ? 1.0f : scale;
}

static int32_t horizontalValueAt(const ControlDesc& d, int x) {
    return truncToInt((float)(x - d.height / 2 - sliderEndZone) / horizontalScale(d) + (float)d.valueLow);
}

// Vertical: travel L = h - t; the highest value puts the thumb at the top. A travel of 0 is
// taken as a step of 1.0 per value, as the horizontal slider does, so no division by zero.
static float verticalStep(const ControlDesc& d) {
    float step = (float)(d.height - d.thumbSize) / sliderRange(d);
    return step == 0.0f ? 1.0f : step;
}

static int32_t verticalValueAt(const ControlDesc& d, int y) {
    int32_t v = truncToInt((float)d.valueHigh - (float)(y - d.thumbSize / 2) / verticalStep(d));
    v = clampValue(v, d.valueLow, d.valueHigh);
    return clampValue(v, d.lowLimit, d.highLimit);
}

POINT sliderThumbOrigin(const ControlDesc& d) {
    POINT p;
    float range = sliderRange(d);
    if (d.style & sliderVertical) {
        p.x = (d.width - d.thumbSize) / 2;
        p.y = truncToInt((float)((int64_t)d.valueHigh - d.value) * (float)(d.height - d.thumbSize) / range);
    } else {
        p.x = truncToInt((float)((int64_t)d.value - d.valueLow) * ((float)horizontalTravel(d) / range) +
                         (float)sliderEndZone);
        p.y = (d.height - d.thumbSize) / 2;
    }
    return p;
}

// Slider rules (both orientations unless said):
//
//   event    condition                                  effect
//   move     inactive                                   -
//   move     off the shape, hover or pressed            -> normal; a dragged slider notifies
//   move     on the shape, normal                       -> hover
//   move     on the shape, pressed or left button alone drag: -> pressed, value from the pointer
//                                                       (vertical: clamped to both ranges, notifies)
//   press    hover, horizontal                          on the thumb -> pressed; left or right
//                                                       zone steps by 1; elsewhere jumps there
//   press    hover, vertical                            -> pressed, value from the pointer
//   release  any                                        -> hover, notify
// Every change repaints; a press never notifies.
ControlOutcome decideSlider(const ControlDesc& d, const PointerEvent& e) {
    ControlOutcome o = keep(d);
    bool vertical = (d.style & sliderVertical) != 0;
    int h = d.height, w = d.width;
    switch (e.kind) {
    case pointerMove:
        if (d.state == stateInactive) break;
        if (!e.overShape) {
            if (d.state == stateHover || d.state == statePressed) {
                o.notify = d.state == statePressed;
                o.state = stateNormal;
                o.repaint = true;
            }
            break;
        }
        if (o.state == stateNormal) moveTo(o, stateHover);
        if (o.state == statePressed || e.leftAlone) {
            o.state = statePressed;
            o.repaint = true;
            if (vertical) {
                o.value = verticalValueAt(d, e.y);
                o.notify = true;
            } else {
                int x = e.x;
                int lowest = h / 2 + sliderEndZone, highest = h / 2 - h + w - sliderEndZone;
                if (x < lowest) x = lowest;
                if (x > highest) x = highest;
                o.value = horizontalValueAt(d, x);
            }
        }
        break;
    case pointerPress:
        if (d.state != stateHover) break;
        o.repaint = true;
        if (vertical) {
            o.value = verticalValueAt(d, e.y);
            o.state = statePressed;
            break;
        }
        {
            int64_t start = truncToInt((float)((int64_t)d.value - d.valueLow) * horizontalScale(d) +
                                       (float)sliderEndZone - (float)(h / 2));
            int64_t at = (int64_t)e.x - h / 2;
            int leftZone = h / 2 + sliderEndZone, rightZone = w - h + h / 2 - sliderEndZone;
            if (start <= at && at <= start + h) {
                o.state = statePressed;
            } else if (e.x < leftZone) {
                if (o.value > d.valueLow) o.value -= 1;
                if (e.x > rightZone && o.value < d.valueHigh) o.value += 1;
            } else if (e.x > rightZone) {
                if (o.value < d.valueHigh) o.value += 1;
            } else {
                o.value = horizontalValueAt(d, e.x);
            }
        }
        break;
    case pointerRelease:
        o.state = stateHover;
        o.repaint = true;
        o.notify = true;
        break;
    }
    return o;
}

ControlOutcome decidePointer(const ControlDesc& d, const PointerEvent& e) {
    switch (d.kind) {
    case kindButton: return decideButton(d, e);
    case kindToggle: return decideToggle(d, e);
    case kindSwatch: return decideSwatch(d, e);
    case kindSlider: return decideSlider(d, e);
    default: return keep(d);
    }
}

ControlOutcome decideLeave(const ControlDesc& d) {
    ControlOutcome o = keep(d);
    if (d.state == stateInactive) return o;
    o.notify = d.kind == kindSlider && d.state == statePressed;
    if (!(d.kind == kindToggle && d.state == statePressed)) o.state = stateNormal;
    return o;
}

// ---------------------------------------------------------------------------------------------
// Painting (reads the descriptor only).

static HBITMAP imageForState(const ControlDesc& d) {
    switch (d.state) {
    case stateNormal: return d.bmpNormal;
    case stateHover: return d.bmpHover;
    case stateInactive:
    case statePressed: return d.bmpPressed;
    default: return nullptr;
    }
}

// Track, then every thumb pixel that differs from the thumb image's top-left pixel.
static void paintSlider(const ControlDesc& d, HDC dc) {
    BackBuffer b;
    if (!backBufferOpen(&b, d.width, d.height)) return;
    bool lit = d.state == stateHover || d.state == statePressed;
    blitBitmap(b.dc, 0, 0, d.width, d.height, lit ? d.bmpHover : d.bmpNormal);
    if ((d.style & sliderThumb) && d.thumbSize > 0) {
        GdiFlush();
        int tw = 0, th = 0;
        uint32_t* thumb = readBitmapPixels(d.bmpPressed, &tw, &th);
        if (thumb) {
            POINT origin = sliderThumbOrigin(d);
            int cols = tw < d.thumbSize ? tw : d.thumbSize;
            int rows = th < d.thumbSize ? th : d.thumbSize;
            uint32_t key = thumb[0];
            for (int j = 0; j < rows; j++) {
                int64_t y = (int64_t)origin.y + j;
                if (y < 0 || y >= b.height) continue;
                for (int i = 0; i < cols; i++) {
                    int64_t x = (int64_t)origin.x + i;
                    uint32_t c = thumb[(size_t)j * tw + i];
                    if (x < 0 || x >= b.width || c == key) continue;
                    b.bits[(size_t)y * b.width + (size_t)x] = c;
                }
            }
            free(thumb);
        }
    }
    BitBlt(dc, 0, 0, b.width, b.height, b.dc, 0, 0, SRCCOPY);
    backBufferClose(&b);
}

// One paint routine for the bitmap kinds, into any device context.
static void paintControl(const ControlDesc& d, HDC dc) {
    switch (d.kind) {
    case kindButton:
    case kindToggle:
        blitBitmap(dc, 0, 0, d.width, d.height, imageForState(d));
        break;
    case kindSwatch: {
        blitBitmap(dc, 0, 0, d.width, d.height, imageForState(d));
        RECT inner = {4, 4, d.width - 4, d.height - 4};
        HBRUSH brush = CreateSolidBrush(d.color);
        if (brush) {
            FillRect(dc, &inner, brush);
            DeleteObject(brush);
        }
        break;
    }
    case kindSlider:
        paintSlider(d, dc);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Colour chooser of the swatch.

// The chooser is made visible, focused and nudged (moved to a 1x1 box at the origin and back)
// when it opens, so that it comes up painted in front of the host's windows.
static UINT_PTR CALLBACK chooserHook(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    SetWindowLongPtrA(dialog, GWL_STYLE, GetWindowLongPtrA(dialog, GWL_STYLE) | WS_VISIBLE);
    InvalidateRect(dialog, nullptr, TRUE);
    UpdateWindow(dialog);
    PostMessageA(dialog, WM_PAINT, 0, 0);
    SetFocus(dialog);
    RECT r;
    GetWindowRect(dialog, &r);
    MoveWindow(dialog, 0, 0, 1, 1, FALSE);
    MoveWindow(dialog, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    return TRUE;
}

static void runColourChooser(ControlDesc* d, HWND hwnd) {
    CHOOSECOLORA cc;
    memset(&cc, 0, sizeof cc);
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = hwnd;
    cc.hInstance = (HWND)(HINSTANCE)GetWindowLongPtrA(hwnd, GWLP_HINSTANCE);
    cc.rgbResult = d->color;
    cc.lpCustColors = toolkit.customColors; // kept while the library is loaded
    cc.Flags = CC_RGBINIT | CC_ENABLEHOOK;
    cc.lpfnHook = chooserHook;
    cc.lpTemplateName = nullptr;
    if (ChooseColorA(&cc)) d->color = cc.rgbResult;
}

// ---------------------------------------------------------------------------------------------
// Window procedure.

static void notifyParent(const ControlDesc* d) { PostMessageA(d->parent, WM_COMMAND, commandParam(d->id), 0); }

static void applyOutcome(ControlDesc* d, HWND hwnd, const ControlOutcome& o) {
    if (o.openChooser) runColourChooser(d, hwnd);
    d->state = o.state;
    d->value = o.value;
    if (o.repaint) InvalidateRect(hwnd, nullptr, FALSE);
    if (o.notify) notifyParent(d);
}

static void pointerMessage(ControlDesc* d, HWND hwnd, uint8_t kind, WPARAM keys, LPARAM lParam) {
    int x = pointerX(lParam), y = pointerY(lParam);
    switch (d->kind) {
    case kindFireLabel:
        if (kind == pointerMove) fireLabelMouseMove(d, hwnd, x, y, keys);
        else if (kind == pointerPress) fireLabelPress(d, hwnd, x, y);
        else fireLabelRelease(d, hwnd, x, y);
        return;
    case kindFireSlider:
        if (kind == pointerMove) fireSliderMouseMove(d, hwnd, x, y, keys);
        else if (kind == pointerPress) fireSliderPress(d, hwnd, x, y);
        else fireSliderRelease(d, hwnd, x, y);
        return;
    case kindButton:
    case kindToggle:
    case kindSwatch:
    case kindSlider: {
        PointerEvent e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        // Only moves of the kinds that look at the shape read screen pixels.
        e.overShape = kind == pointerMove && d->kind != kindSwatch && d->state != stateInactive
                          ? pointerOverShape(hwnd, x, y)
                          : true;
        e.leftAlone = keys == MK_LBUTTON;
        applyOutcome(d, hwnd, decidePointer(*d, e));
        return;
    }
    default:
        return;
    }
}

// Start of every paint: the window the pointer has left drops its hover look.
static void leaveHandling(ControlDesc* d) {
    if (d->state == stateInactive || !toolkit.leavePending) return;
    ControlOutcome o = decideLeave(*d);
    if (o.notify) notifyParent(d);
    d->state = o.state;
    if (d->kind == kindFireLabel) fireLabelLeave(d);
    else if (d->kind == kindFireSlider) fireSliderLeave(d);
    toolkit.leavePending = 0;
}

LRESULT CALLBACK interfaceControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        ControlDesc* d = (ControlDesc*)((CREATESTRUCTA*)lParam)->lpCreateParams;
        if (d && d->kind == kindFireLabel) fireLabelCreate(d, hwnd);
        else if (d && d->kind == kindFireSlider) fireSliderCreate(d, hwnd);
        return 0;
    }
    ControlDesc* d = descOf<ControlDesc>(hwnd);
    if (!d) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_DESTROY:
        if (d->kind == kindFireLabel) fireLabelDestroy(d, hwnd);
        else if (d->kind == kindFireSlider) fireSliderDestroy(d, hwnd);
        break;
    case WM_PAINT:
        leaveHandling(d);
        if (d->kind == kindFireLabel || d->kind == kindFireSlider) {
            if (d->kind == kindFireLabel) fireLabelPaint(d, hwnd);
            else fireSliderPaint(d, hwnd);
            ValidateRect(hwnd, nullptr); // the animated kinds draw through their own device contexts
        } else {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (dc) paintControl(*d, dc);
            EndPaint(hwnd, &ps);
        }
        return 0;
    case WM_KEYDOWN:
        SendMessageA(d->parent, WM_KEYDOWN, wParam, lParam);
        break;
    case WM_TIMER:
        if (d->kind == kindFireLabel) fireLabelTimer(d, hwnd);
        else if (d->kind == kindFireSlider) fireSliderTimer(d, hwnd);
        return 0;
    case WM_MOUSEMOVE:
        hoverProtocol(hwnd, true);
        pointerMessage(d, hwnd, pointerMove, wParam, lParam);
        break;
    case WM_LBUTTONDOWN:
        SetCapture(hwnd);
        pointerMessage(d, hwnd, pointerPress, wParam, lParam);
        break;
    case WM_LBUTTONUP:
        ReleaseCapture();
        pointerMessage(d, hwnd, pointerRelease, wParam, lParam);
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void resetControl(ControlDesc* desc, uint8_t stateToKeep) {
    if (desc->state == stateToKeep) return;
    desc->state = stateNormal;
    repaintNow(desc->hwnd);
}
