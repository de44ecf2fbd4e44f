// The dialog tests' harness (harness.h).
#include "tests/dialogtests/harness.h"
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include "apps/zelfire/zelfire.h"
#include "controls/toolkit.h"
#include "dialog/dialog_internal.h"
#include "engine/numeric.h"
#include "host/engine_adapter.h"
#include "host/entry.h"
#include "host/module_win32.h"

// Registrations past 128 are dropped without notice, and registerDialogTest then returns 128 each
// time.
enum { testCapacity = 128 };

static struct {
    const char* names[testCapacity];
    DialogTestFunction functions[testCapacity];
    int count;
} registry;

// State shared by the checks, the command-line options and the dialog run in progress. sessionOpen
// is volatile because the watchdog thread reads it while the test thread clears it.
static struct {
    int passed, failed;
    const char* out;
    const char* photo;
    const char* preset;
    DialogScript script;
    void* user;
    bool scriptRan;
    volatile LONG sessionOpen;
    HANDLE watchdog;
} harness;

// Called from the static initializers that DIALOG_TEST creates, so every test is registered before
// main runs. The returned count only gives those initializers a value.
int registerDialogTest(const char* name, DialogTestFunction function) {
    if (registry.count < testCapacity) {
        registry.names[registry.count] = name;
        registry.functions[registry.count] = function;
        registry.count++;
    }
    return registry.count;
}

bool check(bool ok, const char* what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    fflush(stdout);
    (ok ? harness.passed : harness.failed)++;
    return ok;
}

// The formatted text is cut off at 599 characters so that it fits the buffer. The pass or fail is
// still counted by check.
bool checkf(bool ok, const char* format, ...) {
    char text[600];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return check(ok, text);
}

const char* outputFolder() { return harness.out ? harness.out : "."; }
const char* photoFile() { return harness.photo; }
const char* presetFile() { return harness.preset; }

// The cap of 100000 messages keeps a queue that refills itself from holding the caller forever.
// Messages for the main dialog go through IsDialogMessageA first, as in a modal loop, so that Tab
// and arrow keys are handled.
void pumpMessages() {
    MSG msg;
    for (int i = 0; i < 100000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); i++) {
        if (mainDialog.dialog && IsDialogMessageA(mainDialog.dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The unsigned subtraction still gives the elapsed time after GetTickCount wraps. Each wait lasts
// at most 5 ms, or less if input arrives, before the queue is drained.
void pumpFor(int milliseconds) {
    DWORD start = GetTickCount();
    while ((int)(GetTickCount() - start) < milliseconds) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        pumpMessages();
    }
}

void resetModule() {
    resetLinkedEngine();
    mainDialog.previewZoom = 1.0f;
    toolkit.hoverWindow = nullptr;
    toolkit.leavePending = 0;
    toolkit.controlFlames = 1;
}

// The parameters selector runs before the settings are written, so they land in the block it
// produced. If there is no block, the host keeps whatever that call left.
void prepareHost(TestHost& host, const TestImage& image, const FireSettings& settings) {
    host.entry = ENTRYPOINT;
    host.image = image;
    testHostSetUp(host);
    testHostCall(host, filterSelectorParameters);
    if (uint8_t* block = testHostBlock(host)) settingsToBlock(settings, block);
    host.options.runParameters = false; // already asked: the block says so
}

int16_t runWithoutDialog(TestHost& host) {
    // The ask-for-settings field is set to 0 as a 16-bit little-endian value, so the host runs
    // without opening the dialog.
    if (uint8_t* block = testHostBlock(host)) writeLE16(block + blockAskForSettings, 0);
    return testHostRun(host);
}

// Cancels the dialog of a script that never ends it (a hang), after ten minutes.
static DWORD WINAPI watchdog(LPVOID) {
    // 6000 steps of 100 ms make the ten minutes. The loop stops within about 100 ms once
    // runWithDialog clears sessionOpen.
    for (int i = 0; i < 6000 && harness.sessionOpen; i++) Sleep(100);
    if (harness.sessionOpen && mainDialog.dialog) {
        printf("FAIL the dialog was still open after ten minutes; cancelled\n");
        harness.failed++;
        PostMessageA(mainDialog.dialog, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
}

// A thread timer (null window), so it fires inside whichever message loop is running, here the
// dialog's modal loop. It kills itself first so each firing runs once, then re-arms every 10 ms
// until the dialog is visible.
static void CALLBACK startScript(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND dialog = mainDialog.dialog;
    if (!dialog || harness.scriptRan) return;
    // The dialog manager shows the dialog once its queue runs empty; the script waits for that.
    if (!IsWindowVisible(dialog)) {
        SetTimer(nullptr, 0, 10, startScript);
        return;
    }
    harness.scriptRan = true;
    UpdateWindow(dialog);
    harness.script(dialog, harness.user);
    // OK and Cancel leave the preview mode as they end the dialog.
    if (IsWindow(dialog) && mainDialog.dialog == dialog && pluginEngine.render.renderMode != renderFinal) {
        check(false, "the script ended the dialog");
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

int16_t runWithDialog(TestHost& host, DialogScript script, void* user) {
    // The ask flag set to 1 makes testHostRun open the dialog. The script only reaches it through
    // the 20 ms timer set below, because testHostRun does not return until the dialog ends.
    if (uint8_t* block = testHostBlock(host)) writeLE16(block + blockAskForSettings, 1);
    harness.script = script;
    harness.user = user;
    harness.scriptRan = false;
    harness.sessionOpen = 1;
    harness.watchdog = CreateThread(nullptr, 0, watchdog, nullptr, 0, nullptr);
    SetTimer(nullptr, 0, 20, startScript);
    int16_t result = testHostRun(host);
    // After the flag is cleared, the wait lasts at most about one 100 ms sleep of the watchdog.
    // The handle is closed only after the thread has ended.
    harness.sessionOpen = 0;
    if (harness.watchdog) {
        WaitForSingleObject(harness.watchdog, INFINITE);
        CloseHandle(harness.watchdog);
    }
    if (!harness.scriptRan) check(false, "the dialog opened and the script ran");
    pumpMessages();
    return result;
}

// Casting through int16_t keeps negative coordinates, so x = -5 is stored as 0xFFFB and reads back
// as -5 for a signed reader of the low word.
static LPARAM at(int x, int y) { return MAKELPARAM((WORD)(int16_t)x, (WORD)(int16_t)y); }
void mouseMove(HWND hwnd, int x, int y, WPARAM keys) {
    SendMessageA(hwnd, WM_MOUSEMOVE, keys, at(x, y));
    pumpMessages();
}
void mouseDown(HWND hwnd, int x, int y) {
    SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
    pumpMessages();
}
void mouseUp(HWND hwnd, int x, int y) {
    SendMessageA(hwnd, WM_LBUTTONUP, 0, at(x, y));
    pumpMessages();
}
void click(HWND hwnd, int x, int y) {
    mouseMove(hwnd, x, y);
    mouseDown(hwnd, x, y);
    mouseUp(hwnd, x, y);
}

void command(HWND dialog, int id, int code) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM((WORD)id, (WORD)code), 0);
    pumpMessages();
}

void key(HWND dialog, UINT vk) {
    MSG msg = {};
    // The key goes to the focused control when there is one, as a real key press would. lParam 1
    // is a repeat count of one.
    msg.hwnd = GetFocus() ? GetFocus() : dialog;
    msg.message = WM_KEYDOWN;
    msg.wParam = vk;
    msg.lParam = 1;
    if (!IsDialogMessageA(dialog, &msg)) DispatchMessageA(&msg);
    pumpMessages();
}

enum { watchCapacity = 8 };
// Up to eight pending watches. Each one holds a window test, a script to run on the first matching
// window, and a deadline in GetTickCount milliseconds.
static struct Watch {
    WindowMatch match;
    DialogScript script;
    void* user;
    DWORD deadline;
    bool armed;
} watches[watchCapacity];

struct WatchFind {
    WindowMatch match;
    HWND found;
};

static BOOL CALLBACK findWatched(HWND w, LPARAM param) {
    WatchFind* f = (WatchFind*)param;
    // EnumThreadWindows lists only top-level windows. Skipping the main dialog and hidden windows
    // means a window that is still being created is not matched.
    if (w != mainDialog.dialog && IsWindowVisible(w) && f->match(w)) {
        f->found = w;
        return FALSE;
    }
    return TRUE;
}

static void CALLBACK pollWatches(HWND, UINT, UINT_PTR id, DWORD) {
    bool anyArmed = false;
    for (Watch& w : watches) {
        if (!w.armed) continue;
        // The signed difference keeps the deadline test correct across a GetTickCount wraparound.
        // An expired watch is disarmed without running.
        if ((int)(GetTickCount() - w.deadline) > 0) {
            w.armed = false;
            continue;
        }
        WatchFind f = {w.match, nullptr};
        EnumThreadWindows(GetCurrentThreadId(), findWatched, (LPARAM)&f);
        if (!f.found) {
            anyArmed = true;
            continue;
        }
        w.armed = false; // before the script: it may arm the next watch
        w.script(f.found, w.user);
    }
    // The watches are checked again because a script that just ran may have armed a new watch. The
    // poll timer stops only when none is left.
    for (Watch& w : watches) anyArmed = anyArmed || w.armed;
    if (!anyArmed) KillTimer(nullptr, id);
}

static UINT_PTR watchTimer;

// The first free slot takes the watch. When all eight are armed, the new one is not stored.
void onNextWindow(WindowMatch match, DialogScript script, void* user, int seconds) {
    for (Watch& w : watches) {
        if (w.armed) continue;
        w = Watch{match, script, user, GetTickCount() + (DWORD)seconds * 1000u, true};
        break;
    }
    // Passing the stored id to SetTimer with a null window replaces a running poll timer instead
    // of adding a second one.
    watchTimer = SetTimer(nullptr, watchTimer, 20, pollWatches);
}

bool isFileDialogTitled(HWND window, const char* title) {
    char cls[16] = {0}, caption[128] = {0};
    GetClassNameA(window, cls, sizeof cls);
    GetWindowTextA(window, caption, sizeof caption);
    // "#32770" is the class name of system dialog boxes. A matching title alone would not be
    // enough.
    return strcmp(cls, "#32770") == 0 && strcmp(caption, title) == 0;
}

bool isMessageBox(HWND window) {
    char cls[16] = {0};
    GetClassNameA(window, cls, sizeof cls);
    return strcmp(cls, "#32770") == 0 && (GetDlgItem(window, IDYES) || GetDlgItem(window, IDOK)) &&
           !GetDlgItem(window, 0x47C) && !GetDlgItem(window, 0x480); // not a file dialog
}

void pressButton(HWND window, int id) {
    HWND button = GetDlgItem(window, id);
    // Posted rather than sent, so the caller returns at once and the window handles the click in
    // its own loop.
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
}

static volatile LONG nestedStop, nestedPresses;
static DWORD nestedTarget;
static HANDLE nestedThread;

// This runs on the canceller thread. Posting to windows of the test thread is asynchronous, so a
// window may be counted more than once before it closes.
static BOOL CALLBACK cancelNested(HWND w, LPARAM) {
    char cls[16] = {0};
    GetClassNameA(w, cls, sizeof cls);
    if (lstrcmpA(cls, "#32770") == 0 && w != mainDialog.dialog && IsWindowVisible(w)) {
        InterlockedIncrement(&nestedPresses);
        PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    return TRUE;
}

static DWORD WINAPI nestedCanceller(LPVOID) {
    // The list is taken again every 20 ms, so dialogs that open later are cancelled too.
    while (!nestedStop) {
        EnumThreadWindows(nestedTarget, cancelNested, 0);
        Sleep(20);
    }
    return 0;
}

void startNestedCanceller() {
    nestedTarget = GetCurrentThreadId();
    nestedStop = 0;
    nestedPresses = 0;
    nestedThread = CreateThread(nullptr, 0, nestedCanceller, nullptr, 0, nullptr);
}

// The wait is capped at 5 s. The result is the number of cancels posted since
// startNestedCanceller.
long stopNestedCanceller() {
    nestedStop = 1;
    if (nestedThread) {
        WaitForSingleObject(nestedThread, 5000);
        CloseHandle(nestedThread);
        nestedThread = nullptr;
    }
    return nestedPresses;
}

static void put16(uint8_t* p, uint32_t v) { p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8); }
static void put32(uint8_t* p, uint32_t v) { put16(p, v), put16(p + 2, v >> 16); }

// The copy comes from the screen, so whatever covers the window is captured too. A positive
// biHeight makes the DIB bottom-up, which is the row order the BMP file expects.
bool captureWindow(HWND hwnd, const char* path) {
    RECT r;
    if (!GetWindowRect(hwnd, &r)) return false;
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP shot = CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (memory && shot && bits) {
        HGDIOBJ old = SelectObject(memory, shot);
        BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
        // GdiFlush makes sure the BitBlt has reached the DIB bits before they are read. The bitmap
        // is deselected so it can be deleted.
        GdiFlush();
        SelectObject(memory, old);
        // Rows are padded to 4 bytes. For w = 101 the stride is 303 + 3 = 306 & ~3 = 304, and the
        // size is 304 × h.
        uint32_t stride = ((uint32_t)w * 3 + 3) & ~3u, size = stride * (uint32_t)h;
        uint8_t header[54] = {'B', 'M'};
        put32(header + 2, 54 + size);
        put32(header + 10, 54);
        put32(header + 14, 40);
        put32(header + 18, (uint32_t)w);
        put32(header + 22, (uint32_t)h);
        put16(header + 26, 1);
        put16(header + 28, 24);
        put32(header + 34, size);
        FILE* f = fopen(path, "wb");
        if (f) {
            // A failed write or close gives false, and the file may be left partly written.
            ok = fwrite(header, 1, 54, f) == 54 && fwrite(bits, 1, size, f) == size;
            ok = fclose(f) == 0 && ok;
        }
    }
    if (shot) DeleteObject(shot);
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

int runDialogTests(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    const char* only = nullptr;
    // Each option takes the next argument as its value. Unknown arguments, or an option given last
    // with no value, are ignored.
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--out") == 0 && i + 1 < argc) harness.out = argv[++i];
        if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
        if (strcmp(argv[i], "--photo") == 0 && i + 1 < argc) harness.photo = argv[++i];
        if (strcmp(argv[i], "--preset") == 0 && i + 1 < argc) harness.preset = argv[++i];
    }
    useModuleResourcesOfThisProgram();
    for (int i = 0; i < registry.count; i++) {
        if (only && !strstr(registry.names[i], only)) continue;
        printf("# %s\n", registry.names[i]);
        // The module is reset before each test, so one test's engine state and hover state do not
        // carry into the next.
        resetModule();
        registry.functions[i]();
        pumpMessages();
    }
    printf("%d passed, %d failed\n", harness.passed, harness.failed);
    // Exit code 0 needs no failures and at least one pass, so a --only that matches nothing gives
    // 1.
    return harness.failed == 0 && harness.passed > 0 ? 0 : 1;
}

void useModuleResourcesOfThisProgram() {
    // The module's resources are linked into this program.
    moduleInstance = GetModuleHandleA(nullptr);
    // The real pointer stays out of the way so that only synthetic mouse messages count.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2);
}
