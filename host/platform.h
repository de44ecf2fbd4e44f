// The platform seam: the few services that differ between Windows and the native build.
// Windows has the real ones (platform_win32.cpp, and the settings dialog in
// module/settings_dialog.cpp); the native build (platform_native.cpp) lets the same entry point
// run on Linux for the tests and the standalone renderer.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct PluginState;

// Zero-filled, locked memory block that stays put for its lifetime (movable global memory on
// Windows). Free takes the address the allocation returned.
void* platformAllocLocked(size_t size);
void platformFreeLocked(void* block);

enum MessageKind { messageInformation, messageWarning };
void platformMessageBox(intptr_t owner, const char* text, const char* caption, MessageKind kind);

// Copies string resource `id` into buf (always terminated); false when it does not exist.
bool platformLoadString(int id, char* buf, int size);

// How a request for the settings dialog ended. Not shown: its window could not be made (the
// template or memory missing, no desktop, an owner window that is gone), so the user chose nothing.
// Skipped: the image is not RGB and there is nothing to set.
enum DialogOutcome { dialogConfirmed, dialogCancelled, dialogNotShown, dialogSkipped };

// Runs the settings dialog modally for the run in `state`.
DialogOutcome platformOpenSettingsDialog(PluginState* state);

// Version information of the host executable.
bool platformHostExePath(char* buf, int size);
uint32_t platformVersionInfoSize(const char* path);
bool platformVersionInfo(const char* path, uint32_t size, void* block);
bool platformVersionQuery(void* block, const char* subBlock, void** value, uint32_t* length);
