// Presets through the real file dialogs: Save then Open, the refusals, and the open dialog's
// burning preview; and the About box. Every dialog a test opens is answered by the test.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include "dialog/about_box.h"
#include "dialog/dialog_internal.h"
#include "dialog/preset_dialogs.h"
#include "host/engine_adapter.h"
#include "presets/preset_codec.h"
#include "tests/dialogtests/harness.h"

namespace {

// The file dialog's name box, which CDM_SETCONTROLTEXT fills.
enum { fileNameBox = 0x47C };

FireSettings defaults() {
    FireSettings s;
    defaultSettings(&s);
    return s;
}

// A folder of its own for each test, with the files it needs.
std::string tempFolder(const char* name) {
    // The tick count in the folder name gives each run its own folder. The trailing backslash lets
    // file names be appended directly.
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    std::string folder = std::string(base) + "zelpresets-" + name + "-" + std::to_string(GetTickCount());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "\\";
}

void writeFile(const std::string& path, const void* bytes, size_t size) {
    // An unopenable path writes nothing and reports nothing.
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(bytes, 1, size, f);
    fclose(f);
}

bool presetFieldsEqual(const FireSettings& a, const FireSettings& b) {
    // Compares two settings through encodePreset's bytes, so only what the preset encoding writes
    // counts. Both the lengths and the contents must match.
    uint8_t x[presetFileMostSize], y[presetFileMostSize];
    const size_t nx = encodePreset(a, x), ny = encodePreset(b, y);
    return nx == ny && memcmp(x, y, nx) == 0;
}

bool settingsEqual(const FireSettings& a, const FireSettings& b) {
    // Unlike presetFieldsEqual, this compares every setting listed in settingInfos, dialog-only
    // ones included.
    for (int i = 0; i < settingCount; i++)
        if (getSetting(a, settingInfos[i]) != getSetting(b, settingInfos[i])) return false;
    return true;
}

// Every stored field different from its default and from its neighbours.
FireSettings distinctive() {
    FireSettings s = defaults();
    uint8_t* bytes = (uint8_t*)&s;
    // Byte i becomes i * 37 + 11 modulo 256 (11, 48, 85, …). Because 37 is not a multiple of 256,
    // neighbouring bytes always differ.
    for (size_t i = 0; i < sizeof s; i++) bytes[i] = (uint8_t)(i * 37 + 11);
    // Fields with small ranges are set back to valid values. The three dialog-only fields become 1
    // so that the later check can see they are not restored from a file.
    s.dialogPage = 1, s.interfaceFlames = 1, s.sound = 1;
    s.customGradient = 1; // the ramp editor's toggle holds 0 or 1
    s.gradientPos1 = 10, s.gradientPos2 = 20, s.gradientPos3 = 30, s.gradientPos4 = 40;
    return s;
}

// Matchers for onNextWindow that pick the save or open dialog by its title.
bool saveTitled(HWND w) { return isFileDialogTitled(w, "Save Filter Params"); }
bool openTitled(HWND w) { return isFileDialogTitled(w, "Open Filter Params"); }

// A message box with a Yes button gets Yes; any other gets OK.
void pressYes(HWND box, void*) { pressButton(box, GetDlgItem(box, IDYES) ? IDYES : IDOK); }
void pressCancel(HWND fileDialog, void*) { pressButton(fileDialog, IDCANCEL); }

// Types a name into the file dialog and presses its button; a question (create? not found?) is
// answered with Yes or OK, and a dialog still open afterwards is cancelled.
void typeAndAccept(HWND fileDialog, void* name) {
    // The watcher for a message box is registered before OK is pressed, because the question
    // appears during that press.
    SendMessageA(fileDialog, CDM_SETCONTROLTEXT, fileNameBox, (LPARAM)(const char*)name);
    onNextWindow(isMessageBox, pressYes, nullptr, 5);
    pressButton(fileDialog, IDOK);
}

void typeAcceptThenCancel(HWND fileDialog, void* name) {
    SendMessageA(fileDialog, CDM_SETCONTROLTEXT, fileNameBox, (LPARAM)(const char*)name);
    onNextWindow(isMessageBox, pressYes, nullptr, 5);
    // OK is sent as a WM_COMMAND. After 300 ms of pumping, a dialog still open (as with a missing
    // file) is cancelled, which makes the command answer FALSE.
    SendMessageA(fileDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(fileDialog, IDOK));
    pumpFor(300);
    if (IsWindow(fileDialog)) pressButton(fileDialog, IDCANCEL);
}

INT_PTR commandResult(HWND dialog, int id) {
    // Calls the command handler directly, because command() does not return the handler's result.
    INT_PTR r = mainDialogCommand(dialog, (WPARAM)id, 0);
    pumpMessages();
    return r;
}

void saveAndOpen(HWND dialog, void* user) {
    const std::string& folder = *(const std::string*)user;
    // Setting previewDelay to 1 << 30 pushes the main dialog's preview delay far out while the
    // file dialogs are tested.
    mainDialog.previewDelay = 1 << 30;
    FireSettings chosen = distinctive();
    pluginEngine.settings = chosen;
    std::string name = folder + "mine";
    onNextWindow(saveTitled, typeAndAccept, (void*)name.c_str());
    // The name is typed without an extension, and the file is expected at that name with ".zrv"
    // added.
    INT_PTR saved = commandResult(dialog, 136);
    FireSettings fromFile = defaults();
    check(saved == TRUE && loadPresetFile((name + ".zrv").c_str(), &fromFile) && presetFieldsEqual(fromFile, chosen),
          "Save through the dialog writes every stored field to the name with \".zrv\" added");

    // Open it back over other settings: the stored fields return, the dialog's own ones stay.
    resetWorkingSettings(&pluginEngine.settings);
    // These three fields are zeroed so they differ from chosen's 1; after Open they must still be
    // 0.
    pluginEngine.settings.dialogPage = 0, pluginEngine.settings.interfaceFlames = 0, pluginEngine.settings.sound = 0;
    std::string file = name + ".zrv";
    onNextWindow(openTitled, typeAndAccept, (void*)file.c_str());
    INT_PTR opened = commandResult(dialog, 135);
    check(opened == TRUE && presetFieldsEqual(pluginEngine.settings, chosen), "Open through the dialog gives back every stored field");
    check(pluginEngine.settings.dialogPage == 0 && pluginEngine.settings.interfaceFlames == 0 && pluginEngine.settings.sound == 0,
          "dialogPage, interfaceFlames and sound never come from a file");
    // The ramp editor's first slider shows gradientPos4, because the stops are shown in reverse
    // order.
    check(controlDesc(102)->value == chosen.oxygen && controlDesc(132)->value == chosen.iterations &&
              mainDialog.rampEditor.sliderStop1.value == chosen.gradientPos4,
          "the controls show the settings read");

    // Refusals: a short file, another magic, a missing file, a cancelled dialog change nothing.
    uint8_t bytes[presetFileMostSize];
    encodePreset(defaults(), bytes);
    // The short file holds the default preset minus its last byte.
    writeFile(folder + "short.zrv", bytes, presetFileSize - 1);
    uint8_t other[presetFileSize]; // the defaults' preset: 82 bytes
    memcpy(other, bytes, sizeof other);
    // Changing the first byte is what gives this file a different magic.
    other[0] = 'v';
    writeFile(folder + "other.zrv", other, sizeof other);
    FireSettings before = pluginEngine.settings;
    // The short file and the other-magic file complete the dialog, so the command answers TRUE
    // while changing nothing. The missing file leaves the dialog open; it is cancelled and answers
    // FALSE.
    struct { const char* what; std::string name; bool cancelled; } refusals[] = {
        {"a file shorter than a preset", folder + "short.zrv", false},
        {"a file with another magic", folder + "other.zrv", false},
        {"a missing file", folder + "nothere.zrv", true},
    };
    for (const auto& r : refusals) {
        onNextWindow(openTitled, typeAcceptThenCancel, (void*)r.name.c_str());
        INT_PTR result = commandResult(dialog, 135);
        checkf(settingsEqual(pluginEngine.settings, before) && result == (r.cancelled ? FALSE : TRUE),
               "Open of %s changes no setting", r.what);
    }
    onNextWindow(openTitled, pressCancel, nullptr);
    INT_PTR cancelledOpen = commandResult(dialog, 135);
    onNextWindow(saveTitled, pressCancel, nullptr);
    INT_PTR cancelledSave = commandResult(dialog, 136);
    check(cancelledOpen == FALSE && cancelledSave == FALSE && settingsEqual(pluginEngine.settings, before),
          "cancelled Open and Save dialogs change nothing and answer FALSE");
    command(dialog, 2);
}

DIALOG_TEST(PresetsSaveAndOpenThroughTheRealDialogs) {
    std::string folder = tempFolder("save");
    TestHost host;
    prepareHost(host, makePhotoImage(160, 100), defaults());
    runWithDialog(host, saveAndOpen, &folder);
}

// The open dialog's extension: the preview area on the screen.
struct PreviewWatch {
    std::string folder, shot;
    HWND hook;
    RECT area; // screen coordinates
    int placeholderChecks, burningChecks;
    bool rememberedUnchecked;
};

// Looks one level down, at each direct child of the file dialog, for a control with
// previewFrameId. The frame's parent is taken as the extension window.
HWND extensionOf(HWND fileDialog) {
    HWND frame = nullptr;
    for (HWND child = GetWindow(fileDialog, GW_CHILD); child && !frame; child = GetWindow(child, GW_HWNDNEXT))
        frame = GetDlgItem(child, previewFrameId);
    return frame ? GetParent(frame) : nullptr;
}

// A few points of the preview area: its colours, and whether they are the grey placeholder.
uint32_t areaSignature(const RECT& r, bool* grey) {
    // Samples a 7 × 7 grid of screen pixels inside the area and folds them into an order-dependent
    // hash. Of the 49 points, the 13 on the two diagonals are left out of the grey test, so 36
    // must be grey. Because it reads the screen, the area must be visible and uncovered.
    HDC screen = GetDC(nullptr);
    uint32_t sum = 0;
    *grey = true;
    for (int j = 1; j < 8; j++)
        for (int i = 1; i < 8; i++) {
            int x = r.left + (r.right - r.left) * i / 8 + 2, y = r.top + (r.bottom - r.top) * j / 8 - 1;
            COLORREF c = GetPixel(screen, x, y);
            sum = sum * 31 + (uint32_t)c;
            // Off the diagonals the placeholder is the stock grey.
            if (i != j && i + j != 8 && c != RGB(128, 128, 128)) *grey = false;
        }
    ReleaseDC(nullptr, screen);
    return sum;
}

void selectFile(HWND fileDialog, const char* stem) {
    // A list view is searched only under control 0x461. If no list view is found there, only the
    // name box is set.
    HWND view = FindWindowExA(GetDlgItem(fileDialog, 0x461), nullptr, "SysListView32", nullptr);
    LVFINDINFOA find = {};
    find.flags = LVFI_PARTIAL | LVFI_STRING;
    find.psz = stem;
    int index = view ? (int)SendMessageA(view, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find) : -1;
    SendMessageA(fileDialog, CDM_SETCONTROLTEXT, fileNameBox, (LPARAM)stem);
    LVITEMA none = {};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Index −1 clears the selection and focus on every item, so exactly one item ends up selected.
    if (view) SendMessageA(view, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    if (index >= 0) SendMessageA(view, LVM_SETITEMSTATE, (WPARAM)index, (LPARAM)&item);
    pumpFor(80);
}

bool burning(PreviewWatch& w) {
    bool grey1, grey2;
    pumpFor(60); // the first tick
    // Burning means both samples, 120 ms apart, are non-grey and different from each other.
    uint32_t a = areaSignature(w.area, &grey1);
    pumpFor(120);
    uint32_t b = areaSignature(w.area, &grey2);
    return !grey1 && !grey2 && a != b;
}

bool showsPlaceholder(PreviewWatch& w) {
    bool grey;
    areaSignature(w.area, &grey);
    return grey;
}

void previewInOpenDialog(HWND fileDialog, void* user) {
    PreviewWatch& w = *(PreviewWatch*)user;
    w.hook = extensionOf(fileDialog);
    GetWindowRect(GetDlgItem(w.hook, previewFrameId), &w.area);
    pumpFor(100);
    check(IsDlgButtonChecked(w.hook, previewCheckId) == BST_CHECKED && showsPlaceholder(w),
          "the open dialog starts with the box checked and the grey placeholder");
    // "good" is selected again before "sub" and before the box is clicked, so each placeholder
    // check follows a burning preview.
    selectFile(fileDialog, "good");
    check(burning(w), "a preset burns in the preview within a tick of its selection");
    selectFile(fileDialog, "notes");
    check(showsPlaceholder(w), "a text file shows the placeholder");
    selectFile(fileDialog, "good");
    selectFile(fileDialog, "sub");
    check(showsPlaceholder(w), "a folder shows the placeholder");
    selectFile(fileDialog, "good");
    SendMessageA(GetDlgItem(w.hook, previewCheckId), BM_CLICK, 0, 0);
    pumpFor(80);
    // The box is clicked while "good" is burning, so the area must turn grey and stay still.
    check(showsPlaceholder(w) && !burning(w), "unchecking the box stops the preview");
    pressButton(fileDialog, IDCANCEL);
}

void secondOpening(HWND fileDialog, void* user) {
    PreviewWatch& w = *(PreviewWatch*)user;
    w.hook = extensionOf(fileDialog);
    GetWindowRect(GetDlgItem(w.hook, previewFrameId), &w.area);
    // The box is read before anything is done, so this records the state the dialog brought back
    // from the previous opening.
    w.rememberedUnchecked = IsDlgButtonChecked(w.hook, previewCheckId) == BST_UNCHECKED;
    selectFile(fileDialog, "good");
    check(showsPlaceholder(w), "with the box unchecked a selection is not previewed");
    SendMessageA(GetDlgItem(w.hook, previewCheckId), BM_CLICK, 0, 0);
    check(burning(w), "checking the box previews the current selection at once");
    // The wait lets the fire run for several ticks before the screenshot is taken.
    pumpFor(600);
    captureWindow(fileDialog, w.shot.c_str());
    pressButton(fileDialog, IDCANCEL);
}

void previewScript(HWND dialog, void* user) {
    PreviewWatch& w = *(PreviewWatch*)user;
    mainDialog.previewDelay = 1 << 30;
    // The open dialog then lists the test folder's good.zrv, notes.zrv and sub.
    strcpy(mainDialog.paths.presetFolder, w.folder.c_str());
    // The settings and both scales are saved, so that previews in the file dialog can be shown to
    // restore them after Cancel.
    FireSettings before = pluginEngine.settings;
    double scale = pluginEngine.render.previewScale;
    float fit = mainDialog.fitScale;
    onNextWindow(openTitled, previewInOpenDialog, &w);
    command(dialog, 135);
    check(settingsEqual(pluginEngine.settings, before) && pluginEngine.render.previewScale == scale &&
              mainDialog.fitScale == fit,
          "after Cancel the working settings and the scales are exactly as before the previews");
    onNextWindow(openTitled, secondOpening, &w);
    command(dialog, 135);
    check(w.rememberedUnchecked, "the open dialog remembers the unchecked box");
    check(settingsEqual(pluginEngine.settings, before), "and the settings are still as before");
    command(dialog, 2);
}

DIALOG_TEST(PresetPreviewBurnsTheSelectedFile) {
    PreviewWatch w = {};
    w.folder = tempFolder("preview");
    char shot[600];
    snprintf(shot, sizeof shot, "%s\\open-preview.bmp", outputFolder());
    w.shot = shot;
    FireSettings good = defaults();
    // Sparks are switched on with high density and speckle, so the preview differs visibly from
    // the grey placeholder.
    good.sparks = 1, good.sparkDensity = 160, good.speckle = 60;
    uint8_t bytes[presetFileMostSize];
    writeFile(w.folder + "good.zrv", bytes, encodePreset(good, bytes));
    const char notes[] = "this is not a preset, only some words of text\r\n";
    writeFile(w.folder + "notes.zrv", notes, sizeof notes - 1);
    CreateDirectoryA((w.folder + "sub").c_str(), nullptr);
    TestHost host;
    prepareHost(host, makePhotoImage(160, 100), defaults());
    runWithDialog(host, previewScript, &w);
}

// The About box.
bool isAboutBox(HWND w) {
    // The caption buffer starts nonzero, so only a window whose text reads back empty matches. It
    // must also be a standard dialog ("#32770") owned by the main dialog.
    char cls[16] = {0}, caption[8] = {1};
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, caption, sizeof caption);
    return strcmp(cls, "#32770") == 0 && caption[0] == 0 && GetWindow(w, GW_OWNER) == mainDialog.dialog;
}

HWND descendant(HWND parent, int id) {
    // Depth first through all levels; the first match in child order wins.
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == id) return child;
        if (HWND found = descendant(child, id)) return found;
    }
    return nullptr;
}

uint32_t captionSignature(HWND box) {
    HDC dc = GetWindowDC(box);
    // Samples the caption band of the window DC every 7 pixels across up to x 400 and every 3
    // pixels down. The result is used to see whether the caption's fire moves.
    int f = GetSystemMetrics(SM_CXDLGFRAME), h = GetSystemMetrics(SM_CYCAPTION) - 2;
    uint32_t sum = 0;
    for (int x = f + 4; x < 400; x += 7)
        for (int y = f + 1; y < f + h; y += 3) sum = sum * 31 + (uint32_t)GetPixel(dc, x, y);
    ReleaseDC(box, dc);
    return sum;
}

struct AboutWatch {
    std::string shot;
    INT_PTR result;
};

void aboutBox(HWND box, void* user) {
    AboutWatch& w = *(AboutWatch*)user;
    pumpFor(200);
    RECT r;
    GetWindowRect(box, &r);
    check(r.left == 50 && r.top == 50 && r.right - r.left == 420 && r.bottom - r.top == 450,
          "the About box opens at (50, 50), 420 x 450");
    HWND flames = descendant(box, 152), flamesLabel = descendant(box, 153), sound = descendant(box, 154),
         soundLabel = descendant(box, 155);
    check(flames && flamesLabel && sound && soundLabel && descendant(box, 151) && descendant(box, 1),
          "the About box has its web-site and close buttons, check boxes and labels");
    // Both start at 1 with the default settings.
    check(toolkit.controlFlames == 1 && pluginEngine.settings.sound == 1, "flames and sound start on");
    click(flames, 5, 5);
    check(toolkit.controlFlames == 0, "the flames box switches the dialog's flames off at once");
    click(flamesLabel, 20, 7);
    check(toolkit.controlFlames == 1, "its label switches them on again");
    // The sound label turns the sound off and the box turns it back on, so both toggle it.
    click(soundLabel, 20, 7);
    bool off = pluginEngine.settings.sound == 0;
    click(sound, 5, 5);
    check(off && pluginEngine.settings.sound == 1, "the sound label and box switch the sound off and on");
    uint32_t a = captionSignature(box);
    pumpFor(160);
    uint32_t b = captionSignature(box);
    check(a != b, "the caption fire changes from tick to tick");
    pumpFor(900);
    captureWindow(box, w.shot.c_str());
    pressButton(box, IDOK);
}

void pressKeyIn(HWND box, void* vk) {
    pumpFor(100);
    MSG msg = {};
    // The keystroke goes through IsDialogMessageA, so the dialog's own keys apply: Enter presses
    // the default button and Escape cancels. The message is dispatched directly only if the dialog
    // does not take it. lParam 1 is a repeat count of one.
    msg.hwnd = GetFocus() ? GetFocus() : box;
    msg.message = WM_KEYDOWN;
    msg.wParam = (WPARAM)(UINT_PTR)vk;
    msg.lParam = 1;
    if (!IsDialogMessageA(box, &msg)) DispatchMessageA(&msg);
}

void aboutScript(HWND dialog, void* user) {
    AboutWatch& w = *(AboutWatch*)user;
    onNextWindow(isAboutBox, aboutBox, &w);
    // Command 146 is the logo, which opens the About box.
    mainDialogCommand(dialog, 146, 0); // the logo
    check(mainDialog.previewDelay == previewStartDelay, "after the About box the preview waits its delay again");
    pumpMessages();
    onNextWindow(isAboutBox, pressKeyIn, (void*)(UINT_PTR)VK_RETURN);
    // runAboutBox is called directly so its return value can be checked: 1 for Enter and 2 for
    // Escape, which are IDOK and IDCANCEL.
    INT_PTR enter = runAboutBox(dialog);
    onNextWindow(isAboutBox, pressKeyIn, (void*)(UINT_PTR)VK_ESCAPE);
    INT_PTR escape = runAboutBox(dialog);
    checkf(enter == 1 && escape == 2, "Enter closes the About box with 1, Escape with 2 (%d, %d)", (int)enter, (int)escape);
    command(dialog, 2);
}

DIALOG_TEST(AboutBoxOpensFromTheLogoAndSwitchesFlamesAndSound) {
    AboutWatch w = {};
    char shot[600];
    snprintf(shot, sizeof shot, "%s\\about.bmp", outputFolder());
    w.shot = shot;
    TestHost host;
    prepareHost(host, makePhotoImage(160, 100), defaults());
    runWithDialog(host, aboutScript, &w);
}

} // namespace
