// What the main dialog's units share: the dialog's module-wide state (descriptors, bitmaps, side
// files, preview) and the functions each unit offers the others. Everything lives as long as the
// module; the descriptors never move, since every control keeps a pointer to its own.
#pragma once
#include <windows.h>
#include "controls/toolkit.h"
#include "dialog/dialog_layout.h"
#include "dialog/preview_math.h"
#include "dialog/side_files.h"
#include "host/plugin_state.h"

enum { previewTimerId = 1, previewTimerPeriod = 25, previewStartDelay = 10, keyF1 = 0x70 };

struct PreviewBitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};
static_assert(sizeof(PreviewBitmapInfo) == 1064, "header and room for 256 colours");

struct MainDialogState {
    SideFilePaths paths;
    PluginState* plugin; // the creation parameter
    HWND dialog;
    HBITMAP bitmaps[dialogBitmapCount];
    PreviewBitmapInfo previewBitmapInfo;

    ContainerDesc backdrop, pageOne, pageTwo;
    PreviewDesc previewScreen;
    PaletteEditorDesc rampEditor;
    RotationDesc windDial;
    ControlDesc controls[dialogControlCount]; // one per control row of the layout, in row order

    // Live preview.
    float previewZoom; // 1.0 at load, never reset
    float fitScale;
    int32_t previewDelay;
    uint8_t* previewPixels;
    int32_t pixelsWidth, pixelsHeight; // the size previewPixels was made for
    HBITMAP previewBitmap;
};
extern MainDialogState mainDialog;

// Invalidates a window and paints it at once.
inline void repaintControl(HWND hwnd) {
    if (!hwnd) return;
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

// Lookups (main_dialog.cpp).
ControlDesc* controlDesc(int32_t id); // null for an identifier without a control
HBITMAP dialogBitmap(int id);
uint8_t* dialogBlock(); // the run's parameter block, or null
void playLoopingSound();
void stopSound();
void placeRampChildren(PaletteEditorDesc* e); // stop sliders, swatches, toggle from the settings
void placeWindDial();                         // the bead from windAngle and windStrength

// Commands (dialog_commands.cpp).
INT_PTR mainDialogCommand(HWND dialog, WPARAM wParam, LPARAM lParam);
void refreshControls();
void showTabControls(); // page II's controls for the tab the settings choose (Mask or Transition)

// Live preview (live_preview.cpp).
void readPreviewArea(HWND parent);
void requestPreviewProxy(PluginState* state);
void renderPreviewFrame(PluginState* state);
void paintPreview(PluginState* state, HWND screen);
void showPreviewBitmap(bool repaint); // hands previewBitmap to the screen, repaints it at once if asked
void previewTick();
void zoomCommand(bool zoomIn);
void previewDragged();
void startPreviewTimer(HWND dialog);
bool previewEnabled(); // useAdvanceState is set in the block
