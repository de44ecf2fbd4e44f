// The About box: the product artwork, a button to the project's web site, a close button, two
// check boxes that switch the dialog's flames and its sound at once, and a small fire burning in
// the window's caption bar. Built from the template "ABOUT" and the skinned toolkit.
#include "dialog/about_box.h"
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>
#include "dialog/dialog_internal.h"
#include "engine/numeric.h"
#include "host/engine_adapter.h"
#include "host/module_win32.h"

// The web site button hands this to ShellExecuteA with the "open" verb, so whatever the system
// associates with the address opens it, without the dialog waiting.
const char projectHomePage[] = "https://zelfire2.example.org/";

enum {
    // Ids 1 and 2 are the ones the dialog manager sends for Enter and Escape, so both reach the
    // close case of aboutCommand; captionPeriod is the caption timer's interval in milliseconds.
    aboutWidth = 420, aboutHeight = 450, captionTimer = 1, captionPeriod = 50,
    idClose = 1, idEscape = 2, idWebSite = 151, idFlames = 152, idFlamesLabel = 153, idSound = 154, idSoundLabel = 155,
    aboutBitmapFirst = 178, aboutBitmapCount = 9,
};

struct CaptionBitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

// The box's state lives in one static record, so it starts zeroed, and any descriptor field the
// fill helpers leave alone keeps zero or whatever an earlier opening of the box stored there.
static struct {
    HBITMAP bitmaps[aboutBitmapCount]; // 178..186
    ContainerDesc backdrop, artwork;
    ControlDesc webSite, close, flames, flamesLabel, sound, soundLabel;
    uint8_t* captionHeat; // W x H, row 0 at the bottom
    int32_t W, H, frame;
    CaptionBitmapInfo captionInfo;
} about;

static HBITMAP aboutBitmap(int id) {
    // Any id outside 178..186 yields null instead of indexing past the array.
    return id >= aboutBitmapFirst && id < aboutBitmapFirst + aboutBitmapCount ? about.bitmaps[id - aboutBitmapFirst] : nullptr;
}

// Sets only layout, kind, state, style, id and images; createControl then records the window and
// its parent.
static void fillControl(ControlDesc* d, uint8_t kind, uint8_t state, uint8_t style, int x, int y, int w, int h, int32_t id,
                        HBITMAP normal, HBITMAP hover, HBITMAP pressed) {
    d->kind = kind;
    d->state = state;
    d->style = style;
    d->x = (int16_t)x, d->y = (int16_t)y, d->width = (int16_t)w, d->height = (int16_t)h;
    d->id = id;
    d->bmpNormal = normal, d->bmpHover = hover, d->bmpPressed = pressed;
}

// Every container here shares child id -1, and createContainer shows the window at once unless
// mode is containerPlain.
static void fillContainer(ContainerDesc* c, int x, int y, int w, int h, int32_t mode, int32_t extraStyle, HBITMAP bitmap) {
    c->x = (int16_t)x, c->y = (int16_t)y, c->width = (int16_t)w, c->height = (int16_t)h;
    c->id = -1;
    c->mode = mode;
    c->extraStyle = extraStyle;
    c->bitmap = bitmap;
}

static void prepareCaptionFire() {
    about.frame = GetSystemMetrics(SM_CXDLGFRAME);
    about.H = GetSystemMetrics(SM_CYCAPTION) + 10;
    // An 8-bit DIB pads each row to a multiple of 4 bytes, so W is rounded down to one and the
    // heat rows line up with the bitmap rows; with a frame of 3, 420 - 6 - 20 = 394 becomes 392.
    about.W = ((aboutWidth - 2 * about.frame - 20) / 4) * 4;
    if (about.W < 4) about.W = 4;
    BITMAPINFOHEADER& h = about.captionInfo.header;
    memset(&about.captionInfo, 0, sizeof about.captionInfo);
    h.biSize = sizeof h;
    h.biWidth = about.W;
    h.biHeight = about.H;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biCompression = BI_RGB;
    // Each heat value is a palette index, and builtInPalette's columns 0, 1 and 2 are taken as
    // red, green and blue.
    for (int i = 0; i < 256; i++) {
        about.captionInfo.colors[i].rgbRed = builtInPalette[i][0];
        about.captionInfo.colors[i].rgbGreen = builtInPalette[i][1];
        about.captionInfo.colors[i].rgbBlue = builtInPalette[i][2];
    }
    // Zeroed, so the fire starts cold; if the allocation fails the pointer stays null and
    // captionFrame draws nothing.
    about.captionHeat = (uint8_t*)calloc((size_t)about.W * about.H, 1);
}

static void openAbout(HWND box) {
    for (int i = 0; i < aboutBitmapCount; i++)
        about.bitmaps[i] = LoadBitmapA(moduleInstance, MAKEINTRESOURCEA(aboutBitmapFirst + i));
    // The box gets its fixed size before the client rectangle is read, so the backdrop covers
    // exactly the client area.
    SetWindowPos(box, nullptr, 50, 50, aboutWidth, aboutHeight, SWP_NOZORDER);
    RECT client;
    GetClientRect(box, &client);
    fillContainer(&about.backdrop, 0, 0, client.right, client.bottom, containerPlain, WS_BORDER, nullptr);
    createContainer(&about.backdrop, box, moduleInstance);
    // The backdrop is containerPlain, which createContainer leaves hidden, so it has to be shown
    // here.
    ShowWindow(about.backdrop.hwnd, SW_SHOW);
    // Every control is a child of the backdrop, not of the dialog, so their commands and the timer
    // ticks arrive through it.
    HWND back = about.backdrop.hwnd;
    fillControl(&about.webSite, kindButton, stateNormal, 7, 340, 335, 64, 35, idWebSite, aboutBitmap(183), aboutBitmap(182),
                aboutBitmap(184));
    createControl(&about.webSite, back, moduleInstance);
    fillControl(&about.close, kindButton, stateNormal, 7, 340, 375, 64, 35, idClose, aboutBitmap(180), aboutBitmap(179),
                aboutBitmap(181));
    createControl(&about.close, back, moduleInstance);
    // The check boxes borrow the main dialog's images, which it loaded when it opened.
    fillControl(&about.flames, kindToggle, toolkit.controlFlames == 1 ? statePressed : stateNormal, 0, 140, 407, 10, 10,
                idFlames, dialogBitmap(123), dialogBitmap(124), dialogBitmap(125));
    createControl(&about.flames, back, moduleInstance);
    fillControl(&about.flamesLabel, kindFireLabel, stateNormal, labelPlain, 155, 405, 40, 15, idFlamesLabel, aboutBitmap(185),
                nullptr, nullptr);
    createControl(&about.flamesLabel, back, moduleInstance);
    const uint8_t soundState = pluginEngine.settings.sound == 1 ? statePressed : stateNormal;
    fillControl(&about.sound, kindToggle, soundState, 0, 80, 407, 10, 10, idSound, dialogBitmap(123), dialogBitmap(124),
                dialogBitmap(125));
    createControl(&about.sound, back, moduleInstance);
    fillControl(&about.soundLabel, kindFireLabel, stateNormal, labelPlain, 95, 405, 40, 15, idSoundLabel, aboutBitmap(186),
                nullptr, nullptr);
    createControl(&about.soundLabel, back, moduleInstance);
    fillContainer(&about.artwork, 5, 5, 400, 320, containerBitmap, 0, aboutBitmap(178));
    createContainer(&about.artwork, back, moduleInstance);
    // The heat buffer must exist before the timer starts, so the first tick already finds it.
    prepareCaptionFire();
    SetTimer(back, captionTimer, captionPeriod, nullptr); // the backdrop passes its ticks on
}

// One frame of the caption fire: the heat rises and cools, new tongues are seeded at the
// bottom, and the picture is drawn over the caption bar.
static void captionFrame(HWND box) {
    uint8_t* heat = about.captionHeat;
    int32_t W = about.W, H = about.H;
    if (!heat) return;
    // Walking from the top row down, each interior cell writes the cell above it as the average of
    // the cell below it and itself with its two side neighbours, for example (40 + 20 + 30 + 30) /
    // 4 = 30, and then cools by 12, or by 3 when it holds 12 or less. Columns 0 and W - 1 and row
    // 0 are never written by this pass.
    for (int32_t r = H - 2; r >= 1; r--)
        for (int32_t c = 1; c <= W - 2; c++) {
            uint8_t* row = heat + (size_t)r * W;
            int32_t sum = heat[(size_t)(r - 1) * W + c] + row[c - 1] + row[c] + row[c + 1];
            heat[(size_t)(r + 1) * W + c] = (uint8_t)(sum / 4);
            if (row[c] > 12) row[c] -= 12;
            else if (row[c] > 3) row[c] -= 3;
        }
    // Tongues are spaced 10 to 14 columns apart and about one in five is skipped; a tongue is n by
    // n with n from step / 2 to step - 1, and rows 0 and 1 and columns past W are left alone.
    int32_t step = toolkitRand() % 5 + 10;
    for (int32_t x0 = 0; x0 < W; x0 += step) {
        if (toolkitRand() % 5 == 0) continue;
        int32_t n = step / 2 + toolkitRand() % (step / 2), g = n / 2;
        for (int32_t i = 0; i < n; i++)
            for (int32_t j = 0; j < n; j++)
                if (x0 + j < W && i > 1 && i < H)
                    heat[(size_t)i * W + x0 + j] = (uint8_t)truncToInt((float)abs(j - g) * (float)abs(i - g) * 15.9375f);
    }
    // The window DC covers the caption bar too, so drawing at the frame width puts the picture
    // inside the border.
    HDC dc = GetWindowDC(box);
    if (!dc) return;
    // Only the bottom H - 2 rows go into the bitmap, and the blit shows the top H - 12 of them;
    // with a 23-pixel caption, H is 33, 31 rows are passed and 21 are drawn.
    about.captionInfo.header.biHeight = H - 2;
    HBITMAP bitmap = CreateDIBitmap(dc, &about.captionInfo.header, CBM_INIT, heat, (const BITMAPINFO*)&about.captionInfo,
                                    DIB_RGB_COLORS);
    // Each object is made only when the one before it exists, and whatever was made is released
    // before returning.
    HDC memory = bitmap ? CreateCompatibleDC(dc) : nullptr;
    if (memory) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(dc, about.frame, about.frame, W, H - 12, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    if (bitmap) DeleteObject(bitmap);
    ReleaseDC(box, dc);
}

// A label acts as a click on its check box: the box flips and reports through the backdrop.
static void labelToggles(ControlDesc* box, int32_t command) {
    // Flips between normal and pressed, then sends command code 0, the same as a click, so
    // aboutCommand applies the new state.
    box->state = box->state == stateNormal ? statePressed : stateNormal;
    repaintControl(box->hwnd);
    SendMessageA(about.backdrop.hwnd, WM_COMMAND, (WPARAM)(uint16_t)command, 0);
}

static void soundSwitched() {
    if (about.sound.state == statePressed) {
        // Sound starts or stops only when the stored setting changes, so a repeated command does
        // not restart the loop.
        if (pluginEngine.settings.sound == 0) playLoopingSound();
        pluginEngine.settings.sound = 1;
    } else {
        if (pluginEngine.settings.sound == 1) stopSound();
        pluginEngine.settings.sound = 0;
    }
}

static INT_PTR aboutCommand(HWND box, WPARAM wParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case idClose:
    case idEscape:
        // Only notification code 0 closes the box; the timer is killed first so no tick draws on a
        // window that is going away.
        if (code != 0) break;
        KillTimer(about.backdrop.hwnd, captionTimer);
        EndDialog(box, id);
        break;
    case idWebSite: ShellExecuteA(box, "open", projectHomePage, nullptr, nullptr, SW_SHOWNORMAL); break;
    // The check box has already flipped its state by the time it reports, so that state is read as
    // the new setting.
    case idFlames: toolkit.controlFlames = about.flames.state == statePressed ? 1 : 0; break;
    case idFlamesLabel: labelToggles(&about.flames, idFlames); break;
    case idSound: soundSwitched(); break;
    case idSoundLabel: labelToggles(&about.sound, idSound); break;
    default: break;
    }
    // Every command reports handled, whether or not a case matched.
    return TRUE;
}

static void closeAbout() {
    // Handles are nulled after deletion so the next opening starts from null and no handle is
    // deleted twice.
    for (HBITMAP& b : about.bitmaps) {
        if (b) DeleteObject(b);
        b = nullptr;
    }
    free(about.captionHeat);
    about.captionHeat = nullptr;
}

// Returning FALSE leaves every other message to the dialog manager's default handling.
static INT_PTR CALLBACK aboutProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: openAbout(box); return TRUE;
    case WM_COMMAND: return aboutCommand(box, wParam);
    case WM_TIMER:
        if (wParam == captionTimer) captionFrame(box);
        return TRUE;
    case WM_DESTROY: closeAbout(); return TRUE;
    default: return FALSE;
    }
}

// Blocks until aboutCommand calls EndDialog, and returns the id it passed.
INT_PTR runAboutBox(HWND owner) { return DialogBoxParamA(moduleInstance, "ABOUT", owner, aboutProc, 0); }
