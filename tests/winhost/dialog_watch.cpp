// The dialog watcher (see dialog_watch.h). It polls the watched thread's top-level windows; a
// visible window of the dialog class is read and then sent IDOK through its message queue,
// which the modal loop of the main thread processes.
#include "tests/winhost/dialog_watch.h"
#include <stdio.h>
#include <string.h>

static struct {
    DWORD watchedThread;
    HANDLE thread;
    volatile LONG stop;
    CRITICAL_SECTION lock;
    SeenDialog seen[seenDialogCapacity];
    HWND seenWindow[seenDialogCapacity];
    int seenCount;
} watch;

struct ChildScan {
    SeenDialog* dialog;
};

static DialogIcon iconKind(HICON icon) {
    if (!icon) return dialogIconNone;
    if (icon == LoadIcon(nullptr, IDI_INFORMATION)) return dialogIconInformation;
    if (icon == LoadIcon(nullptr, IDI_WARNING)) return dialogIconWarning;
    return dialogIconOther;
}

static BOOL CALLBACK scanChild(HWND child, LPARAM param) {
    SeenDialog* d = ((ChildScan*)param)->dialog;
    char cls[32] = {0};
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") != 0) return TRUE;
    LONG style = GetWindowLongA(child, GWL_STYLE);
    if ((style & SS_TYPEMASK) == SS_ICON) {
        d->icon = iconKind((HICON)SendMessageA(child, STM_GETICON, 0, 0));
    } else if (!d->text[0]) {
        GetWindowTextA(child, d->text, sizeof d->text);
    }
    return TRUE;
}

static bool alreadySeen(HWND w) {
    for (int i = 0; i < watch.seenCount && i < seenDialogCapacity; i++)
        if (watch.seenWindow[i] == w) return true;
    return false;
}

static BOOL CALLBACK answerWindow(HWND w, LPARAM) {
    char cls[16] = {0};
    GetClassNameA(w, cls, sizeof cls);
    if (strcmp(cls, "#32770") != 0 || !IsWindowVisible(w)) return TRUE;
    // The filter's own settings dialog is driven by its tests, not answered here.
    char caption[64] = {0};
    GetWindowTextA(w, caption, sizeof caption);
    if (strcmp(caption, "Tessaravel Fire 2.0") == 0) return TRUE;
    // A window still without its caption is still being made (on a busy machine it can show
    // before it is filled in): it is read, and answered, at a later look.
    if (!caption[0]) return TRUE;
    EnterCriticalSection(&watch.lock);
    bool seen = alreadySeen(w);
    LeaveCriticalSection(&watch.lock);
    if (!seen) {
        SeenDialog d;
        memset(&d, 0, sizeof d);
        GetWindowTextA(w, d.caption, sizeof d.caption);
        ChildScan scan = {&d};
        EnumChildWindows(w, scanChild, (LPARAM)&scan);
        char shown[sizeof d.text];
        int n = 0;
        for (const char* c = d.text; *c && n < (int)sizeof shown - 1; c++) shown[n++] = (*c == '\n' || *c == '\r') ? ' ' : *c;
        shown[n] = 0;
        printf("  (dialog \"%s\": \"%s\", answered with OK)\n", d.caption, shown);
        fflush(stdout);
        EnterCriticalSection(&watch.lock);
        if (watch.seenCount < seenDialogCapacity) {
            watch.seen[watch.seenCount] = d;
            watch.seenWindow[watch.seenCount] = w;
        }
        watch.seenCount++;
        LeaveCriticalSection(&watch.lock);
    }
    PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return TRUE;
}

static DWORD WINAPI watchThread(LPVOID) {
    while (!watch.stop) {
        EnumThreadWindows(watch.watchedThread, answerWindow, 0);
        Sleep(20);
    }
    return 0;
}

void dialogWatchStart(DWORD watchedThread) {
    InitializeCriticalSection(&watch.lock);
    watch.watchedThread = watchedThread;
    watch.stop = 0;
    watch.seenCount = 0;
    watch.thread = CreateThread(nullptr, 0, watchThread, nullptr, 0, nullptr);
}

void dialogWatchStop() {
    if (!watch.thread) return;
    InterlockedExchange(&watch.stop, 1);
    WaitForSingleObject(watch.thread, INFINITE);
    CloseHandle(watch.thread);
    watch.thread = nullptr;
    DeleteCriticalSection(&watch.lock);
}

void dialogWatchClear() {
    EnterCriticalSection(&watch.lock);
    watch.seenCount = 0;
    LeaveCriticalSection(&watch.lock);
}

int dialogWatchSeen(SeenDialog* out, int capacity) {
    EnterCriticalSection(&watch.lock);
    int n = watch.seenCount;
    for (int i = 0; i < n && i < capacity && i < seenDialogCapacity; i++) out[i] = watch.seen[i];
    LeaveCriticalSection(&watch.lock);
    return n;
}
