// The gallery window: the main dialog's backdrop with page one on the left and page two beside it,
// the preview, the zoom and direction buttons, the labels and command buttons, a horizontal
// slider, the colour-ramp editor and the wind dial, all from the skin's artwork.
// Usage: gallery [--screenshot FILE.bmp]
#include "controls/toolkit.h"
#include "tests/gallery/gallery.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Builds one window whose backdrop container holds the preview, two page containers side by side,
// and one toolkit control for each entry of rows, plus the ramp editor and wind dial on page two,
// all drawn from galleryBitmap artwork. WinMain loads the bitmaps and preview picture, registers
// the classes, creates the window and calls buildControls. It then either runs the message loop
// or, given --screenshot, sends synthetic hovers and writes a BMP. All state lives in the static
// gallery struct, whose controls array matches rows index for index. On every WM_COMMAND,
// galleryProc keeps the radio groups exclusive and clamps the preview's drag offset.
enum { clientWidth = 860, clientHeight = 312 };
enum Parent : uint8_t { onBackdrop, onPageOne, onPageTwo };

// One entry that buildControls turns into a ControlDesc: parent indexes its parents array, and
// low/high supply both the value range and the limits.
struct ControlRow {
    int32_t id;
    uint8_t parent, kind, style, state;
    int16_t x, y, w, h;
    int16_t normal, hover, pressed; // bitmap ids (0: none)
    int32_t value, low, high;
};

// The main dialog's controls, page two moved beside page one, plus a plain horizontal slider.
static const ControlRow rows[] = {
    {100, onBackdrop, kindToggle, toggleRadio, statePressed, 329, 5, 84, 30, 103, 104, 105, 0, 0, 0},
    {102, onPageOne, kindFireSlider, 1, stateNormal, 2, 2, 160, 30, 109, 110, 0, 60, 0, 100},
    {103, onPageOne, kindFireSlider, 1, stateNormal, 2, 34, 160, 30, 109, 111, 0, 128, 1, 255},
    {104, onPageOne, kindFireSlider, 1, stateNormal, 2, 66, 160, 30, 109, 112, 0, 40, 1, 255},
    {106, onPageOne, kindFireSlider, 1, stateNormal, 2, 98, 160, 30, 109, 114, 0, 200, 1, 255},
    {107, onPageOne, kindFireSlider, 1, stateNormal, 2, 130, 160, 30, 109, 115, 0, 50, 1, 100},
    {108, onPageOne, kindFireSlider, 1, stateNormal, 2, 162, 160, 30, 109, 116, 0, 255, 1, 255},
    {109, onPageOne, kindFireSlider, 1, stateNormal, 2, 194, 160, 30, 109, 117, 0, 10, 1, 255},
    {105, onPageOne, kindFireSlider, 1, stateNormal, 166, 2, 160, 30, 109, 113, 0, 90, 0, 255},
    {110, onPageOne, kindFireSlider, 1, stateNormal, 166, 34, 160, 30, 109, 118, 0, 120, 1, 255},
    {111, onPageOne, kindFireSlider, 1, stateNormal, 166, 66, 160, 30, 109, 119, 0, 30, 1, 255},
    {115, onPageOne, kindToggle, 0, statePressed, 166, 100, 10, 10, 123, 124, 125, 0, 0, 0},
    {915, onPageOne, kindFireLabel, labelPlain, stateNormal, 178, 98, 40, 15, 129, 0, 0, 0, 0, 0},
    {117, onPageOne, kindToggle, 0, stateNormal, 166, 116, 10, 10, 123, 124, 125, 0, 0, 0},
    {817, onPageOne, kindFireLabel, labelPlain, stateNormal, 178, 114, 40, 15, 130, 0, 0, 0, 0, 0},
    {118, onPageOne, kindToggle, 0, statePressed, 226, 100, 10, 10, 123, 124, 125, 0, 0, 0},
    {818, onPageOne, kindFireLabel, labelPlain, stateNormal, 238, 98, 40, 15, 131, 0, 0, 0, 0, 0},
    {116, onPageOne, kindSwatch, 0, stateNormal, 300, 100, 25, 20, 136, 137, 138, 0, 0, 0},
    {112, onPageOne, kindFireSlider, 1, stateNormal, 166, 130, 160, 30, 109, 120, 0, 70, 1, 255},
    {113, onPageOne, kindFireSlider, 1, stateNormal, 166, 162, 160, 30, 109, 121, 0, 150, 1, 255},
    {114, onPageOne, kindFireSlider, 1, stateNormal, 166, 194, 160, 30, 109, 122, 0, 20, 1, 255},
    {101, onBackdrop, kindToggle, toggleRadio, stateNormal, 413, 5, 84, 30, 106, 107, 108, 0, 0, 0},
    {119, onPageTwo, kindToggle, toggleRadio, statePressed, 168, 2, 77, 31, 140, 142, 141, 0, 0, 0},
    {120, onPageTwo, kindToggle, toggleRadio, stateNormal, 245, 2, 77, 31, 144, 143, 145, 0, 0, 0},
    {121, onPageTwo, kindToggle, toggleRadio, statePressed, 165, 36, 10, 10, 123, 124, 125, 0, 0, 0},
    {921, onPageTwo, kindFireLabel, labelPlain, stateNormal, 176, 34, 60, 16, 146, 0, 0, 0, 0, 0},
    {122, onPageTwo, kindToggle, toggleRadio, stateNormal, 165, 54, 10, 10, 123, 124, 125, 0, 0, 0},
    {922, onPageTwo, kindFireLabel, labelPlain, stateNormal, 176, 52, 60, 16, 147, 0, 0, 0, 0, 0},
    {123, onPageTwo, kindToggle, toggleRadio, stateNormal, 165, 72, 10, 10, 123, 124, 125, 0, 0, 0},
    {923, onPageTwo, kindFireLabel, labelPlain, stateNormal, 176, 70, 60, 16, 148, 0, 0, 0, 0, 0},
    {124, onPageTwo, kindToggle, toggleRadio, stateNormal, 165, 90, 10, 10, 123, 124, 125, 0, 0, 0},
    {924, onPageTwo, kindFireLabel, labelPlain, stateNormal, 176, 88, 60, 16, 149, 0, 0, 0, 0, 0},
    {125, onPageTwo, kindToggle, 0, stateNormal, 165, 108, 10, 10, 123, 124, 125, 0, 0, 0},
    {925, onPageTwo, kindFireLabel, labelPlain, stateNormal, 176, 106, 60, 16, 150, 0, 0, 0, 0, 0},
    {126, onPageTwo, kindToggle, toggleRadio, statePressed, 315, 36, 10, 10, 123, 124, 125, 0, 0, 0},
    {926, onPageTwo, kindFireLabel, labelPlain, stateNormal, 251, 34, 60, 16, 151, 0, 0, 0, 0, 0},
    {127, onPageTwo, kindToggle, toggleRadio, stateNormal, 315, 54, 10, 10, 123, 124, 125, 0, 0, 0},
    {927, onPageTwo, kindFireLabel, labelPlain, stateNormal, 251, 52, 60, 16, 152, 0, 0, 0, 0, 0},
    {128, onPageTwo, kindToggle, toggleRadio, stateNormal, 315, 72, 10, 10, 123, 124, 125, 0, 0, 0},
    {928, onPageTwo, kindFireLabel, labelPlain, stateNormal, 251, 70, 60, 16, 153, 0, 0, 0, 0, 0},
    {129, onPageTwo, kindToggle, toggleRadio, stateNormal, 315, 90, 10, 10, 123, 124, 125, 0, 0, 0},
    {929, onPageTwo, kindFireLabel, labelPlain, stateNormal, 251, 88, 60, 16, 154, 0, 0, 0, 0, 0},
    {130, onPageTwo, kindToggle, 0, statePressed, 315, 108, 10, 10, 123, 124, 125, 0, 0, 0},
    {930, onPageTwo, kindFireLabel, labelPlain, statePressed, 251, 106, 60, 16, 155, 0, 0, 0, 0, 0},
    {137, onPageTwo, kindToggle, toggleRadio, statePressed, 107, 160, 20, 20, 166, 165, 167, 0, 0, 0},
    {138, onPageTwo, kindToggle, toggleRadio, stateNormal, 85, 160, 20, 20, 166, 165, 167, 0, 0, 0},
    {139, onPageTwo, kindToggle, toggleRadio, stateNormal, 85, 182, 20, 20, 166, 165, 167, 0, 0, 0},
    {140, onPageTwo, kindToggle, toggleRadio, stateNormal, 85, 204, 20, 20, 166, 165, 167, 0, 0, 0},
    {141, onPageTwo, kindToggle, toggleRadio, stateNormal, 107, 204, 20, 20, 166, 165, 167, 0, 0, 0},
    {142, onPageTwo, kindToggle, toggleRadio, stateNormal, 129, 204, 20, 20, 166, 165, 167, 0, 0, 0},
    {143, onPageTwo, kindToggle, toggleRadio, stateNormal, 129, 182, 20, 20, 166, 165, 167, 0, 0, 0},
    {144, onPageTwo, kindToggle, toggleRadio, stateNormal, 129, 160, 20, 20, 166, 165, 167, 0, 0, 0},
    {131, onPageTwo, kindFireSlider, 1, stateNormal, 166, 124, 160, 30, 109, 156, 0, 640, 0, 1000},
    {132, onPageTwo, kindFireSlider, 1, stateNormal, 166, 156, 160, 30, 109, 157, 0, 90, 1, 350},
    {133, onPageTwo, kindFireSlider, 1, stateNormal, 166, 188, 160, 30, 109, 158, 0, 2, 0, 5},
    {148, onBackdrop, kindButton, 1, stateNormal, 10, 200, 30, 30, 170, 171, 172, 0, 0, 0},
    {149, onBackdrop, kindButton, 1, stateInactive, 50, 200, 30, 30, 174, 175, 173, 0, 0, 0},
    {146, onBackdrop, kindFireLabel, labelZoom, stateNormal, 10, 0, 176, 30, 168, 0, 0, 0, 0, 0},
    {147, onBackdrop, kindFireLabel, labelZoom, stateNormal, 190, 0, 92, 30, 169, 0, 0, 0, 0, 0},
    {337, onBackdrop, kindToggle, toggleRadio, statePressed, 122, 195, 20, 20, 166, 165, 167, 0, 0, 0},
    {338, onBackdrop, kindToggle, toggleRadio, stateNormal, 100, 195, 20, 20, 166, 165, 167, 0, 0, 0},
    {339, onBackdrop, kindToggle, toggleRadio, stateNormal, 100, 217, 20, 20, 166, 165, 167, 0, 0, 0},
    {340, onBackdrop, kindToggle, toggleRadio, stateNormal, 100, 239, 20, 20, 166, 165, 167, 0, 0, 0},
    {343, onBackdrop, kindToggle, toggleRadio, stateNormal, 122, 239, 20, 20, 166, 165, 167, 0, 0, 0},
    {342, onBackdrop, kindToggle, toggleRadio, stateNormal, 144, 239, 20, 20, 166, 165, 167, 0, 0, 0},
    {243, onBackdrop, kindToggle, toggleRadio, stateNormal, 144, 217, 20, 20, 166, 165, 167, 0, 0, 0},
    {344, onBackdrop, kindToggle, toggleRadio, stateNormal, 144, 195, 20, 20, 166, 165, 167, 0, 0, 0},
    {1, onBackdrop, kindFireLabel, labelBevel, stateNormal, 5, 240, 92, 65, 101, 0, 0, 0, 0, 0},
    {2, onBackdrop, kindFireLabel, labelBevel, stateNormal, 104, 270, 92, 35, 102, 0, 0, 0, 0, 0},
    {134, onBackdrop, kindFireLabel, labelBevel, stateNormal, 203, 270, 92, 35, 159, 0, 0, 0, 0, 0},
    {135, onBackdrop, kindFireLabel, labelBevel, stateNormal, 302, 270, 92, 35, 160, 0, 0, 0, 0, 0},
    {136, onBackdrop, kindFireLabel, labelBevel, stateNormal, 401, 270, 92, 35, 161, 0, 0, 0, 0, 0},
    {900, onBackdrop, kindSlider, sliderThumb, stateNormal, 515, 272, 160, 30, 109, 109, 134, 20, 0, 50},
};
// Also sizes gallery.controls, so adding an entry to rows needs no other change.
enum { rowCount = sizeof rows / sizeof rows[0] };

// Radio groups whose exclusivity the window keeps, as the main dialog does.
static const int32_t radioGroups[][9] = {
    {100, 101, 0},
    {119, 120, 0},
    {121, 122, 123, 124, 0},
    {126, 127, 128, 129, 0},
    {137, 138, 139, 140, 141, 142, 143, 144, 0},
    {337, 338, 339, 340, 343, 342, 243, 344, 0},
};

// The descriptors are passed by address to the toolkit's create calls and looked up later by
// controlById and screenshot, so they live in static storage for the whole run.
static struct {
    HINSTANCE instance;
    HWND window;
    ContainerDesc backdrop, pageOne, pageTwo;
    PreviewDesc preview;
    PaletteEditorDesc editor;
    RotationDesc dial;
    ControlDesc controls[rowCount];
    HBITMAP previewPicture;
} gallery;

// Linear search by id, where the first match wins; the editor (150) and the dial (145) are not in
// controls, so their ids give null.
static ControlDesc* controlById(int32_t id) {
    for (int i = 0; i < rowCount; i++)
        if (gallery.controls[i].id == id) return &gallery.controls[i];
    return nullptr;
}

// Zeroes the descriptor, sets its place, id -1 and plain mode, then creates and shows it; callers
// read c->hwnd afterwards to parent the children.
static void placeContainer(ContainerDesc* c, int x, int y, int w, int h, int32_t extraStyle, HWND parent) {
    memset(c, 0, sizeof *c);
    c->x = (int16_t)x;
    c->y = (int16_t)y;
    c->width = (int16_t)w;
    c->height = (int16_t)h;
    c->id = -1;
    c->mode = containerPlain;
    c->extraStyle = extraStyle;
    createContainer(c, parent, gallery.instance);
    ShowWindow(c->hwnd, SW_SHOWNORMAL);
}

// Fills the ramp editor's descriptor and creates it at (2, 2) inside the parent given, which is
// page two.
static void buildEditor(HWND parent) {
    PaletteEditorDesc& e = gallery.editor;
    memset(&e, 0, sizeof e);
    e.x = 2;
    e.y = 2;
    e.width = 125;
    e.height = 140;
    e.id = 150;
    e.mode = paletteEditorMode;
    e.bmpTrack = galleryBitmap(132);
    e.bmpTrackHover = galleryBitmap(133);
    e.bmpThumbA = e.bmpThumbB = galleryBitmap(134);
    e.bmpSwatch = galleryBitmap(136);
    e.bmpSwatchHover = galleryBitmap(137);
    e.bmpSwatchPressed = galleryBitmap(138);
    e.bmpTitle = galleryBitmap(139);
    // Stops from the top: white-hot, yellow, orange-red, dark red.
    e.sliderStop1.value = 230;
    e.sliderStop2.value = 170;
    e.sliderStop3.value = 100;
    e.sliderStop4.value = 30;
    e.swatchStop1.color = RGB(255, 250, 220);
    e.swatchStop2.color = RGB(255, 200, 40);
    e.swatchStop3.color = RGB(230, 70, 10);
    e.swatchStop4.color = RGB(70, 0, 0);
    // Each stop is limited by its neighbours' values, which keeps 230 > 170 > 100 > 30 ordered
    // from top to bottom; stop 1's high limit and stop 4's low limit stay zero from the memset.
    e.sliderStop1.lowLimit = e.sliderStop2.value;
    e.sliderStop2.lowLimit = e.sliderStop3.value;
    e.sliderStop2.highLimit = e.sliderStop1.value;
    e.sliderStop3.lowLimit = e.sliderStop4.value;
    e.sliderStop3.highLimit = e.sliderStop2.value;
    e.sliderStop4.highLimit = e.sliderStop3.value;
    e.gradientToggle.state = statePressed;
    createPaletteEditor(&e, parent, gallery.instance);
}

// Creates the wind dial at (5, 160) in the parent and then sets its rotation; setRotation comes
// after createRotation, once the dial exists.
static void buildDial(HWND parent) {
    RotationDesc& d = gallery.dial;
    memset(&d, 0, sizeof d);
    d.kind = 3;
    d.state = stateNormal;
    d.x = 5;
    d.y = 160;
    d.width = 60;
    d.height = 60;
    d.id = 145;
    d.bmpNormal = galleryBitmap(162);
    d.bmpHover = galleryBitmap(163);
    d.bmpBead = galleryBitmap(164);
    createRotation(&d, parent, gallery.instance);
    // The angles passed in here set the dial's starting look in the gallery.
    setRotation(&d, 60.0f, 35.0f);
}

// Order matters: the backdrop comes first because everything else is its child, and the pages must
// exist before anything is placed on them.
static void buildControls() {
    HWND top = gallery.window;
    // The backdrop fills the whole 860 x 312 client area that WinMain sized the window for.
    placeContainer(&gallery.backdrop, 0, 0, clientWidth, clientHeight, WS_BORDER, top);
    HWND backdrop = gallery.backdrop.hwnd;

    PreviewDesc& p = gallery.preview;
    memset(&p, 0, sizeof p);
    p.x = 10;
    p.y = 30;
    p.width = 152;
    p.height = 150;
    p.id = 5;
    p.extraStyle = WS_BORDER;
    // WinMain has already made this bitmap before buildControls runs.
    p.bitmap = gallery.previewPicture;
    createPreview(&p, backdrop, gallery.instance);
    ShowWindow(p.hwnd, SW_SHOW);

    placeContainer(&gallery.pageOne, 170, 35, 328, 232, 0, backdrop);
    placeContainer(&gallery.pageTwo, 515, 35, 328, 232, 0, backdrop);
    // On page two the editor is created before any table row, and the dial right after row 930, so
    // children are created in that order.
    buildEditor(gallery.pageTwo.hwnd);
    // Indexed by Parent: onBackdrop, onPageOne and onPageTwo (0, 1, 2) pick the matching hwnd.
    const HWND parents[] = {backdrop, gallery.pageOne.hwnd, gallery.pageTwo.hwnd};
    for (int i = 0; i < rowCount; i++) {
        const ControlRow& r = rows[i];
        ControlDesc& d = gallery.controls[i];
        memset(&d, 0, sizeof d);
        d.kind = r.kind;
        d.state = r.state;
        d.style = r.style;
        d.x = r.x;
        d.y = r.y;
        d.width = r.w;
        d.height = r.h;
        d.id = r.id;
        // A bitmap id of 0 in a row becomes null through galleryBitmap's range check.
        d.bmpNormal = galleryBitmap(r.normal);
        d.bmpHover = galleryBitmap(r.hover);
        d.bmpPressed = galleryBitmap(r.pressed);
        d.value = r.value;
        d.valueLow = r.low;
        d.valueHigh = r.high;
        // The thumb size and the colour are the same for every row.
        d.thumbSize = 20;
        d.lowLimit = r.low;
        d.highLimit = r.high;
        d.color = RGB(255, 120, 20);
        createControl(&d, parents[r.parent], gallery.instance);
        if (r.id == 930) buildDial(gallery.pageTwo.hwnd);
    }
}

// Acts only when the control behind the command is now pressed; then every other member of each
// group that contains its id is reset to normal. For example, pressing 338 resets 337, 339, 340,
// 343, 342, 243 and 344. Ids that are in no group, or not in rows, change nothing.
static void keepRadioGroup(int32_t id) {
    ControlDesc* changed = controlById(id);
    if (!changed || changed->state != statePressed) return;
    for (const auto& group : radioGroups) {
        bool member = false;
        // Each group ends at its 0 entry, and there is room for 8 ids plus that terminator.
        for (int k = 0; group[k]; k++) member = member || group[k] == id;
        if (!member) continue;
        for (int k = 0; group[k]; k++)
            if (group[k] != id)
                if (ControlDesc* other = controlById(group[k])) resetControl(other, stateNormal);
    }
}

static LRESULT CALLBACK galleryProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // The control id is the low word of wParam, read as signed.
        keepRadioGroup((int16_t)LOWORD(wParam));
        if (LOWORD(wParam) == 5) {
            // The preview was dragged: keep the offset from running away, as the dialog clamps it.
            if (*toolkit.sourceOffsetX < -200 || *toolkit.sourceOffsetX > 200) *toolkit.sourceOffsetX = 0;
            if (*toolkit.sourceOffsetY < -200 || *toolkit.sourceOffsetY > 200) *toolkit.sourceOffsetY = 0;
        }
        // Every command is consumed here; none reaches DefWindowProcA.
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// Keeps the window alive for about the given time without blocking: it waits up to 5 ms for input,
// then drains every queued message. The unsigned subtraction still works when GetTickCount wraps.
static void pumpFor(DWORD milliseconds) {
    DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < milliseconds) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

// Hovers a control as a pointer would, then forgets it as the hover window so that the next one
// does not take its flames away.
static void hoverAt(HWND hwnd, int x, int y) {
    // The coordinates are relative to the control's own client area.
    SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    toolkit.hoverWindow = nullptr;
}

// Settles the window for 300 ms, hovers a fixed set of controls, the zoom button 148 and the dial,
// waits 1.5 s for them to react, then captures the window, prints the outcome and returns 0 or 1
// as the exit code.
static int screenshot(const char* path) {
    // The real pointer stays out of the way so that only the synthetic moves count.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2);
    pumpFor(300);
    // Ids that controlById cannot find are skipped.
    static const int32_t burning[] = {1, 136, 146, 915, 921, 102, 113, 131};
    for (int32_t id : burning)
        if (ControlDesc* d = controlById(id)) hoverAt(d->hwnd, d->width / 2, d->height / 2);
    if (ControlDesc* zoom = controlById(148)) hoverAt(zoom->hwnd, 15, 15);
    // The dial is not in controls, so it is reached through gallery.dial directly; (40, 20) lies
    // inside its 60 x 60 area.
    hoverAt(gallery.dial.hwnd, 40, 20);
    pumpFor(1500);
    bool ok = galleryCaptureWindow(gallery.window, path);
    printf("%s %s\n", ok ? "wrote" : "could not write", path);
    return ok ? 0 : 1;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    const char* shotPath = nullptr;
    // A --screenshot with nothing after it is ignored, and a later pair overrides an earlier one.
    for (int i = 1; i < __argc; i++)
        if (strcmp(__argv[i], "--screenshot") == 0 && i + 1 < __argc) shotPath = __argv[++i];

    gallery.instance = instance;
    // The brush must exist before wc.hbrBackground reads it.
    toolkitEnsureBrush();
    registerToolkitClasses(instance);
    // Must come before buildControls, whose galleryBitmap lookups would otherwise all return null.
    galleryLoadBitmaps(instance);
    gallery.previewPicture = galleryPreviewPicture();

    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = galleryProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = toolkit.toolkitBrush;
    wc.lpszClassName = "ZelToolkitGallery";
    RegisterClassA(&wc);
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame = {0, 0, clientWidth, clientHeight};
    // Grows the rectangle by the frame and caption, so the client area is exactly clientWidth x
    // clientHeight.
    AdjustWindowRect(&frame, style, FALSE);
    gallery.window = CreateWindowExA(0, wc.lpszClassName, "ZEL Fire 2 - toolkit gallery", style, 20, 20,
                                     frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                                     nullptr);
    if (!gallery.window) return 1;
    buildControls();
    // Screenshot mode ignores the show flag, because a minimised window has an empty client area
    // and the capture would return false.
    ShowWindow(gallery.window, shotPath ? SW_SHOWNORMAL : show);
    UpdateWindow(gallery.window);

    int result = 0;
    if (shotPath) {
        result = screenshot(shotPath);
        // The window is destroyed directly; no message loop runs after this.
        DestroyWindow(gallery.window);
    } else {
        MSG msg;
        // GetMessageA returns -1 on error, so the loop checks for > 0 and ends on both errors and
        // WM_QUIT.
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Runs after the window is gone in both modes, so no control is still drawing with these
    // bitmaps.
    galleryDeleteBitmaps();
    if (gallery.previewPicture) DeleteObject(gallery.previewPicture);
    return result;
}
