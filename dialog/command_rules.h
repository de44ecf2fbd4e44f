// What each command of the main dialog does to the settings, as tables and pure functions that the
// window procedure routes to: value controls, radio groups with their re-seed rules, labels
// acting on their buttons, the wind dial and the colour-ramp editor. No window code here.
#pragma once
#include <stdint.h>
#include "engine/settings.h"

// A control whose value, check mark or colour becomes a setting.
enum ValueSource : uint8_t {
    fromValue,     // the control's value
    fromCheck,     // 1 when checked, else 0
    fromColour,    // the swatch's colour
    fromAutoScale, // fireScale: 0 (automatic) when checked, else 100 (the image's own pixels)
};
struct ValueCommand {
    int32_t id;
    const char* setting;
    uint8_t source;
    bool reseed;
};
const ValueCommand* valueCommandOf(int32_t id);
// Writes the control's reading into the setting (bytes take the low 8 bits, a check box 1 when
// pressed and 0 otherwise). Returns whether the particles are to be re-seeded.
bool applyValueCommand(const ValueCommand& c, FireSettings* s, int32_t value, uint8_t state, uint32_t colour);

// Radio groups. The page tabs write the block's dialogPage rather than a working setting.
enum { radioGroupCapacity = 8 };
struct RadioGroup {
    const char* setting; // null for the page tabs
    bool reseed;
    int32_t count;
    int32_t ids[radioGroupCapacity];
    int32_t values[radioGroupCapacity];
};
enum { pageTabGroup = 0 };
extern const RadioGroup radioGroups[];
extern const int radioGroupCount;
// The group of a member and the member's index in it; null when the id is no member.
const RadioGroup* radioGroupOf(int32_t id, int* member);

// Labels beside check boxes and radio buttons act as a click on their button.
struct LabelLink {
    int32_t label, button;
    bool radio;
};
const LabelLink* labelLinkOf(int32_t labelId);
uint8_t checkBoxRule(uint8_t state); // normal -> pressed, anything else -> normal
uint8_t radioRule(uint8_t state);    // normal or pressed -> pressed, anything else -> normal

// The wind dial: the bead's tilt (90 at the centre) gives the strength, the counted angle the
// direction; and back, for placing the bead from the settings.
void windFromDial(float angle, float tilt, int32_t* windStrength, int32_t* windAngle);
float dialTiltFor(int32_t windStrength);

// The colour-ramp editor, read from its children: swatches 6..9 and stop sliders 2..5.
struct RampReading {
    uint32_t swatch[4];     // identifiers 6, 7, 8, 9
    int32_t slider[4];      // identifiers 2, 3, 4, 5
    uint8_t toggleState;    // identifier 10
};
void applyRampReading(const RampReading& r, FireSettings* s);
// The editor's children as the settings place them: slider values with their neighbour limits
// (stop k's slider is confined between its neighbours so that the four stops stay in order).
struct RampPlacement {
    uint32_t swatch[4];
    int32_t slider[4], lowLimit[4], highLimit[4];
    uint8_t toggleState;
};
RampPlacement rampPlacementFor(const FireSettings& s);
