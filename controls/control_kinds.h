// The kinds, states and styles of the skinned controls: plain numbers that the dialogs' rule
// functions share with the window classes, so this header needs no Win32 include.
#pragma once
#include <stdint.h>

enum ControlKind : uint8_t {
    kindButton = 1,
    kindSlider = 2,
    kindToggle = 3,
    kindFireLabel = 6,
    kindFireSlider = 7,
    kindSwatch = 8,
};

enum ControlState : uint8_t {
    stateNormal = 1,
    stateHover = 2,
    stateInactive = 3,
    statePressed = 4,
};

enum : uint8_t {
    sliderThumb = 1,    // kindSlider: draw the thumb image
    sliderVertical = 4, // kindSlider: vertical
    toggleRadio = 1,    // kindToggle: a click on a checked toggle leaves it checked
    labelPlain = 1,     // kindFireLabel styles
    labelZoom = 2,
    labelBevel = 7,
};

enum : int32_t { containerPlain = 0, containerBitmap = 1, containerRamp = 5, paletteEditorMode = 4 };
