// The main dialog's commands: every WM_COMMAND that reaches DissolveProc is routed here. Which
// setting a control writes, which radio buttons pop up and which commands re-seed the fire are
// decided by the tables of command_rules.cpp; the special commands (OK, Cancel, Reset, Load,
// Save, the logo, the title, zoom and drag) are plain functions below.
#include <windows.h>
#include <string.h>
#include "dialog/about_box.h"
#include "dialog/command_rules.h"
#include "dialog/dialog_internal.h"
#include "dialog/preset_dialogs.h"
#include "engine/settings.h"
#include "host/engine_adapter.h"
#include "host/entry.h"
#include "host/module_win32.h"

// Each identifier equals the id of a row in dialogLayout: 1 and 2 are the OK and Cancel buttons,
// 134 to 136 Reset, Load and Save, 146 and 147 the logo and title labels, 148 and 149 the zoom
// buttons, so renumbering a row means changing it here too.
enum { idOk = 1, idCancel = 2, idReset = 134, idLoad = 135, idSave = 136, idLogo = 146, idTitle = 147,
       idZoomIn = 148, idZoomOut = 149 };

// Only raises the flag; okCommand and cancelCommand clear it again so that a pending re-seed never
// reaches the final render.
static void reseed() { pluginEngine.render.reseedParticles = 1; }

// ---------------------------------------------------------------------------------------------
// Settings from the controls

static void valueCommand(const ValueCommand& c) {
    // An identifier without a descriptor is ignored, so a table entry for a missing control does
    // nothing.
    ControlDesc* d = controlDesc(c.id);
    if (!d) return;
    if (applyValueCommand(c, &pluginEngine.settings, d->value, d->state, (uint32_t)d->color)) reseed();
    // Identifier 131 is the phase slider; copying the new phase into burnProgress makes the
    // running burn jump to it at once.
    if (c.id == 131) pluginEngine.render.burnProgress = pluginEngine.settings.phase;
}

// The editor's children are read straight from their descriptors, and the editor itself sends the
// command when any of them changes.
static void rampCommand() {
    const PaletteEditorDesc& e = mainDialog.rampEditor;
    RampReading r;
    // The swatches run in reverse: identifier 6 is stop 4 and identifier 9 is stop 1, while the
    // sliders 2 to 5 are stops 1 to 4 in order, and applyRampReading indexes both arrays by
    // identifier.
    r.swatch[0] = (uint32_t)e.swatchStop4.color; // identifiers 6..9
    r.swatch[1] = (uint32_t)e.swatchStop3.color;
    r.swatch[2] = (uint32_t)e.swatchStop2.color;
    r.swatch[3] = (uint32_t)e.swatchStop1.color;
    r.slider[0] = e.sliderStop1.value; // identifiers 2..5
    r.slider[1] = e.sliderStop2.value;
    r.slider[2] = e.sliderStop3.value;
    r.slider[3] = e.sliderStop4.value;
    r.toggleState = e.gradientToggle.state;
    applyRampReading(r, &pluginEngine.settings);
}

// Both wind settings come from the bead together, and unlike most controls the dial does not
// re-seed the fire.
static void dialCommand() {
    windFromDial(mainDialog.windDial.angle, mainDialog.windDial.tilt, &pluginEngine.settings.windStrength,
                 &pluginEngine.settings.windAngle);
}

// The other page is hidden before the chosen one is shown, so the two never show at once; first
// selects page one.
static void showPage(bool first) {
    ShowWindow(first ? mainDialog.pageTwo.hwnd : mainDialog.pageOne.hwnd, SW_HIDE);
    ShowWindow(first ? mainDialog.pageOne.hwnd : mainDialog.pageTwo.hwnd, SW_SHOW);
}

// Only control rows that belong to one tab are touched, and each is shown or hidden from the burn
// setting; with burn 0 the Mask rows (970 to 974 and 171 to 174) show and the Transition rows (126
// to 131 with their labels) hide.
void showTabControls() {
    for (int r = 0; r < dialogLayoutCount; r++) {
        const LayoutRow& row = dialogLayout[r];
        if (row.step != stepControl || controlTab(row.id) == tabEither) continue;
        if (ControlDesc* d = controlDesc(row.id))
            ShowWindow(d->hwnd, controlShownFor(row.id, pluginEngine.settings) ? SW_SHOW : SW_HIDE);
    }
}

// The flameSourceLevel slider's row identifier.
enum { idSourceLevel = 174 };

static void radioCommand(const RadioGroup& g, int member) {
    // The re-seed happens even when the button did not end up pressed.
    if (g.reseed) reseed();
    ControlDesc* d = controlDesc(g.ids[member]);
    // Only a member that is now pressed writes its value; radioRule keeps a pressed button
    // pressed, so clicking the current choice writes the same value again.
    if (!d || d->state != statePressed) return;
    int32_t value = g.values[member];
    // Read before setSetting so that chooseFlameSourceLevel can compare the old flame source with
    // the new one.
    const uint8_t previousSource = pluginEngine.settings.flameSource;
    if (!g.setting) {
        uint8_t* block = dialogBlock();
        // Row 100 matches dialogPage 1 and row 101 matches 0, so value 1 shows page one and 0
        // shows page two.
        if (block) block[8] = (uint8_t)value; // dialogPage of the block
        showPage(value == 1);
    } else if (const SettingInfo* info = findSetting(g.setting)) {
        setSetting(&pluginEngine.settings, *info, value);
    }
    // The other members are released by hand, because each toggle only knows its own state.
    for (int i = 0; i < g.count; i++)
        if (i != member) resetControl(controlDesc(g.ids[i]), stateNormal);
    // The burn value decides which of page two's tab-specific controls show.
    if (g.setting && strcmp(g.setting, "burn") == 0) showTabControls();
    if (g.setting && strcmp(g.setting, "flameSource") == 0 &&
        chooseFlameSourceLevel(&pluginEngine.settings, previousSource)) {
        // chooseFlameSourceLevel may have changed flameSourceLevel, so the slider is brought in
        // line and repainted at once.
        if (ControlDesc* level = controlDesc(idSourceLevel)) {
            level->value = pluginEngine.settings.flameSourceLevel;
            repaintControl(level->hwnd);
        }
    }
}

static void labelCommand(HWND dialog, const LabelLink& l) {
    ControlDesc* button = controlDesc(l.button);
    if (!button) return;
    // The button's own click rule is applied as if it had been clicked: a pressed check box
    // becomes normal, a pressed radio button stays pressed.
    button->state = l.radio ? radioRule(button->state) : checkBoxRule(button->state);
    repaintControl(button->hwnd);
    // The button's identifier goes in the low word with notification code 0, so mainDialogCommand
    // routes it like a click on the button itself, through its value command or radio group.
    SendMessageA(dialog, WM_COMMAND, (WPARAM)(uint16_t)l.button, 0);
}

// ---------------------------------------------------------------------------------------------
// The controls from the settings (after Reset and Load)

void refreshControls() {
    for (int r = 0; r < dialogLayoutCount; r++) {
        const LayoutRow& row = dialogLayout[r];
        if (row.step != stepControl) continue;
        ControlDesc* d = controlDesc(row.id);
        const FireSettings& s = pluginEngine.settings;
        // The page tabs 100 and 101 are skipped here and set from dialogPage below: there any
        // value other than 1 presses 101, so dialogPage 2 presses 101 and shows page two, where
        // the initEquals rule would press neither tab.
        if (row.init == initSlider) d->value = initialValue(row, s);
        else if (row.init == initColour) d->color = (COLORREF)initialColour(row, s);
        else if (row.init == initEquals && row.id != 100 && row.id != 101) d->state = initialState(row, s);
    }
    placeRampChildren(&mainDialog.rampEditor);
    // Posted rather than sent, so the ramp editor handles it only after this refresh has returned.
    PostMessageA(mainDialog.rampEditor.hwnd, WM_COMMAND, 9, 0);
    bool first = pluginEngine.settings.dialogPage == 1;
    controlDesc(100)->state = first ? statePressed : stateNormal;
    controlDesc(101)->state = first ? stateNormal : statePressed;
    showPage(first);
    // Runs after showPage so that the tab rule, not the page change, decides the visibility of
    // page two's tab-specific controls.
    showTabControls();
    placeWindDial();
}

static void redrawDialog(HWND dialog) {
    // RDW_ALLCHILDREN repaints every child control too, and RDW_UPDATENOW paints before returning.
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// ---------------------------------------------------------------------------------------------
// Presets

static void resumeSound() {
    stopSound();
    // Stopping first means a loop that is already playing is not started twice; it restarts only
    // when the sound setting is on.
    if (pluginEngine.settings.sound) playLoopingSound();
}

// Open settings: the sound and the preview rest while the open dialog (with its own preview) is
// shown; the flames start afresh afterwards, whatever the user chose.
static bool openSettings(HWND dialog) {
    stopSound();
    // The preview timer is stopped while the modal open dialog runs, and startPreviewTimer
    // restarts it with previewStartDelay ticks of waiting.
    KillTimer(dialog, previewTimerId);
    reseed();
    PresetOpenOutcome outcome = openPresetDialog(dialog, mainDialog.paths.presetFolder);
    reseed();
    startPreviewTimer(dialog);
    redrawDialog(dialog);
    // The controls are rebuilt only when a preset was actually loaded; any outcome other than
    // cancelled counts as handled.
    if (outcome == presetOpenLoaded) {
        refreshControls();
        redrawDialog(dialog);
    }
    resumeSound();
    return outcome != presetOpenCancelled;
}

// ---------------------------------------------------------------------------------------------
// OK, Cancel, Reset and the other buttons

static void okCommand(HWND dialog) {
    KillTimer(dialog, previewTimerId);
    if (pluginEngine.settings.sound) stopSound();
    pluginEngine.render.renderMode = renderFinal;
    // Taken from the toolkit before the settings are stored, so the block keeps the interface
    // flames as they are now.
    pluginEngine.settings.interfaceFlames = toolkit.controlFlames;
    if (uint8_t* block = dialogBlock()) storeWorkingSettings(pluginEngine.settings, block);
    // stepsPerCall and gustPos are set after the settings are stored, for the final render.
    pluginEngine.render.stepsPerCall = pluginEngine.settings.iterations;
    pluginEngine.render.gustPos = 0;
    // The final render starts cold; a re-seed the preview has not consumed yet must not reach it.
    pluginEngine.render.reseedParticles = 0;
    EndDialog(dialog, 1);
}

static void cancelCommand(HWND dialog) {
    stopSound();
    KillTimer(dialog, previewTimerId);
    pluginEngine.render.renderMode = renderFinal;
    if (uint8_t* block = dialogBlock()) {
        // The block's signature and render mark are cleared before the settings are reloaded from
        // it.
        writeLE32(block + blockSignature, 0);
        block[blockRenderMark] = 0;
        // A later run without the dialog renders what was last confirmed, not the cancelled edits.
        uint8_t flames = pluginEngine.settings.interfaceFlames, sound = pluginEngine.settings.sound;
        // The settings revert to the block, but the interface flames and sound chosen in this
        // session are kept.
        loadWorkingSettings(&pluginEngine.settings, block);
        pluginEngine.settings.interfaceFlames = flames;
        pluginEngine.settings.sound = sound;
        pluginEngine.render.stepsPerCall = pluginEngine.settings.iterations;
        pluginEngine.render.gustPos = 0;
    }
    pluginEngine.render.reseedParticles = 0;
    // The host is told the user cancelled, and EndDialog returns 2 where OK returns 1.
    if (mainDialog.plugin) mainDialog.plugin->result = userCanceledErr;
    EndDialog(dialog, 2);
}

static void resetCommand(HWND dialog) {
    reseed();
    // The re-seed comes first, and the controls are then rebuilt from the default settings.
    resetWorkingSettings(&pluginEngine.settings);
    refreshControls();
    redrawDialog(dialog);
}

static void logoCommand(HWND dialog) {
    // The preview timer is paused around the modal about box, as with the open dialog.
    KillTimer(dialog, previewTimerId);
    runAboutBox(dialog);
    startPreviewTimer(dialog);
    redrawDialog(dialog);
}

static void titleCommand(HWND dialog) {
    // The title behaves like pressing F1 in the dialog; its hover animation is then reset.
    SendMessageA(dialog, WM_KEYDOWN, keyF1, 0);
    if (ControlDesc* title = controlDesc(idTitle)) title->anim.level = 0;
}

INT_PTR mainDialogCommand(HWND dialog, WPARAM wParam, LPARAM) {
    int32_t id = LOWORD(wParam);
    int code = HIWORD(wParam);
    // The tables are tried in order (value commands, radio groups, labels), and only identifiers
    // in none of them reach the switch, so an identifier listed twice takes the first match.
    if (const ValueCommand* c = valueCommandOf(id)) {
        valueCommand(*c);
        return TRUE;
    }
    int member = 0;
    if (const RadioGroup* g = radioGroupOf(id, &member)) {
        radioCommand(*g, member);
        return TRUE;
    }
    if (const LabelLink* l = labelLinkOf(id)) {
        labelCommand(dialog, *l);
        return TRUE;
    }
    switch (id) {
    case idOk:
        // OK acts only on notification code 0; other codes are swallowed.
        if (code == 0) okCommand(dialog);
        return TRUE;
    case idCancel:
        // Cancel with a non-zero code does nothing, and a real cancel returns FALSE.
        if (code != 0) return TRUE;
        cancelCommand(dialog);
        return FALSE;
    case previewScreenId: previewDragged(); return TRUE;
    case rampEditorId: rampCommand(); return TRUE;
    case windDialId: dialCommand(); return TRUE;
    case idReset: resetCommand(dialog); return TRUE;
    case idLoad:
        // The Load button's hover animation is reset before the modal dialog takes over.
        if (ControlDesc* load = controlDesc(idLoad)) load->anim.level = 0;
        return openSettings(dialog) ? TRUE : FALSE;
    case idSave: return savePresetDialog(dialog, mainDialog.paths.presetFolder) ? TRUE : FALSE;
    case idLogo: logoCommand(dialog); return TRUE;
    case idTitle: titleCommand(dialog); return TRUE;
    case idZoomIn: zoomCommand(true); return TRUE;
    case idZoomOut: zoomCommand(false); return TRUE;
    // Unknown identifiers are reported as handled.
    default: return TRUE;
    }
}
