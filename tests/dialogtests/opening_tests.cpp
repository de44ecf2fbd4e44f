// The dialog as it opens: every control from the settings in the block, the pages, the size, the
// wind dial, the ramp editor, the progress reports, the first preview frame; and Cancel, Escape.
#include <string.h>
#include <string>
#include "dialog/command_rules.h"
#include "dialog/dialog_internal.h"
#include "host/engine_adapter.h"
#include "tests/dialogtests/harness.h"

namespace {

struct OpeningCase {
    const char* name;
    FireSettings settings;
    size_t progressBefore;
    bool checked;
};

FireSettings defaults() {
    FireSettings s;
    defaultSettings(&s);
    return s;
}

// Walks the layout rows of the control step and checks each live control against what the row and
// the settings predict: the window exists, and its state, position, size and ID match. Sliders
// must also match in value and upper limit, colour swatches in colour, and rows with a normal
// bitmap must have one loaded. Failures are counted and only the first failing ID is named, so one
// message covers the whole layout.
void checkControls(const OpeningCase& c) {
    const FireSettings& s = c.settings;
    int wrong = 0;
    std::string first;
    for (int r = 0; r < dialogLayoutCount; r++) {
        const LayoutRow& row = dialogLayout[r];
        if (row.step != stepControl) continue;
        const ControlDesc* d = controlDesc(row.id);
        // A missing descriptor counts as wrong rather than crashing, because && stops at d.
        bool ok = d && IsWindow(d->hwnd) && d->state == initialState(row, s) && d->x == row.x && d->y == row.y &&
                  d->width == row.width && d->height == row.height && GetDlgCtrlID(d->hwnd) == row.id;
        if (ok && row.init == initSlider) ok = d->value == initialValue(row, s) && d->valueHigh == row.high;
        if (ok && row.init == initColour) ok = d->color == initialColour(row, s);
        if (ok && row.bmpNormal) ok = d->bmpNormal != nullptr;
        if (!ok) {
            if (first.empty()) first = std::to_string(row.id);
            wrong++;
        }
    }
    checkf(wrong == 0, "%s: every control shows its setting (%d wrong, first %s)", c.name, wrong, first.c_str());
    // A nonzero dialogPage shows page one and zero shows page two, so the case with dialogPage 7
    // must open on page one just as 1 would.
    bool pageOne = IsWindowVisible(mainDialog.pageOne.hwnd), pageTwo = IsWindowVisible(mainDialog.pageTwo.hwnd);
    checkf(pageOne == (s.dialogPage != 0) && pageTwo == (s.dialogPage == 0), "%s: page %s shown", c.name,
           s.dialogPage != 0 ? "one" : "two");
    // The swatches are compared in the reverse order of the sliders: swatchStop4 against swatch[0]
    // and swatchStop1 against swatch[3].
    RampPlacement p = rampPlacementFor(s);
    const PaletteEditorDesc& e = mainDialog.rampEditor;
    checkf(e.sliderStop1.value == p.slider[0] && e.sliderStop4.value == p.slider[3] &&
               e.swatchStop4.color == p.swatch[0] && e.swatchStop1.color == p.swatch[3] &&
               e.gradientToggle.state == p.toggleState && e.sliderStop2.highLimit == p.highLimit[1],
           "%s: the ramp editor shows the gradient stops", c.name);
    // The dial angle is windAngle unchanged as a float, so the foreign case expects 725 and not a
    // value folded into one turn.
    checkf(mainDialog.windDial.angle == (float)s.windAngle && mainDialog.windDial.tilt == dialTiltFor(s.windStrength),
           "%s: the wind dial is placed by windAngle %d and windStrength %d", c.name, s.windAngle, s.windStrength);
}

// Runs inside the open dialog. It checks the controls, the window size, place and caption, the
// zoom buttons, the first preview frame and the engine's render setup. It then sends IDCANCEL (2)
// so that runWithDialog returns.
void openingScript(HWND dialog, void* user) {
    OpeningCase& c = *(OpeningCase*)user;
    c.checked = true;
    checkControls(c);
    RECT r;
    GetWindowRect(dialog, &r);
    // The window height is the client height plus one caption and one frame thickness from the
    // system metrics, while the width is compared with dialogWidth as it is.
    int expectedHeight = dialogHeight + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    checkf(r.right - r.left == dialogWidth && r.bottom - r.top == expectedHeight && r.left == 50 && r.top == 50,
           "%s: the dialog is 508 x %d at (50, 50) (%ld x %ld at %ld, %ld)", c.name, expectedHeight, r.right - r.left,
           r.bottom - r.top, r.left, r.top);
    char caption[64] = {0};
    GetWindowTextA(dialog, caption, sizeof caption);
    checkf(strcmp(caption, "Tessaravel Fire 2.0") == 0, "%s: caption \"%s\"", c.name, caption);
    checkf(controlDesc(148)->state == stateNormal && controlDesc(149)->state == stateNormal,
           "%s: both zoom buttons usable", c.name);
    checkf(mainDialog.previewBitmap && mainDialog.previewScreen.bitmap == mainDialog.previewBitmap,
           "%s: the first preview frame is on the screen at opening", c.name);
    // While the dialog is open the engine renders previews one step per call, with burnProgress
    // taken from the phase setting.
    checkf(pluginEngine.render.renderMode == renderPreview && pluginEngine.render.stepsPerCall == 1 &&
               pluginEngine.render.burnProgress == c.settings.phase && pluginEngine.render.burnSwing == 1,
           "%s: preview mode, one step a frame, burn swing from phase", c.name);
    command(dialog, 2);
}

// Four cases: the defaults, page 0, page 7, and foreign values that are out of range or out of
// order. The foreign values include an angle of 725, 9999 iterations and gradient stops in
// descending order. Every case must open, show controls derived from its settings, and end with
// Cancel leaving the image untouched.
DIALOG_TEST(OpeningShowsTheSettingsOfTheBlock) {
    TestImage image = makePhotoImage(300, 200);
    OpeningCase cases[4] = {{"defaults", defaults(), 0, false}, {"dialogPage 0", defaults(), 0, false},
                            {"dialogPage 7", defaults(), 0, false}, {"foreign values", defaults(), 0, false}};
    cases[1].settings.dialogPage = 0;
    cases[2].settings.dialogPage = 7;
    FireSettings& f = cases[3].settings;
    f.dialogPage = 0, f.sparks = 2, f.drops = 3, f.glow = 2, f.invertSource = 7, f.burnAnimated = 5, f.burn = 4;
    f.burnShape = 9, f.sourceMode = 4, f.direction = 8, f.burnDirection = 9, f.customGradient = 3;
    f.windAngle = 725, f.windStrength = 99, f.oxygen = 250, f.iterations = 9999, f.glowColor = 0x00102030;
    f.gradientPos1 = 200, f.gradientPos2 = 10; // out of order
    for (OpeningCase& c : cases) {
        // Module state is reset and a fresh host is built for each case, so nothing from the
        // previous run carries over.
        resetModule();
        TestHost host;
        prepareHost(host, image, c.settings);
        // The copy is taken before the run, so the pixel comparison after Cancel catches any write
        // to the host image.
        TestImage before = host.image;
        int16_t result = runWithDialog(host, openingScript, &c);
        checkf(result == userCanceledErr && host.image.pixels == before.pixels,
               "%s: Cancel ends the run with -128 and changes no pixel (%d)", c.name, result);
        // The opening reports 10, 20, 40, 50, 70, 90, 100 and 0 of 100 while it builds.
        std::string seen;
        // The progress calls are joined as "done/total " so the whole sequence, trailing space
        // included, is matched with one string compare.
        for (const ProgressCall& p : host.progress) seen += std::to_string(p.done) + "/" + std::to_string(p.total) + " ";
        checkf(seen == "10/100 20/100 40/100 50/100 70/100 90/100 100/100 0/100 ", "%s: progress while building: %s",
               c.name, seen.c_str());
    }
}

// escape chooses the Escape key over a click on the Cancel button. before holds the parameter
// block as it was once the dialog had opened.
struct CancelCase {
    bool escape;
    uint8_t before[parameterBlockSize];
};

// Edits three things before cancelling: the oxygen slider to 77, the Spark label, and the page
// tab. It checks that these reached the working settings and block byte 8, then closes with Escape
// or a click on control 2.
void editThenCancel(HWND dialog, void* user) {
    CancelCase& c = *(CancelCase*)user;
    // The snapshot is taken inside the running dialog, so the later comparison excludes anything
    // written to the block before the dialog appeared.
    memcpy(c.before, dialogBlock(), parameterBlockSize);
    ControlDesc* oxygen = controlDesc(102);
    // Setting the descriptor's value and then sending its command stands for a slider move.
    oxygen->value = 77;
    command(dialog, 102);
    command(dialog, 915); // the Spark label checks the sparks box
    click(controlDesc(101)->hwnd, 40, 15); // page II
    check(pluginEngine.settings.oxygen == 77 && pluginEngine.settings.sparks == 1 && dialogBlock()[8] == 0,
          "edits reach the working settings; the page tab writes the block's page");
    if (c.escape) key(dialog, VK_ESCAPE);
    else click(controlDesc(2)->hwnd, 46, 17);
    // Pumping lets the close caused by the key or click be processed before the script returns.
    pumpMessages();
}

DIALOG_TEST(CancelLeavesTheBlockAloneButItsPageAndMarks) {
    TestImage image = makePhotoImage(200, 120);
    for (bool escape : {false, true}) {
        resetModule();
        CancelCase c = {escape, {}};
        TestHost host;
        prepareHost(host, image, defaults());
        TestImage before = host.image;
        int16_t result = runWithDialog(host, editThenCancel, &c);
        const uint8_t* after = testHostBlock(host);
        std::string changed;
        // Differing byte offsets are collected as "i " strings, so the exact set of changed bytes
        // is matched in one compare.
        for (int i = 0; i < parameterBlockSize; i++)
            if (after[i] != c.before[i]) changed += std::to_string(i) + " ";
        const char* how = escape ? "Escape" : "Cancel";
        checkf(result == userCanceledErr && host.image.pixels == before.pixels, "%s returns -128, no pixel changed", how);
        // dialogPage (8), askForSettings (72, cleared by the run), signature (76..79), renderMark (80).
        checkf(changed == "8 72 76 77 78 79 80 ", "%s changes only the page, the marks and the question: %s", how,
               changed.c_str());
        // The page tab click left byte 8 at 0, which is page two, so that byte differs from the
        // default.
        checkf(readLE32(after + blockSignature) == 0 && after[blockRenderMark] == 0 && after[8] == 0,
               "%s zeroes the signature and the render mark", how);
        // After the cancel, the working settings are back at the confirmed defaults (oxygen 10,
        // sparks 0), and the render is set to 40 steps a call rather than the preview's 1.
        checkf(pluginEngine.settings.oxygen == 10 && pluginEngine.settings.sparks == 0 && pluginEngine.render.stepsPerCall == 40,
               "after %s a repeated run renders the confirmed settings, not the cancelled edits", how);
    }
}

} // namespace
