// The console on Windows: whether stderr is one, and what Ctrl-C does. The handler runs on a
// thread of its own: it waits while a temporary is being created, committed or removed, deletes
// the temporary of the write in progress (it was opened to allow that) and ends the program with
// status 130.
#include <windows.h>
#include <io.h>
#include <stdio.h>
#include "apps/zelfire/zelfire.h"
#include "safewrite/file_replace.h"

const char ellipsis[] = "..."; // the console's code page may not have U+2026

bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

namespace {

CRITICAL_SECTION outputLock;
bool lockReady = false;
ReplacingFile* trackedOutput = nullptr;

BOOL WINAPI onControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    EnterCriticalSection(&outputLock);
    if (trackedOutput && trackedOutput->temp[0]) DeleteFileA(trackedOutput->temp);
    ExitProcess(130);
    return TRUE;
}

} // namespace

void interruptInstall() {
    if (lockReady) return;
    InitializeCriticalSection(&outputLock);
    lockReady = true;
    SetConsoleCtrlHandler(onControl, TRUE);
}

void interruptTrack(ReplacingFile* f) { trackedOutput = f; }

void interruptHold() {
    if (lockReady) EnterCriticalSection(&outputLock);
}

void interruptRelease() {
    if (lockReady) LeaveCriticalSection(&outputLock);
}
