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

// Worker threads for the engine (its EngineWorkers): runs task(context, i) for every i from 0 to
// count - 1 on up to `threads` threads, the calling thread among them, and returns when every
// call has returned. A thread that cannot be started leaves its share to the others, so the work
// is always done. Threads are started for the call and ended before it returns: nothing is left
// running between the host's calls, whichever thread the host calls from.
void platformRunTasks(void* user, int32_t threads, int32_t count, void (*task)(void* context, int32_t index),
                      void* context);
// Worker threads kept for the length of one call of the host (a final render's walk), so that the
// engine's many short jobs (a step of the simulation is several) do not each start and end
// threads: `helpers` threads beside the calling one wait for jobs, spinning a moment after each
// job before they sleep. Passed as the `user` of platformRunTasks, the pool runs the tasks on its
// threads and the calling one (at most `threads` of them). Null when no thread could be started:
// platformRunTasks then starts threads for each call as without a pool. platformEndWorkers ends
// the threads and frees the pool before the host gets its call back.
void* platformStartWorkers(int32_t helpers);
void platformEndWorkers(void* pool);
// The processors this process may run on, at least 1.
int32_t platformProcessorCount();
// The text of an environment variable of the process as it is now (on Windows also one set after
// the C runtime started), or false when it is not set or longer than `size` - 1.
bool platformEnvironment(const char* name, char* value, int size);
