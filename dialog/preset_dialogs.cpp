// Save settings and Open settings: the system's save and open dialogs with their common
// settings (the buffers start as "*.zrv", one type "ZEL Fire 2 Params", the preset folder as the
// starting point), then one file written from or read into the working settings.
#include "dialog/preset_dialogs.h"
#include <windows.h>
#include <commdlg.h>
#include <string.h>
#include "engine/settings.h"
#include "host/engine_adapter.h"
#include "host/module_win32.h"
#include "presets/preset_codec.h"

enum { fileBufferSize = 1024 };
static const char presetFilter[] = "ZEL Fire 2 Params\0\0";

static void fillFileDialog(OPENFILENAMEA* ofn, HWND owner, const char* initialFolder, char* file, char* title) {
    memset(ofn, 0, sizeof *ofn);
    strcpy(file, "*.zrv");
    strcpy(title, "*.zrv");
    ofn->lStructSize = sizeof *ofn;
    ofn->hwndOwner = owner;
    ofn->hInstance = moduleInstance;
    ofn->lpstrFilter = presetFilter;
    ofn->lpstrFile = file;
    ofn->nMaxFile = fileBufferSize;
    ofn->lpstrFileTitle = title;
    ofn->nMaxFileTitle = fileBufferSize;
    ofn->lpstrInitialDir = initialFolder && initialFolder[0] ? initialFolder : nullptr;
}

bool savePresetDialog(HWND owner, const char* initialFolder) {
    char file[fileBufferSize], title[fileBufferSize];
    OPENFILENAMEA ofn;
    fillFileDialog(&ofn, owner, initialFolder, file, title);
    ofn.lpstrTitle = "Save Filter Params";
    // The host's current folder is its own: browsing here must not move it.
    ofn.Flags = OFN_EXPLORER | OFN_CREATEPROMPT | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameA(&ofn)) return false;
    // A file that cannot be written leaves any file of that name as it was.
    if (completePresetName(file, sizeof file)) savePresetFile(file, pluginEngine.settings);
    return true;
}

PresetOpenOutcome openPresetDialog(HWND owner, const char* initialFolder) {
    char file[fileBufferSize], title[fileBufferSize];
    OPENFILENAMEA ofn;
    fillFileDialog(&ofn, owner, initialFolder, file, title);
    ofn.lpstrTitle = "Open Filter Params";
    ofn.lpTemplateName = MAKEINTRESOURCEA(presetTemplateId);
    ofn.lpfnHook = presetPreviewHook;
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameA(&ofn)) return presetOpenCancelled;
    if (!completePresetName(file, sizeof file)) return presetOpenUnread;
    return loadPresetFile(file, &pluginEngine.settings) ? presetOpenLoaded : presetOpenUnread;
}
