// The main dialog's layout table (dialog_layout.h). Rows are in the order of building; the
// initial-state column reads the working settings.
#include "dialog/dialog_layout.h"
#include "controls/control_kinds.h"

// Shorthands for the table.
#define SLIDER(id, parent, x, y, caption, setting, low, high) \
    {stepControl, id, parent, kindFireSlider, 1, x, y, 160, 30, 109, caption, 0, initSlider, setting, low, high, 0}
// A plain toggle that is pressed when its setting equals 1, drawn with bitmaps 123, 124 and 125
// for normal, hover and pressed.
#define CHECK(id, parent, x, y, setting) \
    {stepControl, id, parent, kindToggle, 0, x, y, 10, 10, 123, 124, 125, initEquals, setting, 1, 0, 0}
// The same images as CHECK, but a radio toggle pressed when its setting equals value.
#define RADIO(id, parent, x, y, setting, value) \
    {stepControl, id, parent, kindToggle, toggleRadio, x, y, 10, 10, 123, 124, 125, initEquals, setting, value, 0, 0}
// A label with a fixed starting state and only a normal bitmap; it reads no setting.
#define LABEL(id, parent, x, y, w, h, bitmap, state) \
    {stepControl, id, parent, kindFireLabel, labelPlain, x, y, w, h, bitmap, 0, 0, initFixed, nullptr, 0, 0, state}
// The arrow toggles form a 3 by 3 grid on a 22-pixel pitch with the centre left empty; values 0 to
// 7 run anticlockwise from the top, for example burnDirection 0 at (107,160), 1 at (85,160) and 2
// at (85,182).
#define ARROW(id, parent, x, y, setting, value) \
    {stepControl, id, parent, kindToggle, toggleRadio, x, y, 20, 20, 166, 165, 167, initEquals, setting, value, 0, 0}
// Every button sits on the backdrop, starts normal and has only a normal bitmap.
#define BUTTON(id, style, x, y, w, h, bitmap) \
    {stepControl, id, onBackdrop, kindFireLabel, style, x, y, w, h, bitmap, 0, 0, initFixed, nullptr, 0, 0, stateNormal}
// Non-control rows carry only their step and id: the percentage for stepProgress, the window id
// for the ramp editor and wind dial, and -1 otherwise.
#define STEP(step, id) {step, id, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, initFixed, nullptr, 0, 0, 0}

// Rows are built top to bottom, so a parent's step comes before its children. Some controls share
// a place and are told apart by tab: the phase and flameSourceLevel sliders at (166,124), and the
// burn-shape and flame-source radios at x 315. The direction arrows' ids are not in value order
// (343 is 4, 243 is 6), so they must be looked up by row.
constexpr LayoutRow dialogLayout[] = {
    STEP(stepProgress, 20),
    {stepControl, 100, onBackdrop, kindToggle, toggleRadio, 329, 5, 84, 30, 103, 104, 105, initEquals, "dialogPage", 1, 0, 0},
    STEP(stepPageOne, -1),
    SLIDER(102, onPageOne, 2, 2, 110, "oxygen", 0, 100),
    SLIDER(103, onPageOne, 2, 34, 111, "turbulence", 1, 255),
    SLIDER(104, onPageOne, 2, 66, 112, "speckle", 1, 255),
    SLIDER(106, onPageOne, 2, 98, 114, "amplitude", 1, 255),
    SLIDER(107, onPageOne, 2, 130, 115, "density", 1, 100),
    SLIDER(108, onPageOne, 2, 162, 116, "alpha", 1, 255),
    SLIDER(109, onPageOne, 2, 194, 117, "dropSize", 1, 255),
    SLIDER(105, onPageOne, 166, 2, 113, "sparkDensity", 0, 255),
    SLIDER(110, onPageOne, 166, 34, 118, "sparkHeight", 1, 255),
    SLIDER(111, onPageOne, 166, 66, 119, "sparkChaos", 1, 255),
    STEP(stepProgress, 40),
    CHECK(115, onPageOne, 166, 100, "sparks"),
    LABEL(915, onPageOne, 178, 98, 40, 15, 129, stateNormal),
    CHECK(117, onPageOne, 166, 116, "drops"),
    LABEL(817, onPageOne, 178, 114, 40, 15, 130, stateNormal),
    CHECK(118, onPageOne, 226, 100, "glow"),
    LABEL(818, onPageOne, 238, 98, 40, 15, 131, stateNormal),
    {stepControl, 116, onPageOne, kindSwatch, 0, 300, 100, 25, 20, 136, 137, 138, initColour, "glowColor", 0, 0, 0},
    SLIDER(112, onPageOne, 166, 130, 120, "glowSize", 1, 255),
    SLIDER(113, onPageOne, 166, 162, 121, "glowVolume", 1, 255),
    SLIDER(114, onPageOne, 166, 194, 122, "dropDensity", 1, 255),
    STEP(stepProgress, 50),
    {stepControl, 101, onBackdrop, kindToggle, toggleRadio, 413, 5, 84, 30, 106, 107, 108, initEquals, "dialogPage", 0, 0, 0},
    STEP(stepPageTwo, -1),
    STEP(stepRampEditor, rampEditorId),
    {stepControl, 119, onPageTwo, kindToggle, toggleRadio, 168, 2, 77, 31, 140, 142, 141, initEquals, "burn", 0, 0, 0},
    {stepControl, 120, onPageTwo, kindToggle, toggleRadio, 245, 2, 77, 31, 144, 143, 145, initEquals, "burn", -1, 0, 0},
    RADIO(121, onPageTwo, 165, 36, "sourceMode", 0),
    LABEL(921, onPageTwo, 176, 34, 60, 16, 146, stateNormal),
    RADIO(122, onPageTwo, 165, 54, "sourceMode", 1),
    LABEL(922, onPageTwo, 176, 52, 60, 16, 147, stateNormal),
    RADIO(123, onPageTwo, 165, 72, "sourceMode", 2),
    LABEL(923, onPageTwo, 176, 70, 60, 16, 148, stateNormal),
    RADIO(124, onPageTwo, 165, 90, "sourceMode", 3),
    LABEL(924, onPageTwo, 176, 88, 60, 16, 149, stateNormal),
    CHECK(125, onPageTwo, 165, 108, "invertSource"),
    LABEL(925, onPageTwo, 176, 106, 60, 16, 150, stateNormal),
    STEP(stepProgress, 70),
    RADIO(126, onPageTwo, 315, 36, "burnShape", 0),
    LABEL(926, onPageTwo, 251, 34, 60, 16, 151, stateNormal),
    RADIO(127, onPageTwo, 315, 54, "burnShape", 1),
    LABEL(927, onPageTwo, 251, 52, 60, 16, 152, stateNormal),
    RADIO(128, onPageTwo, 315, 72, "burnShape", 2),
    LABEL(928, onPageTwo, 251, 70, 60, 16, 153, stateNormal),
    RADIO(129, onPageTwo, 315, 90, "burnShape", 3),
    LABEL(929, onPageTwo, 251, 88, 60, 16, 154, stateNormal),
    CHECK(130, onPageTwo, 315, 108, "burnAnimated"),
    LABEL(930, onPageTwo, 251, 106, 60, 16, 155, statePressed),
    // Where flames start on a photo, in the place of the burn shapes (Mask tab).
    LABEL(970, onPageTwo, 236, 34, 90, 16, 191, stateNormal),
    RADIO(171, onPageTwo, 315, 54, "flameSource", 0),
    LABEL(971, onPageTwo, 251, 52, 60, 16, 192, stateNormal),
    RADIO(172, onPageTwo, 315, 72, "flameSource", 1),
    LABEL(972, onPageTwo, 251, 70, 60, 16, 193, stateNormal),
    RADIO(173, onPageTwo, 315, 90, "flameSource", 2),
    LABEL(973, onPageTwo, 251, 88, 60, 16, 194, stateNormal),
    STEP(stepWindDial, windDialId),
    STEP(stepProgress, 90),
    ARROW(137, onPageTwo, 107, 160, "burnDirection", 0),
    ARROW(138, onPageTwo, 85, 160, "burnDirection", 1),
    ARROW(139, onPageTwo, 85, 182, "burnDirection", 2),
    ARROW(140, onPageTwo, 85, 204, "burnDirection", 3),
    ARROW(141, onPageTwo, 107, 204, "burnDirection", 4),
    ARROW(142, onPageTwo, 129, 204, "burnDirection", 5),
    ARROW(143, onPageTwo, 129, 182, "burnDirection", 6),
    ARROW(144, onPageTwo, 129, 160, "burnDirection", 7),
    SLIDER(131, onPageTwo, 166, 124, 156, "phase", 0, 1000),
    SLIDER(174, onPageTwo, 166, 124, 195, "flameSourceLevel", 0, 255),
    SLIDER(132, onPageTwo, 166, 156, 157, "iterations", 1, 350),
    SLIDER(133, onPageTwo, 166, 188, 158, "layers", 0, 5),
    STEP(stepShowPage, -1),
    STEP(stepProgress, 100),
    {stepControl, 148, onBackdrop, kindButton, 1, 10, 200, 30, 30, 170, 171, 172, initFixed, nullptr, 0, 0, stateNormal},
    {stepControl, 149, onBackdrop, kindButton, 1, 50, 200, 30, 30, 174, 175, 173, initFixed, nullptr, 0, 0, stateNormal},
    {stepControl, 146, onBackdrop, kindFireLabel, labelZoom, 10, 0, 176, 30, 168, 0, 0, initFixed, nullptr, 0, 0, stateNormal},
    {stepControl, 147, onBackdrop, kindFireLabel, labelZoom, 190, 0, 92, 30, 169, 0, 0, initFixed, nullptr, 0, 0, stateNormal},
    ARROW(337, onBackdrop, 122, 195, "direction", 0),
    ARROW(338, onBackdrop, 100, 195, "direction", 1),
    ARROW(339, onBackdrop, 100, 217, "direction", 2),
    ARROW(340, onBackdrop, 100, 239, "direction", 3),
    ARROW(343, onBackdrop, 122, 239, "direction", 4),
    ARROW(342, onBackdrop, 144, 239, "direction", 5),
    ARROW(243, onBackdrop, 144, 217, "direction", 6),
    ARROW(344, onBackdrop, 144, 195, "direction", 7),
    BUTTON(1, labelBevel, 5, 240, 92, 65, 101),
    BUTTON(2, labelBevel, 104, 270, 92, 35, 102),
    BUTTON(134, labelBevel, 203, 270, 92, 35, 159),
    BUTTON(135, labelBevel, 302, 270, 92, 35, 160),
    BUTTON(136, labelBevel, 401, 270, 92, 35, 161),
    // The fire scale: checked, the final render simulates at the preview's scale (fireScale 0).
    {stepControl, 160, onBackdrop, kindToggle, 0, 10, 185, 10, 10, 123, 124, 125, initEquals, "fireScale", 0, 0, 0},
    LABEL(960, onBackdrop, 21, 183, 78, 16, 190, stateNormal),
};
// The row count includes the STEP rows, not only the controls.
const int dialogLayoutCount = (int)(sizeof dialogLayout / sizeof dialogLayout[0]);

// The count is evaluated at compile time, so the static_assert ties dialogControlCount, which
// sizes mainDialog.controls, to the table: adding a control row without raising the enum fails to
// build.
static constexpr int countControlRows() {
    int n = 0;
    for (const LayoutRow& row : dialogLayout) n += row.step == stepControl ? 1 : 0;
    return n;
}
static_assert(countControlRows() == dialogControlCount, "one descriptor per control row");

// A linear search that returns the first match. Only control rows are compared, so STEP ids such
// as progress 100 never shadow the page tab control 100.
const LayoutRow* layoutRowOf(int32_t id) {
    for (const LayoutRow& row : dialogLayout)
        if (row.step == stepControl && row.id == id) return &row;
    return nullptr;
}

// The controls that belong to one tab, labels included; any identifier not listed shows on either
// tab.
static const struct {
    int32_t id;
    uint8_t tab;
} tabbedControls[] = {
    {126, tabTransition}, {926, tabTransition}, {127, tabTransition}, {927, tabTransition},
    {128, tabTransition}, {928, tabTransition}, {129, tabTransition}, {929, tabTransition},
    {130, tabTransition}, {930, tabTransition}, {131, tabTransition},
    {970, tabMask}, {171, tabMask}, {971, tabMask}, {172, tabMask}, {972, tabMask}, {173, tabMask}, {973, tabMask},
    {174, tabMask},
};

uint8_t controlTab(int32_t id) {
    for (const auto& t : tabbedControls)
        if (t.id == id) return t.tab;
    // An identifier that is not in the list is treated as belonging to both tabs.
    return tabEither;
}

bool controlShownFor(int32_t id, const FireSettings& s) {
    const uint8_t tab = controlTab(id);
    // Any non-zero burn selects Transition and 0 selects Mask; for example burn -1 and burn 3 both
    // show rows 126 to 131 and hide rows 970 to 174.
    return tab == tabEither || tab == (s.burn != 0 ? tabTransition : tabMask);
}

static int64_t settingOf(const LayoutRow& row, const FireSettings& s) {
    // A row without a setting, or whose name findSetting does not know, reads as 0.
    const SettingInfo* info = row.setting ? findSetting(row.setting) : nullptr;
    return info ? getSetting(s, *info) : 0;
}

uint8_t initialState(const LayoutRow& row, const FireSettings& s) {
    switch (row.init) {
    case initEquals: {
        int64_t v = settingOf(row, s);
        // The Transition tab stands for every burn value but 0.
        bool pressed = row.match < 0 ? v != 0 : v == row.match;
        return pressed ? statePressed : stateNormal;
    }
    case initFixed: return row.fixedState;
    // Sliders and swatches have no pressed state and start normal.
    default: return stateNormal;
    }
}

int32_t initialValue(const LayoutRow& row, const FireSettings& s) {
    // The setting is read as 64 bits and narrowed to the slider's 32-bit value; other rows give 0.
    return row.init == initSlider ? (int32_t)settingOf(row, s) : 0;
}

uint32_t initialColour(const LayoutRow& row, const FireSettings& s) {
    // The colour is returned as stored in the setting, narrowed to 32 bits; other rows give 0.
    return row.init == initColour ? (uint32_t)settingOf(row, s) : 0;
}

// The array is sized by dialogBitmapCount: a 78th id fails to compile, while a shorter list would
// leave zero ids at the end. The ids stay in ascending order as the header states.
const int16_t dialogBitmapIds[dialogBitmapCount] = {
    101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118,
    119, 120, 121, 122, 123, 124, 125, 129, 130, 131, 132, 133, 134, 136, 137, 138, 139, 140,
    141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158,
    159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 190,
    191, 192, 193, 194, 195,
};
