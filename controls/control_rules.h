// The interaction rules of the bitmap kinds of "Interface Control" (button, toggle, swatch,
// slider), decided without drawing: each function takes the descriptor and the event and returns
// the new state and value and what the window procedure must do about them. The window procedure
// applies the outcome; the tests replay the rule tables through these functions.
#pragma once
#include "controls/toolkit.h"

enum PointerEventKind : uint8_t { pointerMove, pointerPress, pointerRelease };

struct PointerEvent {
    uint8_t kind;   // PointerEventKind
    int x, y;       // client coordinates, signed (outside the window while the mouse is captured)
    bool overShape; // mouse moves: the screen pixel under the pointer differs from the key colour
    bool leftAlone; // mouse moves: the left button alone is held (no other button or key flag)
};

struct ControlOutcome {
    uint8_t state;
    int32_t value;
    bool repaint;
    bool notify;      // post WM_COMMAND(id) to the parent
    bool openChooser; // swatch: run the colour chooser before the new state takes effect
};

ControlOutcome decideButton(const ControlDesc& d, const PointerEvent& e);
ControlOutcome decideToggle(const ControlDesc& d, const PointerEvent& e);
ControlOutcome decideSwatch(const ControlDesc& d, const PointerEvent& e);
ControlOutcome decideSlider(const ControlDesc& d, const PointerEvent& e);
// Dispatches on d.kind; kinds without rules of their own keep everything and do nothing.
ControlOutcome decidePointer(const ControlDesc& d, const PointerEvent& e);

// The shared part of the leave handling, for a paint that finds leavePending set on a control
// that is not inactive: a dragged slider notifies, everything but a checked toggle returns to
// stateNormal.
ControlOutcome decideLeave(const ControlDesc& d);

// Top-left corner of a slider's thumb in control coordinates.
POINT sliderThumbOrigin(const ControlDesc& d);
