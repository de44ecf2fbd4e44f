// The main dialog's tables and arithmetic: the layout and the initial states it gives, the
// command rules, the live preview's request, picture and zoom, and the side-file paths.
#include <gtest/gtest.h>
#include <string.h>
#include <set>
#include <string>
#include "controls/control_kinds.h"
#include "dialog/command_rules.h"
#include "dialog/dialog_layout.h"
#include "dialog/preview_math.h"
#include "dialog/side_files.h"
#include "engine/numeric.h"

namespace {

// Checks the main dialog's pure helpers against fixed case tables: the layout table and the
// control states and values it derives from a FireSettings, the value and radio commands, label
// links and click rules, the wind dial, the ramp editor's round trip, the live preview's request,
// drag clamp, picture and zoom, and the side-file paths. Each test starts from defaults(), so a
// case sees only the fields it sets. Loops print the failing case's identifier or values next to
// each expectation.
FireSettings defaults() {
    FireSettings s;
    defaultSettings(&s);
    return s;
}

uint8_t stateOf(int32_t id, const FireSettings& s) {
    const LayoutRow* row = layoutRowOf(id);
    EXPECT_NE(nullptr, row) << id;
    // A missing row is already reported by the EXPECT_NE above; returning 0 lets the caller's loop
    // keep going instead of dereferencing null.
    return row ? initialState(*row, s) : 0;
}

TEST(DialogLayout, EveryControlOnceWithLoadedImagesAndTheBuildOrder) {
    std::set<int32_t> ids;
    // Building a set from the bitmap table and comparing sizes fails if any bitmap identifier is
    // listed twice.
    std::set<int16_t> bitmaps(dialogBitmapIds, dialogBitmapIds + dialogBitmapCount);
    EXPECT_EQ((size_t)dialogBitmapCount, bitmaps.size());
    std::string progress;
    for (int i = 0; i < dialogLayoutCount; i++) {
        const LayoutRow& r = dialogLayout[i];
        // Progress rows are gathered before the control filter, so their order in the table is
        // checked as one string; only control rows count toward the identifiers.
        if (r.step == stepProgress) progress += std::to_string(r.id) + " ";
        if (r.step != stepControl) continue;
        EXPECT_TRUE(ids.insert(r.id).second) << "identifier " << r.id << " twice";
        // A bitmap of 0 means no image for that state; any other identifier must be one of the
        // loaded bitmaps.
        for (int16_t b : {r.bmpNormal, r.bmpHover, r.bmpPressed})
            EXPECT_TRUE(b == 0 || bitmaps.count(b)) << "control " << r.id << " uses bitmap " << b << " that is not loaded";
    }
    // Together with the insert check above, the count proves every control appears exactly once.
    EXPECT_EQ((size_t)dialogControlCount, ids.size());
    EXPECT_EQ(0u, ids.count(341)); // the middle-right direction button is 243
    EXPECT_EQ("20 40 50 70 90 100 ", progress);
}

TEST(DialogLayout, InitialStatesFollowTheSettings) {
    FireSettings s = defaults();
    // Pages: 1 shows page one, 0 page two, anything else neither tab pressed.
    struct { uint8_t page, tab1, tab2; } pages[] = {
        {1, statePressed, stateNormal}, {0, stateNormal, statePressed}, {7, stateNormal, stateNormal}};
    for (const auto& c : pages) {
        s.dialogPage = c.page;
        EXPECT_EQ(c.tab1, stateOf(100, s)) << (int)c.page;
        EXPECT_EQ(c.tab2, stateOf(101, s)) << (int)c.page;
    }
    // Check boxes are checked only by 1; groups with a value beyond their range leave every member up.
    s = defaults();
    // Sparks 2, glow 0 and invertSource 255 leave boxes 115, 118 and 125 up; only drops and
    // burnAnimated, both 1, press 117 and 130.
    s.sparks = 2, s.drops = 1, s.glow = 0, s.invertSource = 255, s.burnAnimated = 1;
    EXPECT_EQ(stateNormal, stateOf(115, s));
    EXPECT_EQ(statePressed, stateOf(117, s));
    EXPECT_EQ(stateNormal, stateOf(118, s));
    EXPECT_EQ(stateNormal, stateOf(125, s));
    EXPECT_EQ(statePressed, stateOf(130, s));
    // Every value here lies outside its group's range, so every member listed below, 243 of the
    // direction group included, must stay up.
    s.burnShape = 9, s.sourceMode = 4, s.direction = 8, s.burnDirection = 200;
    for (int32_t id : {126, 127, 128, 129, 121, 122, 123, 124, 137, 138, 139, 140, 141, 142, 143, 144, 337, 338, 339,
                       340, 343, 342, 243, 344})
        EXPECT_EQ(stateNormal, stateOf(id, s)) << id;
    // In-range values press one member each: direction 6 presses 243, burnDirection 4 presses 141
    // and sourceMode 3 presses 124.
    s.direction = 6, s.burnDirection = 4, s.sourceMode = 3;
    EXPECT_EQ(statePressed, stateOf(243, s));
    EXPECT_EQ(statePressed, stateOf(141, s));
    EXPECT_EQ(statePressed, stateOf(124, s));
    // Mask for burn 0, Transition for any other value.
    for (uint8_t burn : {0, 1, 5}) {
        s.burn = burn;
        EXPECT_EQ(burn == 0 ? statePressed : stateNormal, stateOf(119, s));
        EXPECT_EQ(burn == 0 ? stateNormal : statePressed, stateOf(120, s));
    }
    EXPECT_EQ(statePressed, stateOf(930, s)); // the "Animate" label starts pressed
    // Auto scale is checked only for the automatic fire scale.
    for (uint8_t scale : {0, 1, 50, 100, 255}) {
        s.fireScale = scale;
        EXPECT_EQ(scale == 0 ? statePressed : stateNormal, stateOf(160, s)) << (int)scale;
    }
    // Slider 131 starts at phase and tops out at 1000; swatch 116 starts at glowColor.
    s.phase = 777, s.glowColor = 0x123456;
    EXPECT_EQ(777, initialValue(*layoutRowOf(131), s));
    EXPECT_EQ(1000, layoutRowOf(131)->high);
    EXPECT_EQ(0x123456u, initialColour(*layoutRowOf(116), s));
}

TEST(DialogCommands, ValueControlsWriteTheirSettingAndSayWhetherToReseed) {
    struct { int32_t id; int32_t value; uint8_t state; const char* setting; int64_t expected; bool reseed; } cases[] = {
        {102, 77, stateHover, "oxygen", 77, false},
        {102, 300, stateHover, "oxygen", 44, false}, // bytes take the low 8 bits
        {131, 640, stateNormal, "phase", 640, true},
        {132, 350, stateNormal, "iterations", 350, false},
        {115, 0, statePressed, "sparks", 1, true},
        {115, 0, stateHover, "sparks", 0, true},
        {117, 0, statePressed, "drops", 1, true},
        {118, 0, statePressed, "glow", 1, false},
        {125, 0, statePressed, "invertSource", 1, true},
        {130, 0, stateNormal, "burnAnimated", 0, true},
        {160, 0, statePressed, "fireScale", 0, true}, // Auto scale: the preview's scale
        {160, 0, stateHover, "fireScale", 100, true}, // the image's own pixels
    };
    // Check boxes write 1 only when the state passed is pressed; the sparks pair shows hover
    // writing 0.
    for (const auto& c : cases) {
        FireSettings s = defaults();
        const ValueCommand* v = valueCommandOf(c.id);
        ASSERT_NE(nullptr, v) << c.id;
        // The last argument carries the colour for swatch commands and is 0 for value controls;
        // the result says whether the fire must be reseeded.
        EXPECT_EQ(c.reseed, applyValueCommand(*v, &s, c.value, c.state, 0)) << c.id;
        // findSetting looks the field up by name, so the table names settings as strings.
        EXPECT_EQ(c.expected, getSetting(s, *findSetting(c.setting))) << c.id;
    }
    FireSettings s = defaults();
    // Swatch 116 takes its value from the colour argument rather than from value or state, and
    // asks for no reseed.
    EXPECT_FALSE(applyValueCommand(*valueCommandOf(116), &s, 0, stateHover, 0x00ABCDEF));
    EXPECT_EQ(0x00ABCDEFu, s.glowColor);
    EXPECT_EQ(nullptr, valueCommandOf(341));
}

TEST(DialogCommands, RadioGroupsLabelsAndTheirRules) {
    struct { int32_t id; const char* setting; int32_t value; bool reseed; } members[] = {
        {100, nullptr, 1, false}, {101, nullptr, 0, false}, {120, "burn", 1, true}, {124, "sourceMode", 3, true},
        {128, "burnShape", 2, true}, {138, "burnDirection", 1, true}, {243, "direction", 6, false},
        {343, "direction", 4, false}, {344, "direction", 7, false},
    };
    for (const auto& c : members) {
        int member = -1;
        // radioGroupOf also returns the member's position, which indexes the group's values.
        const RadioGroup* g = radioGroupOf(c.id, &member);
        ASSERT_NE(nullptr, g) << c.id;
        EXPECT_EQ(c.value, g->values[member]) << c.id;
        EXPECT_EQ(c.reseed, g->reseed) << c.id;
        // The page tabs 100 and 101 form a group with no setting name, so both null names compare
        // as empty strings.
        EXPECT_EQ(c.setting ? std::string(c.setting) : std::string(), g->setting ? std::string(g->setting) : std::string());
    }
    int member;
    EXPECT_EQ(nullptr, radioGroupOf(341, &member));

    struct { int32_t label, button; bool radio; } links[] = {
        {915, 115, false}, {817, 117, false}, {818, 118, false}, {925, 125, false}, {930, 130, false},
        {921, 121, true}, {924, 124, true}, {926, 126, true}, {929, 129, true}, {960, 160, false}};
    // Each label forwards to its button; radio says whether that button belongs to a radio group.
    for (const auto& c : links) {
        const LabelLink* l = labelLinkOf(c.label);
        ASSERT_NE(nullptr, l) << c.label;
        EXPECT_EQ(c.button, l->button);
        EXPECT_EQ(c.radio, l->radio);
    }
    EXPECT_EQ(nullptr, labelLinkOf(146));

    // state: normal, hover, inactive, pressed
    const uint8_t states[4] = {stateNormal, stateHover, stateInactive, statePressed};
    // Check box: only a normal box becomes pressed, every other state falls to normal. Radio:
    // normal and pressed both give pressed, hover and inactive give normal.
    const uint8_t checkBox[4] = {statePressed, stateNormal, stateNormal, stateNormal};
    const uint8_t radio[4] = {statePressed, stateNormal, stateNormal, statePressed};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(checkBox[i], checkBoxRule(states[i])) << i;
        EXPECT_EQ(radio[i], radioRule(states[i])) << i;
    }
}

TEST(DialogCommands, WindDialGivesStrengthAndCountedAngle) {
    struct { float angle, tilt; int32_t strength, windAngle; } cases[] = {
        {0.0f, 90.0f, 0, 0}, {180.0f, 0.0f, 255, 180}, {725.7f, 45.0f, 127, 725}, {-30.5f, 60.0f, 84, -30}};
    // Strength falls from 255 at tilt 0 to 0 at tilt 90 and is truncated (tilt 45 gives 127); the
    // angle is truncated toward zero and not wrapped, so 725.7 gives 725 and -30.5 gives -30.
    for (const auto& c : cases) {
        int32_t strength = -1, angle = -1;
        windFromDial(c.angle, c.tilt, &strength, &angle);
        EXPECT_EQ(c.strength, strength) << c.angle << " " << c.tilt;
        EXPECT_EQ(c.windAngle, angle);
    }
    // dialTiltFor maps strength back to tilt at both ends; for INT32_MIN the test asks only for a
    // positive tilt.
    EXPECT_FLOAT_EQ(90.0f, dialTiltFor(0));
    EXPECT_FLOAT_EQ(0.0f, dialTiltFor(255));
    EXPECT_TRUE(dialTiltFor(INT32_MIN) > 0.0f); // no overflow for a foreign strength
}

TEST(DialogCommands, RampEditorRoundTripKeepsStopsInOrder) {
    FireSettings s = defaults();
    s.gradientPos1 = 10, s.gradientPos2 = 60, s.gradientPos3 = 200, s.gradientPos4 = 240;
    s.gradientColor1 = 0x11, s.gradientColor2 = 0x2200, s.gradientColor3 = 0x330000, s.gradientColor4 = 0x444444;
    s.customGradient = 1;
    RampPlacement p = rampPlacementFor(s);
    // Sliders list the stops from the last position to the first, and each slider's limits are its
    // neighbours' positions, with 255 and 0 at the ends, which keeps the stops in order.
    const int32_t slider[4] = {240, 200, 60, 10}, low[4] = {200, 60, 10, 0}, high[4] = {255, 240, 200, 60};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(slider[k], p.slider[k]) << k;
        EXPECT_EQ(low[k], p.lowLimit[k]) << k;
        EXPECT_EQ(high[k], p.highLimit[k]) << k;
    }
    // customGradient 1 shows as a pressed toggle.
    EXPECT_EQ(statePressed, p.toggleState);
    RampReading r;
    memcpy(r.swatch, p.swatch, sizeof r.swatch);
    memcpy(r.slider, p.slider, sizeof r.slider);
    r.toggleState = p.toggleState;
    FireSettings back = defaults();
    applyRampReading(r, &back);
    // One 16-byte compare from gradientColor1 checks all four colours, which assumes the four
    // colour fields lie next to each other.
    EXPECT_EQ(0, memcmp(&s.gradientColor1, &back.gradientColor1, 16));
    EXPECT_EQ(s.gradientPos1, back.gradientPos1);
    EXPECT_EQ(s.gradientPos2, back.gradientPos2);
    EXPECT_EQ(s.gradientPos3, back.gradientPos3);
    EXPECT_EQ(s.gradientPos4, back.gradientPos4);
    EXPECT_EQ(1, back.customGradient);
    // Any toggle state but pressed switches the custom gradient off.
    r.toggleState = stateHover;
    applyRampReading(r, &back);
    EXPECT_EQ(0, back.customGradient);
}

TEST(PreviewRequest, FollowsTheDialogsArithmetic) {
    struct {
        PIRect filter;
        int32_t areaW, areaH;
        float zoom;
        float fitScale;
        double previewScale;
        PIRect in;
    } cases[] = {
        {{0, 0, 2000, 3000}, 152, 150, 1.0f, 20.0f, 20.0, {0, 0, 100, 150}},
        {{0, 0, 50, 100}, 152, 150, 1.0f, 1.0f, 1.0, {0, 0, 50, 100}},
        {{0, 0, 240, 480}, 152, 150, 1.0f, 3.0f, 3.0, {0, 0, 80, 152}},
        {{0, 0, 2000, 3000}, 76, 75, 1.0f, 39.0f, 39.0, {0, 0, 51, 76}},
        {{0, 0, 2000, 3000}, 152, 150, 0.5f, 20.0f, 10.0, {0, 0, 150, 152}},
        {{0, 0, 600, 600}, 152, 150, 0.25f, 4.0f, 1.0, {0, 0, 150, 152}},
        // A zoom left by a larger image: trunc(fitScale x zoom) is 0, previewScale 1.
        {{0, 0, 100, 100}, 152, 150, 0.25f, 1.0f, 1.0, {0, 0, 100, 100}},
        // A selection that starts lower: only the bottom and right follow the zoom.
        {{300, 0, 2000, 3000}, 152, 150, 1.0f, 20.0f, 20.0, {15, 0, 100, 150}},
        {{300, 40, 2000, 3040}, 152, 150, 0.5f, 20.0f, 10.0, {15, 2, 150, 152}},
    };
    for (const auto& c : cases) {
        int32_t x = 0, y = 0;
        // The point passed is the filter's bottom and right; x and y are the drag offset, 0 here.
        // At zoom 0.5 with fitScale 20, previewScale is 10, the 2000 by 3000 image reduces to 200
        // by 300 and the request is cut to the 150 by 152 area.
        PreviewRequest q = computePreviewRequest(c.filter, PIPoint{c.filter.bottom, c.filter.right}, c.areaW, c.areaH,
                                                 c.zoom, &x, &y);
        SCOPED_TRACE(std::to_string(c.filter.right) + "x" + std::to_string(c.filter.bottom) + " zoom " +
                     std::to_string(c.zoom));
        EXPECT_EQ(c.fitScale, q.fitScale);
        EXPECT_EQ(c.previewScale, q.previewScale);
        // inputRate is the scale in 16.16 fixed point: 20.0 gives 20 × 65536.
        EXPECT_EQ((Fixed)(c.previewScale * 65536), q.inputRate);
        EXPECT_EQ(c.in.top, q.inRect.top);
        EXPECT_EQ(c.in.left, q.inRect.left);
        EXPECT_EQ(c.in.bottom, q.inRect.bottom);
        EXPECT_EQ(c.in.right, q.inRect.right);
    }
}

TEST(PreviewRequest, DragOffsetIsClampedToTheImage) {
    struct { float zoom; int32_t x, y, clampedX, clampedY, width; } cases[] = {
        {1.0f, 40, 40, 0, 0, 150},          // the whole image fits: no room to move
        {0.5f, 500, 90, 148, 50, 152},      // 3000 / 10 - 152 and 2000 / 10 - 150
        {0.5f, -30, -1, 0, 0, 152},         // past the top-left corner
        {0.5f, INT32_MAX, INT32_MIN, 148, 0, 152},
    };
    PIRect filter = {0, 0, 2000, 3000};
    for (const auto& c : cases) {
        int32_t x = c.x, y = c.y;
        // x and y come back clamped, and they also become the request's top and left.
        PreviewRequest q = computePreviewRequest(filter, PIPoint{2000, 3000}, 152, 150, c.zoom, &x, &y);
        EXPECT_EQ(c.clampedX, x);
        EXPECT_EQ(c.clampedY, y);
        EXPECT_EQ(c.clampedY, q.inRect.top);
        EXPECT_EQ(c.clampedX, q.inRect.left);
        // width is the request's width: 150 at zoom 1, where 3000 / 20 fits inside the area, 152
        // at zoom 0.5, where it is cut to the area.
        EXPECT_EQ(c.clampedX + c.width, q.inRect.right);
    }
}

TEST(PreviewPicture, SmallFramesAreCentredAlongTheWiderMarginOnly) {
    // Only the larger margin of the 152 by 150 area is split: 100 by 50 leaves 52 across and 100
    // down, so y is 50 and x stays 0; 20 by 140 gives x 66.
    struct { int32_t w, h, x, y; } cases[] = {
        {100, 50, 0, 50}, {152, 150, 0, 0}, {20, 140, 66, 0}, {200, 300, 0, 0}, {151, 149, 0, 0}};
    for (const auto& c : cases) {
        int32_t x = -1, y = -1;
        previewFrameOrigin(c.w, c.h, &x, &y);
        EXPECT_EQ(c.x, x) << c.w << "x" << c.h;
        EXPECT_EQ(c.y, y) << c.w << "x" << c.h;
    }
}

TEST(PreviewPicture, FrameBecomesBottomUpBlueFirstOverBlack) {
    // Static for its size, which also makes it start zeroed for the black checks.
    static uint8_t pixels[previewPixelBytes];
    // 2 x 2, three planes: red first in the frame, blue first in the picture, bottom row first.
    const uint8_t rgb[] = {10, 20, 30, 40, 50, 60, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 7, 7};
    // With a stride of 7 the second row starts at 0xEE, so its pixels are EE DD CC and BB AA 07;
    // the 0xFF and the final 7 are padding and never shown.
    paintPreviewPixels(rgb, 7, 3, 2, 2, pixels);
    int32_t x0, y0;
    previewFrameOrigin(2, 2, &x0, &y0);
    // Maps frame row r, column c into the bottom-up picture, whose rows are previewWidth pixels of
    // 3 bytes.
    auto at = [&](int r, int c) { return pixels + ((previewHeight - 1 - y0 - r) * previewWidth + x0 + c) * 3; };
    EXPECT_EQ(30, at(0, 0)[0]);
    EXPECT_EQ(10, at(0, 0)[2]);
    EXPECT_EQ(0xCC, at(1, 0)[0]);
    EXPECT_EQ(0xEE, at(1, 0)[2]);
    EXPECT_EQ(7, at(1, 1)[0]);
    EXPECT_EQ(0xBB, at(1, 1)[2]);
    EXPECT_EQ(0, pixels[0]); // outside the frame: black

    // Four planes: alpha 128 shows each colour at trunc(v x 128 / 255); 0 is black, 255 as is.
    const uint8_t rgba[] = {200, 100, 255, 128, 9, 8, 7, 0, 9, 8, 7, 255};
    paintPreviewPixels(rgba, 12, 4, 3, 1, pixels);
    previewFrameOrigin(3, 1, &x0, &y0);
    // Blue 255 × 128 / 255 gives 128, green 100 gives 50, red 200 gives 100 after truncation.
    EXPECT_EQ(128, at(0, 0)[0]);
    EXPECT_EQ(50, at(0, 0)[1]);
    EXPECT_EQ(100, at(0, 0)[2]);
    EXPECT_EQ(0, at(0, 1)[0] | at(0, 1)[1] | at(0, 1)[2]);
    EXPECT_EQ(7, at(0, 2)[0]);
    EXPECT_EQ(9, at(0, 2)[2]);

    // Other layouts stay black; a frame larger than the screen is cut, never written past it.
    paintPreviewPixels(rgba, 12, 2, 3, 1, pixels);
    // Two planes draw nothing, and the call still clears the whole buffer, so the earlier frames
    // are gone.
    for (int i = 0; i < previewPixelBytes; i++) ASSERT_EQ(0, pixels[i]);
    std::string big((size_t)400 * 300 * 3, '\x55');
    // A 400 by 300 frame is larger than the preview both ways, so every picture byte comes from
    // it.
    paintPreviewPixels((const uint8_t*)big.data(), 400 * 3, 3, 400, 300, pixels);
    for (int i = 0; i < previewPixelBytes; i++) ASSERT_EQ(0x55, pixels[i]);
}

TEST(PreviewZoom, StopsAtItsLimitsAndWakesTheOtherButton) {
    // fitScale 4: zooms 1, 0.5 and 0.25 are reachable; the next click makes zoom-in inactive.
    ZoomOutcome o = {1.0f, stateNormal, stateNormal};
    const float expected[] = {0.5f, 0.25f, 0.25f};
    for (float z : expected) {
        o = zoomPreview(true, o.zoom, 4.0f, o.zoomInState, o.zoomOutState);
        EXPECT_EQ(z, o.zoom);
    }
    EXPECT_EQ(stateInactive, o.zoomInState);
    // Leaving the lowest zoom makes zoom-in usable again.
    o = zoomPreview(false, o.zoom, 4.0f, o.zoomInState, o.zoomOutState);
    EXPECT_EQ(0.5f, o.zoom);
    EXPECT_EQ(stateNormal, o.zoomInState);
    EXPECT_EQ(stateNormal, o.zoomOutState);
    // Zoom-out stops at 1; a click there keeps the zoom and makes zoom-out inactive.
    o = zoomPreview(false, 1.0f, 4.0f, stateNormal, stateNormal);
    EXPECT_EQ(1.0f, o.zoom);
    EXPECT_EQ(stateInactive, o.zoomOutState);
    o = zoomPreview(true, 1.0f, 1.0f, stateNormal, stateInactive); // a small image cannot zoom in
    EXPECT_EQ(1.0f, o.zoom);
    EXPECT_EQ(stateInactive, o.zoomInState);
    EXPECT_EQ(stateNormal, o.zoomOutState);
}

TEST(SideFiles, FolderIsCutAfterTheLastSeparatorWhateverTheModuleIsCalled) {
    struct { std::string module, folder; } cases[] = {
        {"C:\\Plug-ins\\ZelVedu2.8bf", "C:\\Plug-ins\\"},
        {"C:\\Program Files\\Host\\Plug-ins\\ZelVedu2 x64.8bf", "C:\\Program Files\\Host\\Plug-ins\\"},
        {"/home/u/.wine/drive_c/p/a.8bf", "/home/u/.wine/drive_c/p/"},
        {"D:\\mixed/dir\\x.8bf", "D:\\mixed/dir\\"},
        {"ZelVedu2.8bf", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SideFilePaths p;
        // The folder keeps its last separator, backslash or slash; each side file is that folder
        // plus a fixed name, and with no separator the folder and every path are empty.
        buildSideFilePaths(c.module.c_str(), &p);
        EXPECT_EQ(c.folder, p.pluginFolder) << c.module;
        EXPECT_EQ(c.folder.empty() ? "" : c.folder + "Devi20Rodev", std::string(p.presetFolder));
        EXPECT_EQ(c.folder.empty() ? "" : c.folder + "vedu2ps.pdf", std::string(p.helpFilePath));
        EXPECT_EQ(c.folder.empty() ? "" : c.folder + "fire1.wav", std::string(p.soundFilePath));
    }
}

TEST(SideFiles, PathsThatDoNotFitAreLeftEmptyNeverCut) {
    SideFilePaths p;
    // A folder of 1012 bytes leaves room for "Devi20Rodev" (11) and the terminator in 1024 bytes;
    // one byte more and only "fire1.wav" (9) still fits.
    std::string folder = "C:\\" + std::string(1008, 'd') + "\\";
    ASSERT_EQ(1012u, folder.size());
    buildSideFilePaths((folder + "m.8bf").c_str(), &p);
    EXPECT_EQ(folder + "Devi20Rodev", p.presetFolder);
    folder.insert(3, "e");
    buildSideFilePaths((folder + "m.8bf").c_str(), &p);
    EXPECT_EQ(folder, p.pluginFolder);
    EXPECT_STREQ("", p.presetFolder);
    EXPECT_STREQ("", p.helpFilePath);
    EXPECT_EQ(folder + "fire1.wav", p.soundFilePath);
    // A module path that does not fit at all makes every side file unavailable.
    buildSideFilePaths(std::string(2000, 'x').insert(3, "\\").c_str(), &p);
    EXPECT_STREQ("", p.pluginFolder);
    EXPECT_STREQ("", p.soundFilePath);
    // A null module path leaves the folder empty, like a path too long to fit.
    buildSideFilePaths(nullptr, &p);
    EXPECT_STREQ("", p.pluginFolder);
}

} // namespace
