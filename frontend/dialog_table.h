// The editors' controls as one table, apart from any widget kit (GIMP's dialog and the browser
// page build theirs from it): for each setting the kind of widget,
// the notebook page and frame it sits in, its label and tooltip, whether a change lets the
// preview's flames start afresh, and the choices of radio buttons and lists. The ranges and
// defaults come from the settings table (engine/settings.h); dialog.cpp builds the widgets from
// these rows with one loop.
#pragma once
#include <stdint.h>

enum ControlKind : uint8_t {
    controlScale,     // a scale with a spin entry: the dialog's range on the scale, the field's storage in the entry
    controlCheck,     // a check box: 1 when ticked
    controlColour,    // a colour button: the setting's 0x00BBGGRR colour
    controlRadio,     // a row of radio buttons, one per choice
    controlList,      // a drop-down list, one entry per choice
    controlFireScale, // "Auto" ticked: 0; otherwise a percentage 1 to 100
};

// Where a control sits: the first or second page of the notebook, or under the preview.
enum ControlPlace : uint8_t { placePageOne, placePageTwo, placeUnderPreview };

struct ControlChoice {
    const char* label;
    int32_t value;
};

struct DialogControl {
    const char* setting;
    ControlKind kind;
    ControlPlace place;
    const char* frame; // the frame the control sits in on its page
    const char* label; // with a mnemonic; none: the control sits at the end of the row before it
    const char* tooltip;
    bool reseed; // the preview's flames start afresh after a change
    const ControlChoice* choices;
    int32_t choiceCount;
    // A scale showing less than the dialog's range (both 0: the range): the entry takes the whole range.
    int32_t scaleLow, scaleHigh;
};

extern const DialogControl dialogControls[];
extern const int dialogControlCount;
const DialogControl* dialogControlOf(const char* setting);

// The notebook's pages.
extern const char* const dialogPageTitles[2];
// The buttons always in view: Load, Save, the fire scale's "Auto", and GIMP's Reset, Cancel and OK
// (whose labels come with their stock items); no label of a page may take their mnemonics.
enum { dialogButtonLoad, dialogButtonSave, dialogButtonAuto, dialogButtonCount = 6 };
extern const char* const dialogButtonLabels[dialogButtonCount];
