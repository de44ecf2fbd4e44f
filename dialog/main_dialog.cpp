// The main settings dialog: what happens when it opens (side files, bitmaps, every control built
// from the layout table with its initial state from the working settings, the first preview
// frame, the timer and the sound), on a repaint, on F1 and when it is destroyed. The commands
// are in dialog_commands.cpp, the live preview in live_preview.cpp.
#include "dialog/main_dialog.h"
#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>
#include "dialog/command_rules.h"
#include "dialog/dialog_internal.h"
#include "engine/settings.h"
#include "host/engine_adapter.h"
#include "host/entry.h"
#include "host/module_win32.h"

// Module-wide state of the open dialog, looked up by the other dialog sources through the
// accessors below; it is zero-filled before the static object that follows runs its constructor.
MainDialogState mainDialog = {};

// The zoom starts at the whole image when the module loads and is never reset.
static struct ZoomAtLoad {
    // Both objects live in this file and this one is declared later, so its constructor runs after
    // mainDialog's own initialisation and the zero fill cannot overwrite the 1.0.
    ZoomAtLoad() { mainDialog.previewZoom = 1.0f; }
} zoomAtLoad;

// ---------------------------------------------------------------------------------------------
// Lookups

ControlDesc* controlDesc(int32_t id) {
    // The controls array holds only the stepControl rows, in layout order, so the index counts the
    // control rows before the match; with rows [page, control 5, control 7], id 7 gives
    // controls[1], and an id absent from the layout gives nullptr.
    int i = 0;
    for (int r = 0; r < dialogLayoutCount; r++) {
        if (dialogLayout[r].step != stepControl) continue;
        if (dialogLayout[r].id == id) return &mainDialog.controls[i];
        i++;
    }
    return nullptr;
}

// dialogBitmapIds and mainDialog.bitmaps are parallel arrays; an id not listed, or one whose load
// failed or was already deleted, gives nullptr.
HBITMAP dialogBitmap(int id) {
    for (int i = 0; i < dialogBitmapCount; i++)
        if (dialogBitmapIds[i] == id) return mainDialog.bitmaps[i];
    return nullptr;
}

// Null while no run state is attached; otherwise the host's parameter block, from which the
// working settings are loaded.
uint8_t* dialogBlock() {
    PluginState* s = mainDialog.plugin;
    return s ? parameterBlockOf(filterOf(s)) : nullptr;
}

// An empty path means no sound file was found; SND_NODEFAULT keeps a missing or unreadable file
// silent instead of playing the system's default sound, and SND_ASYNC is needed for SND_LOOP to
// return at once.
void playLoopingSound() {
    if (mainDialog.paths.soundFilePath[0])
        PlaySoundA(mainDialog.paths.soundFilePath, nullptr, SND_FILENAME | SND_ASYNC | SND_LOOP | SND_NODEFAULT);
}

// A null sound name stops whatever PlaySoundA is playing for this process.
void stopSound() { PlaySoundA(nullptr, nullptr, 0); }

// Progress is reported as done out of 100; without a host record or a progress callback nothing is
// reported.
static void reportProgress(int32_t done) {
    FilterRecord* f = mainDialog.plugin ? filterOf(mainDialog.plugin) : nullptr;
    if (f && f->progressProc) f->progressProc(done, 100);
}

// ---------------------------------------------------------------------------------------------
// Opening

static void loadWorkingCopy(bool keepGlowColour) {
    // Loads the working settings from the host's block; with keepGlowColour the glow colour
    // already in the engine survives the reload. The render step size and gust position are reset
    // even when there is no block.
    const uint8_t* block = dialogBlock();
    if (block) {
        // Saved before the load overwrites it, so it can be put back below.
        uint32_t glow = pluginEngine.settings.glowColor;
        loadAllWorkingSettings(&pluginEngine.settings, block);
        if (keepGlowColour) pluginEngine.settings.glowColor = glow;
    }
    pluginEngine.render.stepsPerCall = 1;
    pluginEngine.render.gustPos = 0;
}

static void findSideFiles() {
    char path[sidePathCapacity + 1];
    DWORD n = GetModuleFileNameA(moduleInstance, path, sidePathCapacity);
    // A path that fills the buffer may have been cut: no side file then.
    if (n == 0 || n >= sidePathCapacity) path[0] = 0;
    else path[n] = 0;
    // path is empty here when the module name was not obtained, which buildSideFilePaths receives
    // as is.
    buildSideFilePaths(path, &mainDialog.paths);
}

// A positive height makes the DIB bottom-up, matching paintPreviewPixels, which writes the frame's
// first row at the last buffer row.
static void fillPreviewBitmapInfo() {
    memset(&mainDialog.previewBitmapInfo, 0, sizeof mainDialog.previewBitmapInfo);
    BITMAPINFOHEADER& h = mainDialog.previewBitmapInfo.header;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = previewWidth;
    h.biHeight = previewHeight; // bottom-up
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
}

// A failed load stores nullptr, which dialogBitmap then hands out, so controls get no picture
// rather than a stale handle.
static void loadBitmaps() {
    for (int i = 0; i < dialogBitmapCount; i++)
        mainDialog.bitmaps[i] = LoadBitmapA(moduleInstance, MAKEINTRESOURCEA(dialogBitmapIds[i]));
}

// Each entry is cleared after deletion, so a second call deletes nothing twice and later lookups
// give nullptr.
static void deleteBitmaps() {
    for (HBITMAP& b : mainDialog.bitmaps) {
        if (b) DeleteObject(b);
        b = nullptr;
    }
}

// Coordinates are narrowed to 16 bits; containers get id -1 and the plain mode.
static void placeContainer(ContainerDesc* c, int x, int y, int w, int h, int32_t extraStyle) {
    c->x = (int16_t)x;
    c->y = (int16_t)y;
    c->width = (int16_t)w;
    c->height = (int16_t)h;
    c->id = -1;
    c->mode = containerPlain;
    c->extraStyle = extraStyle;
}

// Any parent value other than the two pages puts the control on the backdrop. A page's window is
// read when its control is built, so the page's row must come first.
static HWND parentWindow(uint8_t parent) {
    switch (parent) {
    case onPageOne: return mainDialog.pageOne.hwnd;
    case onPageTwo: return mainDialog.pageTwo.hwnd;
    default: return mainDialog.backdrop.hwnd;
    }
}

// The state comes from the row and the working settings, so these must be loaded and loadBitmaps
// must have run first, as openDialog ensures. Slider limits come from the row's match and high
// fields; only colour rows take a colour.
static void fillControl(ControlDesc* d, const LayoutRow& row) {
    d->kind = row.kind;
    d->state = initialState(row, pluginEngine.settings);
    d->style = row.style;
    d->x = row.x;
    d->y = row.y;
    d->width = row.width;
    d->height = row.height;
    d->id = row.id;
    d->bmpNormal = dialogBitmap(row.bmpNormal);
    d->bmpHover = dialogBitmap(row.bmpHover);
    d->bmpPressed = dialogBitmap(row.bmpPressed);
    if (row.init == initSlider) {
        d->value = initialValue(row, pluginEngine.settings);
        d->valueLow = row.match;
        d->valueHigh = row.high;
    }
    if (row.init == initColour) d->color = (COLORREF)initialColour(row, pluginEngine.settings);
}

// Stop sliders, swatches and the gradient toggle of the ramp editor from the settings.
void placeRampChildren(PaletteEditorDesc* e) {
    // The placement is computed entirely from the working settings, so calling this again after a
    // settings change moves the four stops accordingly.
    RampPlacement p = rampPlacementFor(pluginEngine.settings);
    ControlDesc* sliders[4] = {&e->sliderStop1, &e->sliderStop2, &e->sliderStop3, &e->sliderStop4};
    // Listed from stop 4 down, so p.swatch[0] colours swatchStop4 while p.slider[0] sets
    // sliderStop1.
    ControlDesc* swatches[4] = {&e->swatchStop4, &e->swatchStop3, &e->swatchStop2, &e->swatchStop1};
    for (int k = 0; k < 4; k++) {
        sliders[k]->value = p.slider[k];
        sliders[k]->lowLimit = p.lowLimit[k];
        sliders[k]->highLimit = p.highLimit[k];
        swatches[k]->color = (COLORREF)p.swatch[k];
    }
    e->gradientToggle.state = p.toggleState;
}

// The children are placed before the window is created so it starts with the settings' stops; both
// thumbs share bitmap 134, and page two must already exist as its parent.
static void createRampEditor() {
    PaletteEditorDesc* e = &mainDialog.rampEditor;
    e->x = rampEditorX;
    e->y = rampEditorY;
    e->width = rampEditorWidth;
    e->height = rampEditorHeight;
    e->id = rampEditorId;
    e->mode = paletteEditorMode;
    e->extraStyle = 0;
    e->bmpTrack = dialogBitmap(132);
    e->bmpTrackHover = dialogBitmap(133);
    e->bmpThumbA = e->bmpThumbB = dialogBitmap(134);
    e->bmpSwatch = dialogBitmap(136);
    e->bmpSwatchHover = dialogBitmap(137);
    e->bmpSwatchPressed = dialogBitmap(138);
    e->bmpTitle = dialogBitmap(139);
    placeRampChildren(e);
    createPaletteEditor(e, mainDialog.pageTwo.hwnd, moduleInstance);
}

void placeWindDial() {
    const FireSettings& s = pluginEngine.settings;
    // The angle comes straight from windAngle; the tilt is derived from the wind strength by
    // dialTiltFor.
    setRotation(&mainDialog.windDial, (float)s.windAngle, dialTiltFor(s.windStrength));
}

static void createWindDial() {
    RotationDesc* d = &mainDialog.windDial;
    d->kind = 3;
    d->state = stateNormal;
    d->x = windDialX;
    d->y = windDialY;
    d->width = windDialSize;
    d->height = windDialSize;
    d->id = windDialId;
    // Zeroed only until placeWindDial sets them from the settings right after the window exists.
    d->angle = d->heading = d->tilt = 0.0f;
    d->bmpNormal = dialogBitmap(162);
    d->bmpHover = dialogBitmap(163);
    d->bmpBead = dialogBitmap(164);
    createRotation(d, mainDialog.pageTwo.hwnd, moduleInstance);
    placeWindDial();
}

static void showChosenPage() {
    // A nonzero dialogPage shows page one and zero shows page two; the page not shown is left as
    // it was created.
    bool first = pluginEngine.settings.dialogPage != 0;
    ShowWindow(first ? mainDialog.pageOne.hwnd : mainDialog.pageTwo.hwnd, SW_SHOW);
}

// Every row of the layout, in order: controls, containers, the editor, the dial, progress.
static void buildLayout() {
    int control = 0;
    for (int r = 0; r < dialogLayoutCount; r++) {
        const LayoutRow& row = dialogLayout[r];
        switch (row.step) {
        case stepControl: {
            ControlDesc* d = &mainDialog.controls[control++];
            fillControl(d, row);
            createControl(d, parentWindow(row.parent), moduleInstance);
            break;
        }
        case stepPageOne:
        case stepPageTwo: {
            ContainerDesc* page = row.step == stepPageOne ? &mainDialog.pageOne : &mainDialog.pageTwo;
            placeContainer(page, pageX, pageY, pageWidth, pageHeight, 0);
            createContainer(page, mainDialog.backdrop.hwnd, moduleInstance);
            break;
        }
        case stepRampEditor: createRampEditor(); break;
        case stepWindDial: createWindDial(); break;
        // A progress row carries its percentage in its id field.
        case stepProgress: reportProgress(row.id); break;
        case stepShowPage: showChosenPage(); break;
        }
    }
}

static void openDialog(HWND dialog, PluginState* state) {
    // The controls work on the module's engine: their flames draw from its random sequence, between
    // the preview's draws, and a drag of the preview moves its source offset.
    toolkit.random = &pluginEngine.random;
    toolkit.sourceOffsetX = &pluginEngine.render.sourceOffsetX;
    toolkit.sourceOffsetY = &pluginEngine.render.sourceOffsetY;
    mainDialog.dialog = dialog;
    findSideFiles();
    fillPreviewBitmapInfo();
    toolkitEnsureBrush();
    // destroyDialog puts these back to renderFinal and 1.
    pluginEngine.render.renderMode = renderFirstPreview;
    pluginEngine.render.dialogClosed = 0;
    mainDialog.pixelsWidth = mainDialog.pixelsHeight = 0; // the first paint allocates anew
    mainDialog.plugin = state;

    // First load: the controls built below take their initial states and values from these
    // settings.
    loadWorkingCopy(false);
    // Copied only after the load, so the flame setting from the parameter block takes effect.
    toolkit.controlFlames = pluginEngine.settings.interfaceFlames;

    // The caption and frame heights are added so the client area still holds dialogHeight of
    // content.
    SetWindowPos(dialog, nullptr, 50, 50, dialogWidth,
                 dialogHeight + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME),
                 SWP_NOZORDER | SWP_NOREDRAW);
    // The toolkit's window classes must exist before any create call below.
    registerToolkitClasses(moduleInstance);
    // The preview starts at the image's origin whatever a drag left from an earlier opening.
    pluginEngine.render.sourceOffsetX = pluginEngine.render.sourceOffsetY = 0;
    loadBitmaps();
    reportProgress(10);

    // The backdrop fills the dialog; both pages, the preview and backdrop-level controls are its
    // children.
    placeContainer(&mainDialog.backdrop, 0, 0, dialogWidth, dialogHeight, WS_BORDER);
    createContainer(&mainDialog.backdrop, dialog, moduleInstance);
    ShowWindow(mainDialog.backdrop.hwnd, SW_SHOWNORMAL);

    PreviewDesc* p = &mainDialog.previewScreen;
    p->x = previewX;
    p->y = previewY;
    p->width = previewWidth;
    p->height = previewHeight;
    p->id = previewScreenId;
    p->visible = 0;
    p->extraStyle = WS_BORDER;
    // A picture of an earlier run never shows over this image.
    p->bitmap = nullptr;
    createPreview(p, mainDialog.backdrop.hwnd, moduleInstance);
    ShowWindow(p->hwnd, SW_SHOW);

    buildLayout();
    showTabControls();

    // Second load: reads the block again but keeps the glow colour the engine holds at this point.
    loadWorkingCopy(true);
    uint8_t* block = dialogBlock();
    if (previewEnabled()) {
        readPreviewArea(mainDialog.backdrop.hwnd);
        requestPreviewProxy(state);
        // A failed proxy request is cleared so that opening the dialog does not fail because of
        // the preview.
        if (state->result == noErr) {
            renderPreviewFrame(state);
        } else {
            // No preview for this run; the run itself goes on through the strips.
            block[blockUseAdvanceState] = 0;
            state->result = noErr;
        }
    }
    // Building is done; the progress display is set back to 0.
    reportProgress(0);

    startPreviewTimer(dialog);
    // The burn animation starts from the settings' phase before the first timer tick.
    pluginEngine.render.burnSwing = 1;
    pluginEngine.render.burnProgress = pluginEngine.settings.phase;
    if (pluginEngine.settings.sound) playLoopingSound();
    if (previewEnabled()) {
        // The first frame is painted at once instead of waiting for a timer tick.
        paintPreview(state, p->hwnd);
        showPreviewBitmap(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Repaint, keys, destruction

static void paintMessage() {
    // Repaints only while the preview is enabled and no preview bitmap is showing.
    if (previewEnabled() && !mainDialog.previewBitmap) {
        paintPreview(mainDialog.plugin, mainDialog.previewScreen.hwnd);
        showPreviewBitmap(false);
    }
}

static void keyDown(HWND dialog, WPARAM key) {
    // Opened through the shell's "open" verb, only when a help file was found next to the module.
    if (key == keyF1 && mainDialog.paths.helpFilePath[0])
        ShellExecuteA(dialog, "open", mainDialog.paths.helpFilePath, nullptr, nullptr, SW_SHOW);
}

static void destroyDialog() {
    // Offsets back to 0 and final rendering for the engine, which keeps its settings after the
    // dialog.
    pluginEngine.render.sourceOffsetX = pluginEngine.render.sourceOffsetY = 0;
    pluginEngine.render.renderMode = renderFinal;
    pluginEngine.render.dialogClosed = 1;
    deleteBitmaps();
    // Freed and sized to zero, so the next opening's first paint allocates the pixel buffer anew.
    if (mainDialog.previewPixels) {
        free(mainDialog.previewPixels);
        mainDialog.previewPixels = nullptr;
    }
    mainDialog.pixelsWidth = mainDialog.pixelsHeight = 0;
    mainDialog.dialog = nullptr;
}

extern "C" INT_PTR CALLBACK DissolveProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        openDialog(dialog, (PluginState*)lParam);
        // Returning FALSE stops the system from setting the default keyboard focus.
        return FALSE;
    case WM_PAINT:
        // FALSE leaves the message to the default dialog handling after the preview has drawn
        // itself.
        paintMessage();
        return FALSE;
    case WM_KEYDOWN:
        keyDown(dialog, wParam);
        return TRUE;
    case WM_TIMER:
        // Other timer ids are ignored but still reported as handled.
        if (wParam == previewTimerId) previewTick();
        return TRUE;
    case WM_COMMAND:
        return mainDialogCommand(dialog, wParam, lParam);
    case WM_DESTROY:
        destroyDialog();
        return TRUE;
    default:
        return FALSE;
    }
}

DialogOutcome runMainDialog(PluginState* state) {
    // Without a run state or filter record no window is made at all.
    FilterRecord* f = state ? filterOf(state) : nullptr;
    if (!f) return dialogNotShown;
    const PlatformData* platform = (const PlatformData*)f->platformData;
    // With no platform data the dialog has no owner window.
    HWND owner = platform ? (HWND)platform->hwnd : nullptr;
    INT_PTR result = DialogBoxParamA(moduleInstance, "DISSOLVEWITHPARAM", owner, DissolveProc, (LPARAM)state);
    // -1: the window could not be made (template, memory, desktop); 0: the owner is no window.
    // The dialog itself ends only with 1 (OK) or 2 (Cancel).
    if (result == -1 || result == 0) return dialogNotShown;
    return result == 1 ? dialogConfirmed : dialogCancelled;
}
