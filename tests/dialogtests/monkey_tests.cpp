// A monkey over the open dialog: seeded random pointer moves, clicks, drags and keys on every
// window of both pages, then OK and Cancel must still work and every setting must be one its
// control can produce. Also the screenshots of both pages burning over a photo.
#include <stdio.h>
#include <string.h>
#include <vector>
#include "dialog/command_rules.h"
#include "dialog/dialog_internal.h"
#include "host/engine_adapter.h"
#include "presets/preset_codec.h"
#include "tests/dialogtests/harness.h"

namespace {

FireSettings defaults() {
    FireSettings s;
    defaultSettings(&s);
    return s;
}

// A fixed seed makes every run play the same events. The Cancel run reseeds to 777.
uint32_t monkeyState = 12345;
// A 32-bit linear congruential step. The low 8 bits, which repeat with short periods, are dropped
// before taking the value modulo n.
uint32_t monkeyRand(uint32_t n) {
    monkeyState = monkeyState * 1664525u + 1013904223u;
    return (monkeyState >> 8) % n;
}

// EnumChildWindows also reaches nested children. Only visible windows are listed, so each event
// picks from the controls that can be seen at that moment.
BOOL CALLBACK collect(HWND w, LPARAM list) {
    // OK and Cancel end the dialog: the monkey leaves them to the end. Load, Save, the logo, the
    // title and the colour swatches open windows of their own, which their own tests drive.
    static const int left[] = {1, 2, 135, 136, 146, 147, 116, 6, 7, 8, 9};
    int id = GetDlgCtrlID(w);
    for (int l : left)
        if (id == l) return TRUE;
    if (IsWindowVisible(w)) ((std::vector<HWND>*)list)->push_back(w);
    return TRUE;
}

// Every setting within what its control can give.
bool settingsPlausible(const FireSettings& s, char* why, size_t size) {
    // Only slider rows are checked, against the range match..high. For example, a row with 0..100
    // that holds 101 gives "name = 101 outside 0..100".
    for (int r = 0; r < dialogLayoutCount; r++) {
        const LayoutRow& row = dialogLayout[r];
        if (row.step != stepControl || row.init != initSlider) continue;
        int64_t v = getSetting(s, *findSetting(row.setting));
        if (v < row.match || v > row.high) {
            snprintf(why, size, "%s = %lld outside %d..%d", row.setting, (long long)v, row.match, row.high);
            return false;
        }
    }
    const uint8_t flags[] = {s.sparks, s.drops, s.glow, s.invertSource, s.burnAnimated, s.burn, s.customGradient};
    for (uint8_t f : flags)
        if (f > 1) return snprintf(why, size, "a switch holds %d", f), false;
    if (s.sourceMode > 3 || s.burnShape > 3 || s.direction > 7 || s.burnDirection > 7)
        return snprintf(why, size, "a choice is out of range"), false;
    if (s.windStrength < 0 || s.windStrength > 255) return snprintf(why, size, "windStrength %d", s.windStrength), false;
    if (s.fireScale != 0 && s.fireScale != 100) return snprintf(why, size, "fireScale %d", s.fireScale), false;
    if (!(s.gradientPos1 <= s.gradientPos2 && s.gradientPos2 <= s.gradientPos3 && s.gradientPos3 <= s.gradientPos4))
        return snprintf(why, size, "gradient stops out of order"), false;
    // Exactly one member of each radio group pressed, and it is the setting's.
    for (int g = 1; g < radioGroupCount; g++) {
        const RadioGroup& group = radioGroups[g];
        int pressed = 0;
        for (int i = 0; i < group.count; i++)
            if (controlDesc(group.ids[i])->state == statePressed) {
                pressed++;
                if (getSetting(s, *findSetting(group.setting)) != group.values[i])
                    return snprintf(why, size, "%s differs from its pressed button", group.setting), false;
            }
        if (pressed != 1) return snprintf(why, size, "%d buttons of %s pressed", pressed, group.setting), false;
    }
    return true;
}

// events is the input. plausible and why are filled in by the script for the test to check after
// the run.
struct MonkeyRun {
    int events;
    bool plausible;
    char why[160];
};

void monkey(HWND dialog, void* user) {
    MonkeyRun& m = *(MonkeyRun*)user;
    // Stray clicks can open dialogs of their own. The canceller closes them so the main dialog's
    // loop keeps running.
    startNestedCanceller();
    DWORD started = GetTickCount();
    for (int i = 0; i < m.events; i++) {
        std::vector<HWND> windows;
        // The list is collected again for every event because a page switch changes which controls
        // are visible.
        EnumChildWindows(dialog, collect, (LPARAM)&windows);
        if (windows.empty()) break;
        HWND w = windows[monkeyRand((uint32_t)windows.size())];
        if (!IsWindow(w)) continue;
        RECT r;
        GetClientRect(w, &r);
        // The point can lie up to 10 pixels outside the client area. A client width of 100 gives
        // monkeyRand(120) − 10, which is −10..109.
        int x = (int)monkeyRand((uint32_t)(r.right + 20)) - 10, y = (int)monkeyRand((uint32_t)(r.bottom + 20)) - 10;
        // Of the eight outcomes, two are plain moves and one each is a move with the button held,
        // a press, a release, a click and a drag. The last is a key sent straight to the control,
        // bypassing the dialog manager.
        switch (monkeyRand(8)) {
        case 0:
        case 1: mouseMove(w, x, y); break;
        case 2: mouseMove(w, x, y, MK_LBUTTON); break;
        case 3: mouseDown(w, x, y); break;
        case 4: mouseUp(w, x, y); break;
        case 5: click(w, x, y); break;
        case 6: // a drag across the window
            mouseMove(w, x, y);
            mouseDown(w, x, y);
            mouseMove(w, x + (int)monkeyRand(80) - 40, y + (int)monkeyRand(40) - 20, MK_LBUTTON);
            mouseUp(w, x, y);
            break;
        default: {
            static const UINT keys[] = {VK_LEFT, VK_RIGHT, VK_SPACE, VK_TAB, 'A', VK_DOWN};
            SendMessageA(w, WM_KEYDOWN, keys[monkeyRand(6)], 1);
            pumpMessages();
            break;
        }
        }
        if (i % 500 == 0) pumpFor(2); // let timers in
    }
    // A press without a matching release may have left mouse capture set, and that would divert
    // the later OK click.
    ReleaseCapture();
    stopNestedCanceller();
    printf("  (%d events in %lu ms)\n", m.events, (unsigned long)(GetTickCount() - started));
    m.plausible = settingsPlausible(pluginEngine.settings, m.why, sizeof m.why);
    check(IsWindow(dialog) && mainDialog.dialog == dialog, "the dialog is still open after the monkey");
    // Control 1 is OK. The test expects result 0 and the settings stored in the block.
    click(controlDesc(1)->hwnd, 46, 32);
}

DIALOG_TEST(MonkeyNeverBreaksTheDialog) {
    TestImage image = makePhotoImage(400, 260);
    MonkeyRun run = {10000, false, ""};
    TestHost host;
    prepareHost(host, image, defaults());
    int16_t result = runWithDialog(host, monkey, &run);
    checkf(run.plausible, "after 10,000 random events every setting is one its control can produce%s%s",
           run.plausible ? "" : ": ", run.why);
    check(result == 0, "the dialog still closes with OK and the run renders");
    FireSettings stored;
    settingsFromBlock(&stored, testHostBlock(host));
    // Four fields sampled from across the settings show that OK wrote the engine's working
    // settings back to the block.
    check(stored.oxygen == pluginEngine.settings.oxygen && stored.windAngle == pluginEngine.settings.windAngle &&
              stored.gradientPos4 == pluginEngine.settings.gradientPos4 && stored.phase == pluginEngine.settings.phase,
          "the block holds the settings the monkey left");

    // And once more, ended with Cancel.
    resetModule();
    monkeyState = 777;
    MonkeyRun again = {2000, false, ""};
    TestHost second;
    prepareHost(second, image, defaults());
    struct Local {
        static void script(HWND dialog, void* user) {
            MonkeyRun& m = *(MonkeyRun*)user;
            startNestedCanceller();
            for (int i = 0; i < m.events; i++) {
                std::vector<HWND> windows;
                EnumChildWindows(dialog, collect, (LPARAM)&windows);
                HWND w = windows[monkeyRand((uint32_t)windows.size())];
                // Only clicks inside a 40 × 30 box at each control's top left. Control 2, clicked
                // afterwards, is Cancel.
                click(w, (int)monkeyRand(40), (int)monkeyRand(30));
            }
            stopNestedCanceller();
            click(controlDesc(2)->hwnd, 46, 17);
        }
    };
    int16_t cancelled = runWithDialog(second, Local::script, &again);
    check(cancelled == userCanceledErr, "after 2,000 random clicks the dialog still closes with Cancel");
}

struct Shot {
    const char* page1;
    const char* page2;
    bool ok1, ok2;
};

void hover(HWND w, int x, int y) { mouseMove(w, x, y); }

void screenshots(HWND dialog, void* user) {
    Shot& s = *(Shot*)user;
    // The waits let the preview burn for a while, and the hover moves show hover states, before
    // each capture. The capture after the click on control 101 is saved as page 2.
    pumpFor(1200);
    hover(controlDesc(102)->hwnd, 70, 15);
    hover(controlDesc(1)->hwnd, 46, 32);
    pumpFor(800);
    s.ok1 = captureWindow(dialog, s.page1);
    click(controlDesc(101)->hwnd, 40, 15);
    hover(controlDesc(132)->hwnd, 60, 15);
    pumpFor(1000);
    s.ok2 = captureWindow(dialog, s.page2);
    command(dialog, 2);
}

struct SourceShot {
    const char* path;
    bool ok, changed;
};

// Page II with the flames starting from the photo's edges, chosen by a click as a user would.
void sourceScreenshot(HWND dialog, void* user) {
    SourceShot& s = *(SourceShot*)user;
    click(controlDesc(101)->hwnd, 40, 15);
    pumpFor(1200);
    // A copy of the preview from before the click. Any byte that differs after 2.5 s counts as a
    // change.
    std::vector<uint8_t> whole(mainDialog.previewPixels, mainDialog.previewPixels + previewPixelBytes);
    click(controlDesc(173)->hwnd, 5, 5);
    hover(controlDesc(973)->hwnd, 30, 8);
    pumpFor(2500);
    s.changed = memcmp(whole.data(), mainDialog.previewPixels, previewPixelBytes) != 0;
    s.ok = captureWindow(dialog, s.path);
    command(dialog, 2);
}

DIALOG_TEST(ScreenshotsOfBothPagesBurningOverAPhoto) {
    char page1[600], page2[600];
    snprintf(page1, sizeof page1, "%s\\dialog-page1.bmp", outputFolder());
    snprintf(page2, sizeof page2, "%s\\dialog-page2.bmp", outputFolder());
    Shot s = {page1, page2, false, false};
    FireSettings settings = defaults();
    settings.sparks = 1;
    settings.glow = 1;
    TestHost host;
    prepareHost(host, makePhotoImage(1200, 800), settings);
    runWithDialog(host, screenshots, &s);
    checkf(s.ok1 && s.ok2, "screenshots written: %s, %s", page1, page2);

    // A photo preset's look with flames from the photo's edges (the photo of --photo when given).
    char source[600];
    snprintf(source, sizeof source, "%s\\dialog-source.bmp", outputFolder());
    SourceShot shot = {source, false, false};
    FireSettings photoLook = defaults();
    photoLook.fireScale = 0;
    photoLook.oxygen = 4;
    photoLook.iterations = 80;
    // The preset, when given, overrides the look set above. The fields reset afterwards make sure
    // the flame source starts as the whole picture and that the dialog opens on page 0.
    if (presetFile()) loadPresetFile(presetFile(), &photoLook);
    photoLook.flameSource = photoLook.flameSourceLevel = 0; // the whole picture until the click
    photoLook.dialogPage = 0;
    // The engine is reset between the two dialog runs, so the photo run does not inherit the first
    // run's state.
    resetModule();
    TestHost photoHost;
    prepareHost(photoHost, photoImage(1200, 800), photoLook);
    runWithDialog(photoHost, sourceScreenshot, &shot);
    check(shot.changed, "choosing the edges changes the preview");
    checkf(shot.ok, "screenshot written: %s", source);
}

} // namespace
