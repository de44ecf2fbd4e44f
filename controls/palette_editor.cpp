// "Interface Contaner Palete": the colour-ramp editor. Four stops, each a vertical slider (its
// position on the ramp) and a swatch (its colour), a check box that switches the custom gradient
// on, and the resulting ramp shown as a strip between the sliders. The editor draws nothing of
// its own: it creates its eleven children from the descriptors embedded in its own, keeps the
// stops in order through the sliders' limits, rebuilds the ramp and passes every change on.
#include "controls/toolkit.h"
#include "controls/toolkit_internal.h"
#include "engine/engine.h"

#include <string.h>

// Child identifiers.
enum {
    idStop1Slider = 2,
    idStop2Slider = 3,
    idStop3Slider = 4,
    idStop4Slider = 5,
    idStop4Swatch = 6,
    idStop3Swatch = 7,
    idStop2Swatch = 8,
    idStop1Swatch = 9,
    idGradientToggle = 10,
};

// A higher slider value puts the stop higher on the strip: position = 255 - value, saturated so
// that no value a caller stores overflows.
static int32_t rampPosition(const ControlDesc& slider) {
    int64_t p = 255 - (int64_t)slider.value;
    return p < INT32_MIN ? INT32_MIN : (int32_t)p;
}

static void rebuildRamp(const PaletteEditorDesc* e) {
    buildGradientRamp(rampTable, e->swatchStop1.color, e->swatchStop2.color, e->swatchStop3.color, e->swatchStop4.color,
                      rampPosition(e->sliderStop1), rampPosition(e->sliderStop2), rampPosition(e->sliderStop3),
                      rampPosition(e->sliderStop4));
}

// Each slider is confined between its neighbours' values: v1 >= v2 >= v3 >= v4.
static void updateLimits(PaletteEditorDesc* e, int id) {
    switch (id) {
    case idStop1Slider:
        e->sliderStop2.highLimit = e->sliderStop1.value;
        break;
    case idStop2Slider:
        e->sliderStop1.lowLimit = e->sliderStop2.value;
        e->sliderStop3.highLimit = e->sliderStop2.value;
        break;
    case idStop3Slider:
        e->sliderStop2.lowLimit = e->sliderStop3.value;
        e->sliderStop4.highLimit = e->sliderStop3.value;
        break;
    case idStop4Slider:
        e->sliderStop3.lowLimit = e->sliderStop4.value;
        break;
    default:
        break;
    }
}

static void setGeometry(ControlDesc* c, int x, int y, int w, int h, int32_t id) {
    c->x = (int16_t)x;
    c->y = (int16_t)y;
    c->width = (int16_t)w;
    c->height = (int16_t)h;
    c->id = id;
}

static void fillStopSlider(const PaletteEditorDesc* e, ControlDesc* c, int x, int32_t id, HBITMAP thumb) {
    c->kind = kindSlider;
    c->state = stateNormal;
    c->style = sliderThumb | sliderVertical;
    c->thumbSize = 15;
    c->valueLow = 0;
    c->valueHigh = 255;
    c->bmpNormal = e->bmpTrack;
    c->bmpHover = e->bmpTrackHover;
    c->bmpPressed = thumb;
    setGeometry(c, x, 20, 25, 100, id);
}

static void fillSwatch(const PaletteEditorDesc* e, ControlDesc* c, int x, int32_t id) {
    c->kind = kindSwatch;
    c->state = stateNormal;
    c->bmpNormal = e->bmpSwatch;
    c->bmpHover = e->bmpSwatchHover;
    c->bmpPressed = e->bmpSwatchPressed;
    setGeometry(c, x, 120, 25, 20, id);
}

static void fillContainer(ContainerDesc* c, int x, int y, int w, int h, int32_t mode, HBITMAP bitmap) {
    c->x = (int16_t)x;
    c->y = (int16_t)y;
    c->width = (int16_t)w;
    c->height = (int16_t)h;
    c->id = -1;
    c->mode = mode;
    c->extraStyle = 0;
    c->bitmap = bitmap;
}

static void createChildren(PaletteEditorDesc* e, HWND editor, HINSTANCE instance) {
    int W = e->width;
    fillStopSlider(e, &e->sliderStop1, 0, idStop1Slider, e->bmpThumbA);
    e->sliderStop1.highLimit = 255;
    fillStopSlider(e, &e->sliderStop2, 25, idStop2Slider, e->bmpThumbA);
    fillStopSlider(e, &e->sliderStop3, W - 50, idStop3Slider, e->bmpThumbB);
    fillStopSlider(e, &e->sliderStop4, W - 25, idStop4Slider, e->bmpThumbB);
    e->sliderStop4.lowLimit = 0;
    createControl(&e->sliderStop1, editor, instance);
    createControl(&e->sliderStop4, editor, instance);
    createControl(&e->sliderStop2, editor, instance);
    createControl(&e->sliderStop3, editor, instance);

    fillSwatch(e, &e->swatchStop1, 0, idStop1Swatch);
    fillSwatch(e, &e->swatchStop2, 25, idStop2Swatch);
    fillSwatch(e, &e->swatchStop3, W - 50, idStop3Swatch);
    fillSwatch(e, &e->swatchStop4, W - 25, idStop4Swatch);
    createControl(&e->swatchStop1, editor, instance);
    createControl(&e->swatchStop2, editor, instance);
    createControl(&e->swatchStop3, editor, instance);
    createControl(&e->swatchStop4, editor, instance);

    fillContainer(&e->rampStrip, 50, 20, 25, 100, containerRamp, nullptr);
    createContainer(&e->rampStrip, editor, instance);
    rebuildRamp(e);

    fillContainer(&e->title, 0, 0, 125, 20, containerBitmap, e->bmpTitle);
    createContainer(&e->title, editor, instance);

    ControlDesc* toggle = &e->gradientToggle;
    toggle->kind = kindToggle;
    toggle->style = 0; // check box; its state comes from the caller
    toggle->bmpNormal = e->bmpSwatch;
    toggle->bmpHover = e->bmpSwatchHover;
    toggle->bmpPressed = e->bmpSwatchPressed;
    setGeometry(toggle, 50, 120, 25, 20, idGradientToggle);
    createControl(toggle, editor, instance);
}

LRESULT CALLBACK paletteEditorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) return 0;
    PaletteEditorDesc* e = descOf<PaletteEditorDesc>(hwnd);
    if (!e) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: {
        // Nothing of its own: the black class background shows between the children.
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (id >= idStop1Slider && id <= idStop1Swatch) {
            updateLimits(e, id);
            rebuildRamp(e);
            repaintNow(e->rampStrip.hwnd);
        }
        PostMessageA(e->parent, WM_COMMAND, commandParam(e->id), lParam);
        break;
    }
    case WM_MOUSEMOVE:
        hoverProtocol(hwnd, false);
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND createPaletteEditor(PaletteEditorDesc* desc, HWND parent, HINSTANCE instance) {
    DWORD style = WS_CHILD | (desc->mode != 0 ? WS_VISIBLE : 0) | (desc->mode != paletteEditorMode ? WS_BORDER : 0) |
                  (DWORD)desc->extraStyle;
    HWND hwnd = CreateWindowExA(0, "Interface Contaner Palete", "", style, desc->x, desc->y, desc->width, desc->height,
                                parent, (HMENU)(INT_PTR)desc->id, instance, desc);
    if (desc->mode == paletteEditorMode) createChildren(desc, hwnd, instance);
    desc->hwnd = hwnd;
    desc->parent = parent;
    attachDesc(hwnd, desc);
    return hwnd;
}
