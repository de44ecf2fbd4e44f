// The skinned control toolkit: descriptor records (the control's configuration, live state and
// the place its creator reads results from), registration of the five window classes, the
// creation functions and the toolkit-wide state shared by every class.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "controls/control_kinds.h"

struct BevelPoint {
    double x, y;
};
struct BevelFace {
    int32_t count; // 5
    BevelPoint points[5];
    uint8_t edges[5][2];
};
struct BevelGeometry {
    int32_t count; // 5
    BevelFace faces[4];
};

// A BITMAPINFO with room for a full 256-entry colour table.
struct FireBitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

struct FireAnim {
    int32_t width, height;
    uint8_t* heat;
    uint8_t* mask;
    HBITMAP frameBitmap;
    HDC windowDC;
    HDC memoryDC;
    HWND hwnd;
    FireBitmapInfo bmi;
    int32_t level;
    uint8_t* rgb;
    uint8_t* rgbCopy;
    uint8_t mode;
    BevelGeometry bevel;
    uint8_t* background;
};

struct ControlDesc {
    uint8_t kind;
    uint8_t state;
    uint8_t style;
    int16_t x, y;
    int16_t width, height;
    int16_t thumbSize;
    int32_t id;
    HWND hwnd;
    HWND parent;
    int32_t value;
    int32_t valueLow, valueHigh;
    HBITMAP bmpNormal;
    HBITMAP bmpHover;
    HBITMAP bmpPressed;
    int32_t timerRunning;
    FireAnim anim;
    uint8_t caption[640];
    RECT textRect;
    int32_t charWidth;
    int32_t lowLimit, highLimit;
    COLORREF color;
};

struct ContainerDesc {
    int16_t x, y, width, height;
    int32_t id;
    int32_t mode;
    int32_t extraStyle;
    HWND hwnd;
    HWND parent;
    HBITMAP bitmap;
};

struct PreviewDesc {
    int16_t x, y, width, height;
    int32_t id;
    int32_t visible;
    int32_t extraStyle;
    HWND hwnd;
    HWND parent;
    HBITMAP bitmap;
};

struct RotationDesc {
    uint8_t kind;
    uint8_t state;
    int16_t x, y, width, height;
    int32_t id;
    HWND hwnd;
    HWND parent;
    float angle, heading, pressHeading, tilt;
    int32_t turns;
    int32_t beadX, beadY;
    HBITMAP bmpNormal, bmpHover, bmpBead;
};

struct PaletteEditorDesc {
    int16_t x, y, width, height;
    int32_t id;
    int32_t mode;
    int32_t extraStyle;
    HWND hwnd;
    HWND parent;
    HBITMAP bmpTrack, bmpTrackHover, bmpThumbA, bmpThumbB, bmpSwatch, bmpSwatchHover, bmpSwatchPressed, bmpTitle;
    ControlDesc sliderStop1, sliderStop4, sliderStop2, sliderStop3;
    ControlDesc gradientToggle;
    ControlDesc swatchStop4, swatchStop3, swatchStop2, swatchStop1;
    ContainerDesc rampStrip;
    ContainerDesc title;
};

// Toolkit-wide state (one instance for the library, single-threaded).
struct ToolkitState {
    HWND hoverWindow;
    uint8_t leavePending;
    uint8_t controlFlames; // 1 lets the animated kinds grow flames
    HBRUSH toolkitBrush;   // solid black; made once by the main dialog (or toolkitEnsureBrush)
    COLORREF customColors[16];
    // Preview drag state.
    int32_t lastX, lastY, dragX, dragY;
    // What the toolkit shares with the engine its window shows (the main dialog links the module's
    // engine before it creates a control; until then they point at the toolkit's own): the random
    // sequence the flames draw from, the same as the render pass's, and the preview's source
    // offset, which a drag of the preview window moves.
    uint32_t* random;
    int32_t* sourceOffsetX;
    int32_t* sourceOffsetY;
};
extern ToolkitState toolkit;
extern uint8_t rampTable[256][4]; // blue, green, red, 0; entry 0 at the top of the strip

HBRUSH toolkitEnsureBrush();
// The next number of the shared random sequence (0 to 32767).
int32_t toolkitRand();

// Class registration: each returns 1 whatever the outcome.
int registerInterfaceControl(HINSTANCE instance);
int registerInterfaceContainer(HINSTANCE instance);
int registerRotationRect(HINSTANCE instance);
int registerPreviewContainer(HINSTANCE instance);
int registerPaletteEditor(HINSTANCE instance);
void registerToolkitClasses(HINSTANCE instance); // all five, in the dialog's order

HWND createControl(ControlDesc* desc, HWND parent, HINSTANCE instance);
HWND createContainer(ContainerDesc* desc, HWND parent, HINSTANCE instance);
HWND createPreview(PreviewDesc* desc, HWND parent, HINSTANCE instance);
HWND createRotation(RotationDesc* desc, HWND parent, HINSTANCE instance);
HWND createPaletteEditor(PaletteEditorDesc* desc, HWND parent, HINSTANCE instance);

void resetControl(ControlDesc* desc, uint8_t stateToKeep);
void setRotation(RotationDesc* desc, float angle, float tilt);

// Shared by the classes: the hover protocol (storeSelf: controls, dials and the preview store
// themselves in hoverWindow; containers store no window) and the shaped hit test.
void hoverProtocol(HWND self, bool storeSelf);
bool pointerOverShape(HWND hwnd, int x, int y);
