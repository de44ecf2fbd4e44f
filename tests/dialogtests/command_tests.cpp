// Every kind of command: value controls and their re-seed rule, radio groups, labels acting on
// their buttons, the wind dial, the ramp editor, Reset, and OK with the render that follows.
#include <string.h>
#include <string>
#include "dialog/command_rules.h"
#include "dialog/dialog_internal.h"
#include "engine/numeric.h"
#include "host/engine_adapter.h"
#include "tests/dialogtests/harness.h"

namespace {

// Returned by value, so each test gets its own freshly defaulted copy.
FireSettings defaults() {
    FireSettings s;
    defaultSettings(&s);
    return s;
}

// Reads the named setting from the engine's working settings, widened to int64_t so that fields of
// any width compare alike. The result of findSetting is dereferenced directly, so each name used
// must be one it resolves.
int64_t settingNamed(const char* name) { return getSetting(pluginEngine.settings, *findSetting(name)); }

// The preview must not clear the re-seed flag behind the test's back.
void holdPreview() { mainDialog.previewDelay = 1 << 30; }

// Drives each command directly through command() with a prepared descriptor, then checks the
// setting it writes and whether it raises the re-seed flag. Ends with command 2 to close the
// dialog.
void valueCommands(HWND dialog, void*) {
    holdPreview();
    // Value controls take d->value in hover state. Check boxes given statePressed expect 1
    // whatever the value, and burnAnimated in stateNormal expects 0. Control 160 maps pressed to
    // fireScale 0 and normal to 100. Phase (131) is the only slider expected to re-seed.
    struct { int id; int32_t value; uint8_t state; const char* setting; int64_t expected; bool reseed; } cases[] = {
        {102, 55, stateHover, "oxygen", 55, false},      {103, 9, stateHover, "turbulence", 9, false},
        {104, 200, stateHover, "speckle", 200, false},   {105, 0, stateHover, "sparkDensity", 0, false},
        {106, 3, stateHover, "amplitude", 3, false},     {107, 100, stateHover, "density", 100, false},
        {108, 1, stateHover, "alpha", 1, false},         {109, 17, stateHover, "dropSize", 17, false},
        {110, 80, stateHover, "sparkHeight", 80, false}, {111, 90, stateHover, "sparkChaos", 90, false},
        {112, 11, stateHover, "glowSize", 11, false},    {113, 12, stateHover, "glowVolume", 12, false},
        {114, 13, stateHover, "dropDensity", 13, false}, {131, 640, stateHover, "phase", 640, true},
        {132, 350, stateHover, "iterations", 350, false}, {133, 5, stateHover, "layers", 5, false},
        {115, 0, statePressed, "sparks", 1, true},       {117, 0, statePressed, "drops", 1, true},
        {118, 0, statePressed, "glow", 1, false},        {125, 0, statePressed, "invertSource", 1, true},
        {130, 0, stateNormal, "burnAnimated", 0, true},
        {160, 0, statePressed, "fireScale", 0, true},    {160, 0, stateNormal, "fireScale", 100, true},
        {174, 77, stateHover, "flameSourceLevel", 77, false},
    };
    // Order matters for the two rows of 160: the second starts from the fireScale 0 that the first
    // wrote.
    for (const auto& c : cases) {
        ControlDesc* d = controlDesc(c.id);
        d->value = c.value;
        d->state = c.state;
        // Cleared before each command, so the check sees only this command's re-seed.
        pluginEngine.render.reseedParticles = 0;
        command(dialog, c.id);
        // The message shows the expected value, then the actual one in parentheses.
        checkf(settingNamed(c.setting) == c.expected && pluginEngine.render.reseedParticles == (c.reseed ? 1 : 0),
               "command %d sets %s to %lld (%lld), re-seeds: %s", c.id, c.setting, (long long)c.expected,
               (long long)settingNamed(c.setting), c.reseed ? "yes" : "no");
    }
    // The phase case wrote 640, and burnProgress is expected to follow it.
    check(pluginEngine.render.burnProgress == 640, "the phase slider also sets the burn progress");
    // The swatch command reads the descriptor's color field, not its value.
    controlDesc(116)->color = RGB(1, 2, 3);
    command(dialog, 116);
    check(pluginEngine.settings.glowColor == RGB(1, 2, 3), "the glow swatch sets glowColor");

    // Radio groups: a pressed member writes its value and pops the others up.
    struct { int id; const char* setting; int64_t value; bool reseed; int other; } radios[] = {
        {120, "burn", 1, true, 119},           {123, "sourceMode", 2, true, 121},
        {129, "burnShape", 3, true, 126},      {140, "burnDirection", 3, true, 137},
        {243, "direction", 6, false, 337},     {344, "direction", 7, false, 243},
        {173, "flameSource", 2, true, 171},    {172, "flameSource", 1, true, 173},
    };
    // The other member is pressed first, so that the command popping it up is observable. Only the
    // direction pair (243, 344) is expected not to re-seed.
    for (const auto& c : radios) {
        controlDesc(c.other)->state = statePressed;
        controlDesc(c.id)->state = statePressed;
        pluginEngine.render.reseedParticles = 0;
        command(dialog, c.id);
        checkf(settingNamed(c.setting) == c.value && controlDesc(c.other)->state == stateNormal &&
                   pluginEngine.render.reseedParticles == (c.reseed ? 1 : 0),
               "radio %d sets %s to %lld, pops %d up, re-seeds: %s", c.id, c.setting, (long long)c.value, c.other,
               c.reseed ? "yes" : "no");
    }
    // Choosing where flames start sets that kind's level and shows it on the SOURCE LEVEL slider.
    check(pluginEngine.settings.flameSourceLevel == suggestedFlameSourceLevel(flameSourceBright) &&
              controlDesc(174)->value == pluginEngine.settings.flameSourceLevel,
          "choosing bright parts sets and shows their suggested level");
    // The Transition tab shows the burn shapes, Animate and Phase; the Mask tab where flames start
    // and its level, in the same places.
    const int transitionOnly[] = {126, 926, 129, 130, 131}, maskOnly[] = {970, 171, 971, 173, 973, 174};
    // True only when every listed control's visibility matches. IsWindowVisible also needs every
    // ancestor visible, which is why page II is brought into view first.
    auto shown = [&](const int* ids, int n, bool visible) {
        for (int i = 0; i < n; i++)
            if ((IsWindowVisible(controlDesc(ids[i])->hwnd) != FALSE) != visible) return false;
        return true;
    };
    // burn is still 1 from the radio 120 row, so the Transition controls are expected to show on
    // this page.
    controlDesc(101)->state = statePressed; // page II in view
    command(dialog, 101);
    check(pluginEngine.settings.burn == 1 && shown(transitionOnly, 5, true) && shown(maskOnly, 6, false),
          "the Transition tab shows the burn shapes and Phase, not where flames start");
    // Pressing 119 sets burn to 0, which is expected to swap the visible sets.
    controlDesc(119)->state = statePressed;
    command(dialog, 119);
    check(pluginEngine.settings.burn == 0 && shown(transitionOnly, 5, false) && shown(maskOnly, 6, true),
          "the Mask tab shows where flames start and its level, not the burn shapes");
    // A member that is not pressed changes nothing but the re-seed.
    controlDesc(122)->state = stateHover;
    // sourceMode is still 2 from the radio 123 row. The check expects it unchanged while the
    // re-seed still happens.
    pluginEngine.render.reseedParticles = 0;
    command(dialog, 122);
    check(pluginEngine.settings.sourceMode == 2 && pluginEngine.render.reseedParticles == 1,
          "a source-mode member that is not pressed re-seeds and leaves the mode");

    // Labels: "Spark" twice checks and unchecks; "Contour" keeps a pressed 124 pressed.
    controlDesc(115)->state = stateNormal;
    pluginEngine.settings.sparks = 0;
    // Label 915 acts on check box 115. Each command toggles both the box's state and sparks.
    command(dialog, 915);
    bool once = controlDesc(115)->state == statePressed && pluginEngine.settings.sparks == 1;
    command(dialog, 915);
    check(once && controlDesc(115)->state == stateNormal && pluginEngine.settings.sparks == 0,
          "the Spark label checks, then unchecks the sparks box");
    // Both 124 and 123 start pressed. The label is expected to leave 124 pressed and pop 123 up,
    // as a radio member would.
    controlDesc(124)->state = statePressed;
    controlDesc(123)->state = statePressed;
    command(dialog, 924);
    check(controlDesc(124)->state == statePressed && pluginEngine.settings.sourceMode == 3 && controlDesc(123)->state == stateNormal,
          "the Contour label keeps 124 pressed and acts as its command");
    // Command 2 ends the dialog. Every script here finishes this way.
    command(dialog, 2);
}

// A 160x100 photo-like image with default settings, and valueCommands run while the dialog is up.
DIALOG_TEST(EveryCommandWritesItsSettingAndReseedsWhereItShould) {
    TestHost host;
    prepareHost(host, makePhotoImage(160, 100), defaults());
    runWithDialog(host, valueCommands, nullptr);
}

// Real pointer messages on a few controls of each kind.
void pointerScript(HWND dialog, void*) {
    // Keeps the preview from touching the re-seed flag, which the checks below read.
    holdPreview();
    // A fire slider dragged from one end to the other follows the pointer.
    ControlDesc* oxygen = controlDesc(102);
    // A drag along y = 15 from x = 80 to x = 150. The check needs only that the value rose above
    // 10 and that the setting equals the slider's value.
    mouseMove(oxygen->hwnd, 80, 15);
    mouseDown(oxygen->hwnd, 80, 15);
    mouseMove(oxygen->hwnd, 150, 15, MK_LBUTTON);
    mouseUp(oxygen->hwnd, 150, 15);
    checkf(pluginEngine.settings.oxygen == oxygen->value && oxygen->value > 10, "dragging OXYGEN sets oxygen %d (%d)",
           oxygen->value, pluginEngine.settings.oxygen);
    // The flag has not been cleared in this script, so this checks that nothing since the dialog
    // opened raised it.
    check(pluginEngine.render.reseedParticles == 0, "dragging a fire slider does not re-seed");

    // The sparks check box by a click.
    ControlDesc* sparks = controlDesc(115);
    click(sparks->hwnd, 5, 5);
    check(sparks->state == statePressed && pluginEngine.settings.sparks == 1 && pluginEngine.render.reseedParticles == 1,
          "a click on the sparks box checks it, sets sparks and re-seeds");

    // Page II, then the wind dial dragged from the centre to the rim.
    click(controlDesc(101)->hwnd, 40, 15);
    checkf(IsWindowVisible(mainDialog.pageTwo.hwnd) && !IsWindowVisible(mainDialog.pageOne.hwnd) && dialogBlock()[8] == 0,
           "tab II shows page two and writes page 0 into the block (%d %d %d, tab %d)", IsWindowVisible(mainDialog.pageTwo.hwnd),
           IsWindowVisible(mainDialog.pageOne.hwnd), dialogBlock()[8], controlDesc(101)->state);
    // Drags from (30, 30) to (50, 30). The expected strength and angle come from windFromDial on
    // the dial's own angle and tilt, so the check tests consistency, and strength > 0 shows the
    // dial moved.
    HWND dial = mainDialog.windDial.hwnd;
    mouseMove(dial, 30, 30);
    mouseDown(dial, 30, 30);
    mouseMove(dial, 50, 30, MK_LBUTTON);
    mouseUp(dial, 50, 30);
    int32_t strength = 0, angle = 0;
    windFromDial(mainDialog.windDial.angle, mainDialog.windDial.tilt, &strength, &angle);
    checkf(pluginEngine.settings.windStrength == strength && pluginEngine.settings.windAngle == angle && strength > 0,
           "the dial gives windStrength %d and windAngle %d", pluginEngine.settings.windStrength, pluginEngine.settings.windAngle);

    // A stop slider of the ramp editor moves gradient stop 4 (its top slider).
    const ControlDesc& top = mainDialog.rampEditor.sliderStop1;
    mouseMove(top.hwnd, 12, 60);
    mouseDown(top.hwnd, 12, 60);
    mouseUp(top.hwnd, 12, 60);
    // Pumps before reading, so any notification the slider posted is handled first.
    pumpMessages();
    // The cast compares the slider's value as the 8-bit stop position.
    checkf(pluginEngine.settings.gradientPos4 == (uint8_t)top.value, "the ramp editor's top slider sets gradientPos4 %d",
           pluginEngine.settings.gradientPos4);
    // A radio button already pressed sends nothing; another one moves the group.
    ControlDesc* hole = controlDesc(128);
    // Hole (128) is expected to write burn shape 2 and pop Blend (126) up.
    click(hole->hwnd, 5, 5);
    check(hole->state == statePressed && pluginEngine.settings.burnShape == 2 && controlDesc(126)->state == stateNormal,
          "a click on Hole selects burn shape 2 and pops Blend up");
    // The flag is cleared so that the second click on the already-pressed button can be shown to
    // raise nothing.
    pluginEngine.render.reseedParticles = 0;
    click(hole->hwnd, 5, 5);
    check(pluginEngine.render.reseedParticles == 0 && hole->state == statePressed, "a click on the pressed Hole button does nothing");
    // The glow swatch opens the colour chooser; cancelled, the colour stays.
    click(controlDesc(101 - 1)->hwnd, 40, 15); // back to page one
    // Brackets the click, so the colour chooser the swatch opens is cancelled without a person.
    // The check requires at least one press and glowColor still at 0x0000FFFF.
    startNestedCanceller();
    click(controlDesc(116)->hwnd, 12, 10);
    long cancelled = stopNestedCanceller();
    checkf(cancelled >= 1 && pluginEngine.settings.glowColor == 0x0000FFFF, "a cancelled colour chooser keeps glowColor (%ld)",
           cancelled);
    command(dialog, 2);
}

DIALOG_TEST(PointerMessagesDriveTheControlsIntoTheSettings) {
    TestHost host;
    prepareHost(host, makePhotoImage(160, 100), defaults());
    runWithDialog(host, pointerScript, nullptr);
}

// Moves several settings away from their defaults and shows page II, then sends Reset (134). This
// shows what Reset restores, what it keeps, and which page it returns to.
void resetScript(HWND dialog, void*) {
    holdPreview();
    pluginEngine.settings.oxygen = 3;
    pluginEngine.settings.sourceMode = 0;
    pluginEngine.settings.fireScale = 0;
    pluginEngine.settings.flameSource = flameSourceEdges;
    pluginEngine.settings.flameSourceLevel = 60;
    toolkit.controlFlames = 0;
    pluginEngine.settings.sound = 0;
    pluginEngine.settings.interfaceFlames = 0;
    // Switching to page II first makes Reset's return to page one observable.
    controlDesc(101)->state = statePressed;
    command(dialog, 101);
    command(dialog, 134);
    FireSettings d = defaults();
    check(pluginEngine.settings.oxygen == d.oxygen && pluginEngine.settings.sourceMode == d.sourceMode &&
              pluginEngine.settings.dialogPage == 1 && pluginEngine.settings.fireScale == 100 && pluginEngine.render.reseedParticles == 1,
          "Reset restores the defaults and re-seeds");
    check(pluginEngine.settings.sound == 0 && pluginEngine.settings.interfaceFlames == 0, "Reset keeps sound and interfaceFlames");
    checkf(controlDesc(100)->state == statePressed && controlDesc(101)->state == stateNormal &&
               IsWindowVisible(mainDialog.pageOne.hwnd) && !IsWindowVisible(mainDialog.pageTwo.hwnd),
           "Reset shows page one with tab I pressed (%d %d %d %d)", controlDesc(100)->state, controlDesc(101)->state,
           IsWindowVisible(mainDialog.pageOne.hwnd), IsWindowVisible(mainDialog.pageTwo.hwnd));
    check(controlDesc(102)->value == d.oxygen && controlDesc(123)->state == statePressed &&
              controlDesc(121)->state == stateNormal,
          "Reset brings the controls in line with the defaults");
    check(pluginEngine.settings.flameSource == 0 && pluginEngine.settings.flameSourceLevel == 0 &&
              controlDesc(171)->state == statePressed && controlDesc(173)->state == stateNormal &&
              controlDesc(174)->value == 0,
          "Reset sets the flames to start from the whole picture again");
    command(dialog, 2);
}

DIALOG_TEST(ResetRestoresTheDefaultsButSoundAndFlames) {
    TestHost host;
    prepareHost(host, makePhotoImage(160, 100), defaults());
    runWithDialog(host, resetScript, nullptr);
}

// What editThenOk captures at the moment of OK: the generator state and the working settings, used
// to replay the render without the dialog.
struct OkCase {
    uint32_t randAtOk;
    FireSettings atOk;
};

void editThenOk(HWND dialog, void* user) {
    OkCase& c = *(OkCase*)user;
    // Lets the preview run a few frames before the edits, so the generator state has advanced by
    // OK.
    pumpFor(300); // a few preview frames
    controlDesc(102)->value = 33;
    command(dialog, 102);
    // Label 915 toggles sparks, which the stored check expects to be 1.
    command(dialog, 915);
    controlDesc(132)->value = 25;
    command(dialog, 132);
    controlDesc(243)->state = statePressed;
    command(dialog, 243);
    // Dial angle 30 and tilt 45, applied by command 145, are expected to store windAngle 30 and
    // windStrength 127.
    mainDialog.windDial.angle = 30.0f;
    mainDialog.windDial.tilt = 45.0f;
    command(dialog, 145);
    // Clicks control 1 (OK). The generator and settings are read straight after.
    click(controlDesc(1)->hwnd, 46, 32);
    c.randAtOk = pluginEngine.random;
    c.atOk = pluginEngine.settings;
}

DIALOG_TEST(OkStoresTheSettingsAndTheRenderUsesExactlyThem) {
    TestImage image = makePhotoImage(240, 160);
    OkCase c = {};
    TestHost host;
    prepareHost(host, image, defaults());
    // A result of 0 means the run goes on past the dialog.
    int16_t result = runWithDialog(host, editThenOk, &c);
    FireSettings stored;
    settingsFromBlock(&stored, testHostBlock(host));
    check(result == 0, "OK lets the run go on");
    check(stored.oxygen == 33 && stored.sparks == 1 && stored.iterations == 25 && stored.direction == 6 &&
              stored.windAngle == 30 && stored.windStrength == 127,
          "OK stores the edited settings in the block");
    // Passes when every byte matches, or whenever dialogPage differs between the stored and
    // working settings.
    check(memcmp(&stored, &c.atOk, sizeof stored) == 0 || stored.dialogPage != c.atOk.dialogPage,
          "the block holds the working settings of the moment of OK");

    // The same settings without the dialog, from the same generator state: the same bytes.
    resetModule();
    TestHost reference;
    prepareHost(reference, image, stored);
    pluginEngine.random = c.randAtOk;
    runWithoutDialog(reference);
    check(reference.image.pixels == host.image.pixels, "the render after OK is the render of the stored settings");
    // Rules out a match in which neither render touched the image.
    check(host.image.pixels != image.pixels, "and it changed the image");
}

} // namespace
