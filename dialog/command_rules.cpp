// The main dialog's command rules (command_rules.h).
#include "dialog/command_rules.h"
#include "controls/control_kinds.h"
#include "engine/numeric.h"

// Each entry maps a control id to a setting name, where the value comes from, and whether changing
// it asks for a reseed.
static const ValueCommand valueCommands[] = {
    {102, "oxygen", fromValue, false},        {103, "turbulence", fromValue, false},
    {104, "speckle", fromValue, false},       {105, "sparkDensity", fromValue, false},
    {106, "amplitude", fromValue, false},     {107, "density", fromValue, false},
    {108, "alpha", fromValue, false},         {109, "dropSize", fromValue, false},
    {110, "sparkHeight", fromValue, false},   {111, "sparkChaos", fromValue, false},
    {112, "glowSize", fromValue, false},      {113, "glowVolume", fromValue, false},
    {114, "dropDensity", fromValue, false},   {131, "phase", fromValue, true},
    {132, "iterations", fromValue, false},    {133, "layers", fromValue, false},
    {115, "sparks", fromCheck, true},         {117, "drops", fromCheck, true},
    {118, "glow", fromCheck, false},          {125, "invertSource", fromCheck, true},
    {130, "burnAnimated", fromCheck, true},   {116, "glowColor", fromColour, false},
    {160, "fireScale", fromAutoScale, true},  {174, "flameSourceLevel", fromValue, false},
};

// Linear scan returning the first matching entry, or null for an id with no value command.
const ValueCommand* valueCommandOf(int32_t id) {
    for (const ValueCommand& c : valueCommands)
        if (c.id == id) return &c;
    return nullptr;
}

// Writes nothing and returns false when the setting name is unknown, so false can mean either no
// reseed or no write.
bool applyValueCommand(const ValueCommand& c, FireSettings* s, int32_t value, uint8_t state, uint32_t colour) {
    const SettingInfo* info = findSetting(c.setting);
    if (!info) return false;
    int64_t v;
    switch (c.source) {
    // A check gives 1 or 0; the auto-scale toggle is inverted, pressed giving 0 and released 100;
    // a one-byte setting keeps only the value's low byte, so 300 becomes 44.
    case fromCheck: v = state == statePressed ? 1 : 0; break;
    case fromColour: v = colour; break;
    case fromAutoScale: v = state == statePressed ? 0 : 100; break;
    default: v = info->width == 1 ? (int64_t)(uint8_t)value : (int64_t)value; break;
    }
    setSetting(s, *info, v);
    return c.reseed;
}

// Each group names a setting (the first names none), a flag, a member count, and parallel lists of
// control ids and the values they stand for; in the first group, id 100 stands for 1 and id 101
// for 0.
const RadioGroup radioGroups[] = {
    {nullptr, false, 2, {100, 101}, {1, 0}},
    {"burn", true, 2, {119, 120}, {0, 1}},
    {"sourceMode", true, 4, {121, 122, 123, 124}, {0, 1, 2, 3}},
    {"burnShape", true, 4, {126, 127, 128, 129}, {0, 1, 2, 3}},
    {"burnDirection", true, 8, {137, 138, 139, 140, 141, 142, 143, 144}, {0, 1, 2, 3, 4, 5, 6, 7}},
    {"direction", false, 8, {337, 338, 339, 340, 343, 342, 243, 344}, {0, 1, 2, 3, 4, 5, 6, 7}},
    {"flameSource", true, 3, {171, 172, 173}, {0, 1, 2}},
};
const int radioGroupCount = (int)(sizeof radioGroups / sizeof radioGroups[0]);

// Writes *member only on a hit and otherwise leaves it untouched; id 123, for example, yields the
// sourceMode group with member 2.
const RadioGroup* radioGroupOf(int32_t id, int* member) {
    for (const RadioGroup& g : radioGroups)
        for (int i = 0; i < g.count; i++)
            if (g.ids[i] == id) {
                *member = i;
                return &g;
            }
    return nullptr;
}

// Each pair links a label id to the control it acts for; the entries flagged true point at radio
// group members, and those flagged false at check boxes and the auto-scale toggle.
static const LabelLink labelLinks[] = {
    {915, 115, false}, {817, 117, false}, {818, 118, false}, {925, 125, false}, {930, 130, false},
    {921, 121, true},  {922, 122, true},  {923, 123, true},  {924, 124, true},
    {926, 126, true},  {927, 127, true},  {928, 128, true},  {929, 129, true},
    {960, 160, false}, {971, 171, true},  {972, 172, true},  {973, 173, true},
};

const LabelLink* labelLinkOf(int32_t labelId) {
    for (const LabelLink& l : labelLinks)
        if (l.label == labelId) return &l;
    return nullptr;
}

// Only the normal state becomes pressed; pressed or any other state becomes normal.
uint8_t checkBoxRule(uint8_t state) { return state == stateNormal ? statePressed : stateNormal; }
// A pressed radio button stays pressed when clicked again; any state other than normal or pressed
// falls back to normal.
uint8_t radioRule(uint8_t state) {
    return (state == stateNormal || state == statePressed) ? statePressed : stateNormal;
}

// Tilt 0 gives full strength 255 and tilt 90 gives 0; tilt 45 gives 127.5 before truncToInt.
void windFromDial(float angle, float tilt, int32_t* windStrength, int32_t* windAngle) {
    *windStrength = truncToInt((1.0f - tilt / 90.0f) * 255.0f);
    *windAngle = truncToInt(angle);
}

// The inverse of windFromDial's strength formula: 255 gives tilt 0, 0 gives 90, and 127 gives
// about 45.18.
float dialTiltFor(int32_t windStrength) {
    // Wide enough for any stored strength.
    return (float)((255.0 - (double)windStrength) * 90.0 / 255.0);
}

// Swatches map in order, but sliders map in reverse, slider 0 to gradientPos4 through slider 3 to
// gradientPos1; each stop keeps only its low byte.
void applyRampReading(const RampReading& r, FireSettings* s) {
    s->gradientColor1 = r.swatch[0];
    s->gradientColor2 = r.swatch[1];
    s->gradientColor3 = r.swatch[2];
    s->gradientColor4 = r.swatch[3];
    s->gradientPos4 = (uint8_t)r.slider[0];
    s->gradientPos3 = (uint8_t)r.slider[1];
    s->gradientPos2 = (uint8_t)r.slider[2];
    s->gradientPos1 = (uint8_t)r.slider[3];
    s->customGradient = r.toggleState == statePressed ? 1 : 0;
}

RampPlacement rampPlacementFor(const FireSettings& s) {
    RampPlacement p;
    p.swatch[0] = s.gradientColor1;
    p.swatch[1] = s.gradientColor2;
    p.swatch[2] = s.gradientColor3;
    p.swatch[3] = s.gradientColor4;
    // Sliders 2..5 are stops 1..4 from the top; each sits between its neighbours.
    const int32_t v[4] = {s.gradientPos4, s.gradientPos3, s.gradientPos2, s.gradientPos1};
    // With positions 200, 150, 100 and 50, the slider at 150 is limited to 100..200, the top
    // slider's high limit is 255 and the bottom slider's low limit is 0.
    for (int k = 0; k < 4; k++) {
        p.slider[k] = v[k];
        p.lowLimit[k] = k < 3 ? v[k + 1] : 0;
        p.highLimit[k] = k > 0 ? v[k - 1] : 255;
    }
    p.toggleState = s.customGradient != 0 ? statePressed : stateNormal;
    return p;
}
