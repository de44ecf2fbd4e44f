// The preset files behind the main dialog's Save and Load buttons: the system's save and open
// dialogs (the open one extended by the burning preview of the selected file) and the file
// written from or read into the working settings.
#pragma once
#include <windows.h>

// Save settings: the save dialog, then the working settings written to the chosen file (".zrv"
// appended to a name without an extension). False when the user cancelled the dialog.
bool savePresetDialog(HWND owner, const char* initialFolder);

enum PresetOpenOutcome { presetOpenCancelled, presetOpenUnread, presetOpenLoaded };
// Open settings: the open dialog with the preview extension, then the chosen file read into the
// working settings when it is a whole preset. The working settings are those of before the
// dialog whatever was previewed, until a file is read for good.
PresetOpenOutcome openPresetDialog(HWND owner, const char* initialFolder);

// The open dialog's extension (template 187) and its hook.
UINT_PTR CALLBACK presetPreviewHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);
enum { presetTemplateId = 187, previewFrameId = 666, previewCheckId = 667 };
