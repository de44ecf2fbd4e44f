// The main dialog's layout as one table: every control with its parent, kind, place, images,
// identifier and the rule that gives its initial state from the settings, together with the
// containers, the ramp editor, the wind dial and the progress reports in the order in which the
// dialog builds them. No window code here: the tests read the same table.
#pragma once
#include <stdint.h>
#include "engine/settings.h"

enum LayoutStep : uint8_t {
    stepControl,     // a ControlDesc made from the row
    stepPageOne,     // the container of page I
    stepPageTwo,     // the container of page II
    stepRampEditor,  // the colour-ramp editor on page II
    stepWindDial,    // the wind dial on page II, then placed by the settings
    stepProgress,    // report `id` of 100 to the host
    stepShowPage,    // show the page the settings choose
};

enum LayoutParent : uint8_t { onBackdrop, onPageOne, onPageTwo };

enum InitRule : uint8_t {
    initFixed,  // the row's state
    initSlider, // value = the setting, range valueLow..valueHigh
    initEquals, // statePressed when the setting equals `match`, else stateNormal
    initColour, // color = the setting
};

struct LayoutRow {
    uint8_t step;
    int32_t id;
    uint8_t parent, kind, style;
    int16_t x, y, width, height;
    int16_t bmpNormal, bmpHover, bmpPressed; // resource ids, 0 for none
    uint8_t init;
    const char* setting; // initSlider, initEquals, initColour
    int32_t match;       // initEquals: the value that presses the toggle; initSlider: valueLow
    int32_t high;        // initSlider: valueHigh
    uint8_t fixedState;  // initFixed
};

enum { dialogControlCount = 82 }; // rows with stepControl
extern const LayoutRow dialogLayout[];
extern const int dialogLayoutCount;

// The row of a control identifier, or null.
const LayoutRow* layoutRowOf(int32_t id);

// Page II's tabs: the controls only one of them shows. "Mask" (no burn-away transition) shows
// where flames start on a photo and its level; "Transition" the burn shapes, Animate and Phase.
// Every other control shows on either.
enum LayoutTab : uint8_t { tabEither, tabMask, tabTransition };
uint8_t controlTab(int32_t id);
bool controlShownFor(int32_t id, const FireSettings& s);

// The initial state of a row's control (or its value / colour) from the settings.
uint8_t initialState(const LayoutRow& row, const FireSettings& s);
int32_t initialValue(const LayoutRow& row, const FireSettings& s);
uint32_t initialColour(const LayoutRow& row, const FireSettings& s);

// The bitmap resources the dialog loads at every opening, in id order.
enum { dialogBitmapCount = 77 };
extern const int16_t dialogBitmapIds[dialogBitmapCount];

// Geometry of the dialog and its fixed windows.
enum {
    dialogWidth = 508,
    dialogHeight = 310,
    pageX = 170, pageY = 35, pageWidth = 328, pageHeight = 232,
    previewX = 10, previewY = 30,
    previewScreenId = 5,
    rampEditorId = 150, rampEditorX = 2, rampEditorY = 2, rampEditorWidth = 125, rampEditorHeight = 140,
    windDialId = 145, windDialX = 5, windDialY = 160, windDialSize = 60,
};
