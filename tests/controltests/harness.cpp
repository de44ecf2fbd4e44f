// The control tests' harness (harness.h) and the program's entry: registers the toolkit's
// classes, opens the recording test window, runs every registered test and prints the totals.
#include "tests/controltests/harness.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

// Capacities of the three fixed tables. Registrations past 256 are ignored, notices past 4096 are
// dropped, and bitmaps past 512 are returned but not kept for deleteTestBitmaps.
enum { testCapacity = 256, noticeCapacity = 4096, bitmapCapacity = 512 };

// Parallel arrays indexed by registration order. CONTROL_TEST fills them from static initialisers,
// so they are complete before main reads count.
static struct {
    const char* names[testCapacity];
    ControlTestFunction functions[testCapacity];
    int count;
} registry; // zero-initialised before any registration runs

// State shared by every test. cleanUp resets notices, bitmaps and hover state after each test,
// while passed, failed and order keep counting across the whole run.
static struct {
    HWND window;
    HINSTANCE instance;
    int passed, failed;
    Notice notices[noticeCapacity];
    int noticeCount;
    int order;
    HBITMAP bitmaps[bitmapCapacity];
    int bitmapCount;
} harness;

// Cleared by cleanUp after every test, so a hook never carries into the next test.
void (*onTestCommand)(WPARAM wParam, LPARAM lParam);

// The message pumpMessages is dispatching: a message that arrives as this one was posted, any
// other arrived through SendMessage (InSendMessage only tells sends from other threads).
static const MSG* dispatching;

// Returns the count so CONTROL_TEST can use the call to initialise a static constant. Once full,
// the name is dropped and the count stays at testCapacity.
int registerControlTest(const char* name, ControlTestFunction function) {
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
    if (ok) harness.passed++;
    else harness.failed++;
    return ok;
}

// Text longer than 511 characters is cut by vsnprintf before check prints it.
bool checkf(bool ok, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return check(ok, text);
}

HWND testWindow() { return harness.window; }
HINSTANCE testInstance() { return harness.instance; }

void clearNotices() { harness.noticeCount = 0; }
int noticeCount() { return harness.noticeCount; }
const Notice& notice(int index) {
    // Out-of-range indices get this static entry (message 0, order -1), so a caller may read past
    // the end without a bounds check.
    static const Notice none = {0, 0, 0, 0, false, -1};
    if (index < 0 || index >= harness.noticeCount) return none;
    return harness.notices[index];
}
// Compares against the sign-extended id, so countNotices(WM_COMMAND, -1) matches controls whose
// identifier is -1.
int countNotices(UINT message, int id) {
    int n = 0;
    for (int i = 0; i < harness.noticeCount; i++)
        if (harness.notices[i].message == message && harness.notices[i].id == id) n++;
    return n;
}

// When the table is full the message is ignored and order does not advance. Outside pumpMessages,
// dispatching is null, so everything received then counts as sent.
static void record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (harness.noticeCount >= noticeCapacity) return;
    Notice& n = harness.notices[harness.noticeCount++];
    n.message = message;
    // For example, a low word of 0xFFFF becomes int16_t -1 and then int -1, rather than 65535.
    n.id = (int)(int16_t)LOWORD(wParam); // identifiers like -1 come back as they were given
    n.code = HIWORD(wParam);
    n.lParam = lParam;
    n.sent = !(dispatching && dispatching->hwnd == hwnd && dispatching->message == message &&
               dispatching->wParam == wParam && dispatching->lParam == lParam);
    n.order = harness.order++;
}

static LRESULT CALLBACK testWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // The hook runs before record, so while it runs noticeCount does not yet include this
        // command.
        if (onTestCommand) onTestCommand(wParam, lParam);
        record(hwnd, message, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
    case WM_TIMER:
        record(hwnd, message, wParam, lParam);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void pumpMessages() {
    MSG msg;
    // Bounded: a control that keeps posting to itself cannot hold the tests up.
    for (int i = 0; i < 100000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); i++) {
        TranslateMessage(&msg);
        // Saving and restoring the outer pointer lets a nested pumpMessages, called from inside a
        // handler, hand back the message the outer loop is still dispatching.
        const MSG* outer = dispatching;
        dispatching = &msg;
        DispatchMessageA(&msg);
        dispatching = outer;
    }
}

void pumpFor(int milliseconds) {
    DWORD start = GetTickCount();
    // The unsigned subtraction keeps the elapsed time right across a tick-count wrap. Zero or a
    // negative duration pumps nothing.
    while ((int)(GetTickCount() - start) < milliseconds) {
        // Waits at most 5 ms, or until input or a message arrives, so timers are serviced
        // promptly.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        pumpMessages();
    }
}

static HBITMAP keepBitmap(HBITMAP b) {
    // A null bitmap is not recorded but is still returned.
    if (b && harness.bitmapCount < bitmapCapacity) harness.bitmaps[harness.bitmapCount++] = b;
    return b;
}

HBITMAP makeShapeBitmap(int w, int h, COLORREF key, COLORREF shapeColor, int l, int t, int r, int b) {
    BITMAPINFO bmi;
    memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;
    // A negative height makes the DIB top-down, so row y in memory is screen row y.
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) return nullptr;
    // Rows are padded to a multiple of 4 bytes. For example, w = 5 gives 15 bytes, rounded up to
    // 16.
    int stride = (w * 3 + 3) & ~3;
    for (int y = 0; y < h; y++) {
        uint8_t* row = (uint8_t*)bits + (size_t)y * stride;
        for (int x = 0; x < w; x++) {
            // The rectangle is half-open: l = 2 and r = 4 colour columns 2 and 3 only.
            COLORREF c = (x >= l && x < r && y >= t && y < b) ? shapeColor : key;
            // 24-bit DIB pixels are stored blue, green, red.
            row[x * 3 + 0] = GetBValue(c);
            row[x * 3 + 1] = GetGValue(c);
            row[x * 3 + 2] = GetRValue(c);
        }
    }
    return keepBitmap(bitmap);
}

// The shape covers the whole bitmap and both colours are the same, so every pixel is color.
HBITMAP makeSolidBitmap(int w, int h, COLORREF color) { return makeShapeBitmap(w, h, color, color, 0, 0, w, h); }

void deleteTestBitmaps() {
    for (int i = 0; i < harness.bitmapCount; i++) DeleteObject(harness.bitmaps[i]);
    harness.bitmapCount = 0;
}

// Each coordinate is truncated to 16 bits, so x = -5 is stored as 0xFFFB and GET_X_LPARAM reads it
// back as -5.
static LPARAM at(int x, int y) { return MAKELPARAM((WORD)(int16_t)x, (WORD)(int16_t)y); }
// SendMessageA runs the control's procedure before returning, so no pump is needed to see the
// effect.
void mouseMove(HWND hwnd, int x, int y, WPARAM keys) { SendMessageA(hwnd, WM_MOUSEMOVE, keys, at(x, y)); }
void mouseDown(HWND hwnd, int x, int y, WPARAM keys) { SendMessageA(hwnd, WM_LBUTTONDOWN, keys, at(x, y)); }
void mouseUp(HWND hwnd, int x, int y, WPARAM keys) { SendMessageA(hwnd, WM_LBUTTONUP, keys, at(x, y)); }

void paintNow(HWND hwnd) {
    // RDW_UPDATENOW paints synchronously, and GdiFlush pushes batched GDI calls out before any
    // screen read.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    GdiFlush();
}

COLORREF screenPixel(HWND hwnd, int x, int y) {
    HDC dc = GetDC(hwnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
}

// Shared with the watcher thread. cancellerStop is written by the test thread, cancellerPresses is
// incremented atomically by the watcher, and cancellerTarget is set before the thread starts.
static volatile LONG cancellerPresses;
static volatile LONG cancellerStop;
static DWORD cancellerTarget;

// Posts rather than sends, so the watcher never blocks on the dialog's modal loop. A dialog still
// visible at the next 20 ms poll is pressed and counted again, so the count can exceed the number
// of dialogs.
static BOOL CALLBACK cancelDialog(HWND w, LPARAM) {
    char cls[16] = {0};
    GetClassNameA(w, cls, sizeof cls);
    if (lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(w)) {
        InterlockedIncrement(&cancellerPresses);
        PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    return TRUE;
}

// Polls the test thread's top-level windows until told to stop (gives up after about 30 s).
static DWORD WINAPI cancellerThread(LPVOID) {
    for (int i = 0; i < 1500 && !cancellerStop; i++) {
        EnumThreadWindows(cancellerTarget, cancelDialog, 0);
        Sleep(20);
    }
    return 0;
}

HANDLE startDialogCanceller() {
    // Captures the calling thread, so this must be called on the thread that will show the
    // dialogs.
    cancellerTarget = GetCurrentThreadId();
    cancellerStop = 0;
    cancellerPresses = 0;
    // Returns null when the thread cannot be created. stopDialogCanceller accepts that.
    return CreateThread(nullptr, 0, cancellerThread, nullptr, 0, nullptr);
}

// Waits up to 5 s for the watcher to notice the flag. Returns the press count even when the handle
// is null.
long stopDialogCanceller(HANDLE watcher) {
    cancellerStop = 1;
    if (watcher) {
        WaitForSingleObject(watcher, 5000);
        CloseHandle(watcher);
    }
    return cancellerPresses;
}

void resetHoverState() {
    toolkit.hoverWindow = nullptr;
    toolkit.leavePending = 0;
}

// Between tests: no children, no bitmaps, no notices, no hover state, no capture.
static void cleanUp() {
    // Releasing capture first stops a control left mid-drag by a mouseDown without a mouseUp from
    // holding the mouse.
    ReleaseCapture();
    HWND child;
    while ((child = GetWindow(harness.window, GW_CHILD)) != nullptr) DestroyWindow(child);
    // Messages produced by the teardown are drained while the bitmaps still exist. The notices
    // they record are cleared afterwards, so they never reach the next test.
    pumpMessages();
    deleteTestBitmaps();
    resetHoverState();
    clearNotices();
    onTestCommand = nullptr;
}

int main() {
    // With stdout unbuffered, every result line is already out if a test crashes.
    setvbuf(stdout, nullptr, _IONBF, 0);
    harness.instance = GetModuleHandleA(nullptr);
    // Toolkit classes must be registered before any test creates a control.
    registerToolkitClasses(harness.instance);

    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = testWindowProc;
    wc.hInstance = harness.instance;
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = "ZelControlTestWindow";
    RegisterClassA(&wc);
    // A borderless popup at (0, 0), so its client area is the full 640x480.
    harness.window = CreateWindowExA(0, wc.lpszClassName, "control tests", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480,
                                     nullptr, nullptr, harness.instance, nullptr);
    if (!harness.window) {
        // Prints the same totals line as a normal run, so the output keeps one format.
        printf("FAIL the test window cannot be created\n0 passed, 1 failed\n");
        return 1;
    }
    // Keep the real pointer away from the test window so that no genuine mouse message mixes
    // with the synthetic ones.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2);
    SetForegroundWindow(harness.window);
    UpdateWindow(harness.window);
    // Lets the first paint and activation finish before any test runs.
    pumpFor(200);

    // Runs the tests in registration order, with cleanUp after each one.
    for (int i = 0; i < registry.count; i++) {
        printf("# %s\n", registry.names[i]);
        registry.functions[i]();
        cleanUp();
    }
    DestroyWindow(harness.window);
    printf("%d passed, %d failed\n", harness.passed, harness.failed);
    // Succeeds only with no failure and at least one pass. A run that checks nothing fails.
    return harness.failed == 0 && harness.passed > 0 ? 0 : 1;
}
