// The GIMP dialog's parts without GTK: its table of controls (every setting of both pages once,
// choices inside the ranges, the same re-seed rules as the Windows dialog) and the preview's
// arithmetic (fitting, zoom steps, the drag kept on the area, zooming about the centre).
#include <gtest/gtest.h>
#include <string.h>
#include "dialog/command_rules.h"
#include "frontend/dialog_table.h"
#include "frontend/preview_view.h"

namespace {

bool dialogOnly(const char* name) {
    return !strcmp(name, "dialogPage") || !strcmp(name, "interfaceFlames") || !strcmp(name, "sound");
}

TEST(GimpDialogTable, EverySettingOnceWithinItsRange) {
    for (int i = 0; i < settingCount; i++) {
        const SettingInfo& info = settingInfos[i];
        int rows = 0;
        for (int k = 0; k < dialogControlCount; k++) rows += strcmp(dialogControls[k].setting, info.name) == 0 ? 1 : 0;
        EXPECT_EQ(dialogOnly(info.name) ? 0 : 1, rows) << info.name;
    }
    for (int k = 0; k < dialogControlCount; k++) {
        const DialogControl& c = dialogControls[k];
        const SettingInfo* info = findSetting(c.setting);
        ASSERT_NE(nullptr, info) << c.setting;
        EXPECT_TRUE(c.place == placeUnderPreview || c.frame) << c.setting;
        EXPECT_TRUE(c.tooltip && c.tooltip[0]) << c.setting;
        // A control without a label shares the row of a scale before it in the same frame.
        if (!c.label) {
            ASSERT_GT(k, 0);
            EXPECT_EQ(controlScale, dialogControls[k - 1].kind) << c.setting;
            EXPECT_STREQ(dialogControls[k - 1].frame, c.frame) << c.setting;
        }
        switch (c.kind) {
        case controlRadio:
        case controlList:
            // One choice for every value of the dialog's range, each inside it, none twice.
            EXPECT_EQ(info->high - info->low + 1, c.choiceCount) << c.setting;
            for (int a = 0; a < c.choiceCount; a++) {
                EXPECT_GE(c.choices[a].value, info->low) << c.setting;
                EXPECT_LE(c.choices[a].value, info->high) << c.setting;
                for (int b = a + 1; b < c.choiceCount; b++) EXPECT_NE(c.choices[a].value, c.choices[b].value);
            }
            break;
        case controlCheck: EXPECT_EQ(1, info->high - info->low) << c.setting; break;
        case controlColour: EXPECT_EQ(0xFFFFFF, info->high) << c.setting; break;
        case controlScale:
            EXPECT_GT(info->high - info->low, 1) << c.setting;
            if (c.scaleLow != 0 || c.scaleHigh != 0) {
                EXPECT_GE(c.scaleLow, info->low) << c.setting;
                EXPECT_LE(c.scaleHigh, info->high) << c.setting;
            }
            break;
        case controlFireScale: EXPECT_STREQ("fireScale", c.setting); break;
        }
    }
    // Both pages are there, the flame direction and the fire scale under the preview.
    EXPECT_EQ(placePageOne, dialogControlOf("oxygen")->place);
    EXPECT_EQ(placePageTwo, dialogControlOf("layers")->place);
    EXPECT_EQ(placeUnderPreview, dialogControlOf("direction")->place);
    EXPECT_EQ(placeUnderPreview, dialogControlOf("fireScale")->place);
    EXPECT_EQ(nullptr, dialogControlOf("sound"));
}

// The letter after the underscore, lower case, or 0.
char mnemonicOf(const char* label) {
    const char* u = label ? strchr(label, '_') : nullptr;
    return u && u[1] ? (char)(u[1] | 0x20) : 0;
}

// A mnemonic used twice among the widgets in view moves the focus between them instead of acting:
// on each page, its labels and the buttons always in view must all differ.
TEST(GimpDialogTable, MnemonicsAreUniqueOnEachPage) {
    for (ControlPlace page : {placePageOne, placePageTwo}) {
        int owner[26];
        for (int& o : owner) o = -1;
        auto claim = [&](const char* label, int who) {
            const char m = mnemonicOf(label);
            if (!m) return;
            ASSERT_TRUE(m >= 'a' && m <= 'z') << label;
            EXPECT_EQ(-1, owner[m - 'a']) << "'" << m << "' of " << label << " is taken on page " << (int)page;
            owner[m - 'a'] = who;
        };
        for (int b = 0; b < dialogButtonCount; b++) claim(dialogButtonLabels[b], 1000 + b);
        for (int k = 0; k < dialogControlCount; k++) {
            const DialogControl& c = dialogControls[k];
            if (c.place != page && c.place != placeUnderPreview) continue;
            claim(c.label, k);
            for (int i = 0; i < c.choiceCount; i++)
                if (c.kind == controlRadio) claim(c.choices[i].label, k);
        }
    }
}

TEST(GimpDialogTable, FlamesStartAfreshWhereTheWindowsDialogReseeds) {
    for (int k = 0; k < dialogControlCount; k++) {
        const DialogControl& c = dialogControls[k];
        int reseed = -1; // the Windows dialog's rule, when it has one for this setting
        for (int id = 0; id < 1000 && reseed < 0; id++)
            if (const ValueCommand* v = valueCommandOf(id))
                if (!strcmp(v->setting, c.setting)) reseed = v->reseed ? 1 : 0;
        for (int g = 0; g < radioGroupCount && reseed < 0; g++)
            if (radioGroups[g].setting && !strcmp(radioGroups[g].setting, c.setting)) reseed = radioGroups[g].reseed ? 1 : 0;
        if (reseed < 0) reseed = 0; // the ramp editor and the wind dial
        EXPECT_EQ(reseed != 0, c.reseed) << c.setting;
    }
}

TEST(GimpPreviewView, FitsZoomsAndKeepsTheViewOnTheArea) {
    const struct {
        EngineRect filter;
        int32_t fit, steps;
    } fits[] = {
        {{0, 0, 200, 100}, 1, 1},   {{0, 0, 320, 240}, 1, 1},     {{0, 0, 321, 240}, 2, 2},
        {{0, 0, 1000, 700}, 4, 3},  {{0, 0, 6000, 4000}, 19, 6},  {{0, 0, 100, 2000}, 9, 5},
        {{13, 7, 977, 655}, 4, 3},  {{1, 1, 642, 481}, 3, 3},
    };
    for (const auto& f : fits) {
        const int32_t fit = previewFitRate(f.filter, previewAreaWidth, previewAreaHeight);
        EXPECT_EQ(f.fit, fit) << f.filter.right;
        EXPECT_EQ(f.steps, previewZoomSteps(fit)) << f.filter.right;
        EXPECT_EQ(1, previewRateAt(fit, f.steps - 1));
        // At the fitted rate the whole area is in view.
        const PreviewView v = previewViewAt(f.filter, previewAreaWidth, previewAreaHeight, 0, 50, 50);
        EXPECT_EQ(f.filter.right / fit - f.filter.left / fit, v.width);
        EXPECT_EQ(f.filter.bottom / fit - f.filter.top / fit, v.height);
        EXPECT_EQ(0, v.offsetX);
        EXPECT_EQ(0, v.offsetY);
        EXPECT_LE(v.width, previewAreaWidth);
        EXPECT_LE(v.height, previewAreaHeight);
    }
    EXPECT_EQ(10, previewRateAt(19, 1));
    EXPECT_EQ(5, previewRateAt(19, 2));
    EXPECT_EQ(1, previewRateAt(19, 40));

    // Zoomed in to 1:1 on a 1000 x 700 area: the drag stays on it.
    const EngineRect area = {0, 0, 1000, 700};
    PreviewView v = previewViewAt(area, previewAreaWidth, previewAreaHeight, 9, -40, 5000);
    EXPECT_EQ(2, v.zoomStep);
    EXPECT_EQ(1, v.rate);
    EXPECT_EQ(0, v.offsetX);
    EXPECT_EQ(700 - previewAreaHeight, v.offsetY);
    EXPECT_EQ(320, v.width);
    // Zooming about the centre: from the fitted view to 1:1 and back shows the same middle.
    const PreviewView fitted = previewViewAt(area, previewAreaWidth, previewAreaHeight, 0, 0, 0);
    v = previewZoomTo(fitted, area, previewAreaWidth, previewAreaHeight, 2);
    EXPECT_EQ(500 - 160, v.left);
    EXPECT_EQ(350 - 120, v.top);
    const PreviewView back = previewZoomTo(v, area, previewAreaWidth, previewAreaHeight, 0);
    EXPECT_EQ(fitted.left, back.left);
    EXPECT_EQ(fitted.top, back.top);
    EXPECT_EQ(fitted.rate, back.rate);
    // A filter area off the origin: the view's first pixel is in reduced coordinates.
    const EngineRect off = {301, 211, 1301, 911};
    v = previewViewAt(off, previewAreaWidth, previewAreaHeight, 1, 10, 10);
    EXPECT_EQ(2, v.rate);
    EXPECT_EQ(301 / 2 + 10, v.left);
    EXPECT_EQ(211 / 2 + 10, v.top);
    int32_t x, y;
    previewFramePlace(previewViewAt(EngineRect{0, 0, 100, 60}, previewAreaWidth, previewAreaHeight, 0, 0, 0),
                      previewAreaWidth, previewAreaHeight, &x, &y);
    EXPECT_EQ(110, x);
    EXPECT_EQ(90, y);
}

} // namespace
